// The mesh reader's error: a kind, an optional cause and a backtrace taken
// where it was made when backtraces are switched on.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "ostrel/base/codec.hpp"
#include "ostrel/base/error.hpp"

namespace ostrel_mesh {

// Each tag carries a fixed payload: text for Msg and General, an IoError for Io, a
// SerializationError for Serialization, and std::monostate for ShortFile, BadMagicNumber and
// UnknownVertexType. The constructor is private, so the factories below are the only way to build
// a kind, and that pairing always holds.
class MeshErrorKind {
 public:
  enum class Tag : uint8_t { Msg, Io, Serialization, General, ShortFile, BadMagicNumber, UnknownVertexType };

  static MeshErrorKind msg(std::string text) { return MeshErrorKind(Tag::Msg, std::move(text)); }
  static MeshErrorKind io(ostrel::IoError e) { return MeshErrorKind(Tag::Io, std::move(e)); }
  static MeshErrorKind serialization(ostrel::SerializationError e) {
    return MeshErrorKind(Tag::Serialization, std::move(e));
  }
  static MeshErrorKind general(std::string text) { return MeshErrorKind(Tag::General, std::move(text)); }
  static MeshErrorKind short_file() { return MeshErrorKind(Tag::ShortFile, std::monostate{}); }
  static MeshErrorKind bad_magic_number() { return MeshErrorKind(Tag::BadMagicNumber, std::monostate{}); }
  static MeshErrorKind unknown_vertex_type() { return MeshErrorKind(Tag::UnknownVertexType, std::monostate{}); }

  Tag tag() const { return tag_; }
  // The carried text of Msg and General.
  const std::string* text() const { return std::get_if<std::string>(&data_); }
  // Null unless the kind was built by io(); serialization_error() likewise returns null unless the
  // kind was built by serialization().
  const ostrel::IoError* io_error() const { return std::get_if<ostrel::IoError>(&data_); }
  const ostrel::SerializationError* serialization_error() const {
    return std::get_if<ostrel::SerializationError>(&data_);
  }

  std::string description() const;
  std::string display() const;
  std::string debug() const;

 private:
  using Data = std::variant<std::monostate, std::string, ostrel::IoError, ostrel::SerializationError>;
  MeshErrorKind(Tag tag, Data data) : tag_(tag), data_(std::move(data)) {}
  Tag tag_;
  Data data_;
};

// The implicit constructors from IoError and SerializationError let either error convert straight
// into a MeshError of kind Io or Serialization. read_mesh builds its error this way from the
// decoder's failure.
class MeshError : public ostrel::ChainedError<MeshErrorKind, ostrel::ErrorType::Mesh> {
 public:
  using ChainedError::ChainedError;
  static MeshError from_kind(MeshErrorKind kind) { return MeshError(std::move(kind)); }
  MeshError(ostrel::IoError e) : MeshError(MeshErrorKind::io(std::move(e))) {}
  MeshError(ostrel::SerializationError e) : MeshError(MeshErrorKind::serialization(std::move(e))) {}
};

}  // namespace ostrel_mesh
