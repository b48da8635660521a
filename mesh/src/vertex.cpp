#include "ostrel/mesh/vertex.hpp"

namespace ostrel_mesh {

std::optional<VertexType> vertex_type_from_code(uint8_t code) {
  // Bit (code - 1) of the mask is set for the codes 1, 7, 9, 11, 12, 13, 14
  // and 15; the unsigned subtraction sends code 0 out of range.
  constexpr uint32_t kKnownCodes = 0x7D41;
  const uint8_t bit = static_cast<uint8_t>(code - 1);
  if (bit >= 15 || ((kKnownCodes >> bit) & 1u) == 0) return std::nullopt;
  return static_cast<VertexType>(code);
}

size_t vertex_size(VertexType type) {
  switch (type) {
    case VertexType::Vertex1: return sizeof(Vertex1);
    case VertexType::Vertex7: return sizeof(Vertex7);
    case VertexType::Vertex9: return sizeof(Vertex9);
    case VertexType::Vertex11: return sizeof(Vertex11);
    case VertexType::Vertex12: return sizeof(Vertex12);
    case VertexType::Vertex13: return sizeof(Vertex13);
    case VertexType::Vertex14: return sizeof(Vertex14);
    case VertexType::Vertex15: return sizeof(Vertex15);
  }
  return 0;
}

}  // namespace ostrel_mesh
