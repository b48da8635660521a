// A small writer of mesh files, kept apart from the reader in mesh/ so that
// the reader is tested against bytes it did not produce itself.
//
// File: the magic bytes EE 5B 83, the vertex-type code, then the body:
// vertex list, triangle list, optional bounding sphere, optional bounding
// cuboid, and three lists of named values (all empty here). Little-endian,
// u64 counts, one-byte option tags, no padding.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace ostrel_meshgen {

struct Sphere {
  std::array<float, 3> center{};
  float radius = 0.0f;
};

struct MeshData {
  uint8_t vertex_code = 0;
  // Number of floats per vertex record (6 for code 9, 3 for code 14).
  size_t floats_per_vertex = 0;
  // vertex count x floats_per_vertex values, record after record.
  std::vector<float> vertex_floats;
  std::vector<std::array<uint16_t, 3>> triangles;
  std::optional<Sphere> bounding_sphere;
};

// The whole file, header included.
std::vector<uint8_t> encode_mesh_file(const MeshData& mesh);

}  // namespace ostrel_meshgen
