/*
 * Renders a MeshErrorKind as text in three forms. description gives a short fixed phrase, display
 * adds the carried text where there is one, and debug names the tag with its payload in debug
 * form. Io and Serialization defer to the wrapped error's method of the same name.
 */
#include "ostrel/mesh/error.hpp"

#include "ostrel/base/text.hpp"

namespace ostrel_mesh {

std::string MeshErrorKind::description() const {
  switch (tag_) {
    // text() is non-null here because msg() is the only way to get this tag.
    case Tag::Msg: return *text();
    case Tag::Io: return io_error()->description();
    case Tag::Serialization: return serialization_error()->description();
    case Tag::General: return "General Error";
    case Tag::ShortFile: return "Short File";
    case Tag::BadMagicNumber: return "Bad Magic Number";
    case Tag::UnknownVertexType: return "Unknown or Unsupported Vertex Type";
  }
  return {};
}

std::string MeshErrorKind::display() const {
  switch (tag_) {
    case Tag::Msg: return *text();
    case Tag::Io: return io_error()->display();
    case Tag::Serialization: return serialization_error()->display();
    // General keeps its text out of description, which is the fixed phrase, and shows it here
    // quoted: general("x") displays as General Error: 'x'.
    case Tag::General: return "General Error: '" + *text() + "'";
    case Tag::ShortFile:
    case Tag::BadMagicNumber:
    case Tag::UnknownVertexType: return description();
  }
  return {};
}

std::string MeshErrorKind::debug() const {
  switch (tag_) {
    case Tag::Msg: return "Msg(" + ostrel::debug_quote(*text()) + ")";
    case Tag::Io: return "Io(" + io_error()->debug() + ")";
    case Tag::Serialization: return "Serialization(" + serialization_error()->debug() + ")";
    case Tag::General: return "General(" + ostrel::debug_quote(*text()) + ")";
    case Tag::ShortFile: return "ShortFile";
    case Tag::BadMagicNumber: return "BadMagicNumber";
    case Tag::UnknownVertexType: return "UnknownVertexType";
  }
  return {};
}

}  // namespace ostrel_mesh
