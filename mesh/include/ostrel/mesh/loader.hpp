// Mesh files: a three-byte magic number, a vertex-type code, then the body.
//
//   load_mesh_file(path)      -> vertex type and body bytes, header checked
//   read_mesh<Vertex9>(body)  -> the decoded Mesh<Vertex9>
//
// The caller picks the form of read_mesh by the vertex type that
// load_mesh_file returned; the body does not name its record. Neither call
// keeps state, takes locks or logs.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "ostrel/base/result.hpp"
#include "ostrel/mesh/error.hpp"
#include "ostrel/mesh/mesh.hpp"
#include "ostrel/mesh/vertex.hpp"

namespace ostrel_mesh {

inline constexpr std::array<uint8_t, 3> kMeshMagic = {0xEE, 0x5B, 0x83};
inline constexpr size_t kMeshHeaderSize = 4;

struct MeshFile {
  VertexType vertex_type;
  // Everything after the header (possibly nothing), exactly sized.
  std::vector<uint8_t> body;
};

// Reads the whole file and checks, in this order: at least 4 bytes
// (ShortFile), the magic number (BadMagicNumber), the vertex-type code
// (UnknownVertexType). Open and read failures are Io.
ostrel::Result<MeshFile, MeshError> load_mesh_file(const std::filesystem::path& path);

// Decodes a body as a mesh of the record V; a decode failure is
// Serialization carrying the serialiser's error.
template <VertexRecord V>
ostrel::Result<Mesh<V>, MeshError> read_mesh(std::span<const uint8_t> body);

}  // namespace ostrel_mesh
