// A decoded mesh body, one form per vertex record, and its decoder.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ostrel/base/codec.hpp"
#include "ostrel/mesh/vertex.hpp"

namespace ostrel_mesh {

// The body of a mesh file. Lists keep file order; names may repeat and every
// pair is kept. The decoder relates no field to another (triangle indices
// are not compared with the vertex count, nor the bounding volumes with the
// vertices).
template <VertexRecord V>
struct Mesh {
  std::vector<V> vertices;
  // Triangles, not index values: 3 x indices.size() indices in all.
  std::vector<Triangle> indices;
  std::optional<BoundingSphere> bounding_sphere;
  std::optional<BoundingCuboid> bounding_cuboid;
  std::vector<std::pair<std::string, std::string>> strings;
  std::vector<std::pair<std::string, float>> floats;
  std::vector<std::pair<std::string, Vec4>> vec4s;
};

// Decodes one Mesh from the start of `body`. Bytes after the mesh are not
// read. Memory follows the bytes present, not the counts: a list reserves no
// more elements ahead of its data than the bytes left could fill (and at most
// 4096), and a text's length is checked against the bytes left before
// anything is copied. On failure nothing
// partial is returned. Defined for the eight vertex records.
template <VertexRecord V>
ostrel::Decoded<Mesh<V>> decode_mesh_body(std::span<const uint8_t> body);

}  // namespace ostrel_mesh
