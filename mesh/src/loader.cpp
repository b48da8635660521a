/*
 * Turns a file into a checked header and body, then a body into a mesh. load_mesh_file reads the
 * whole file and hands the bytes to parse_mesh_file, which judges only the first four bytes and
 * copies the rest as the body. read_mesh runs the body decoder for the chosen record and lifts its
 * failure into a MeshError. Nothing links the two calls, so the caller must pick the record from
 * the returned vertex type.
 */
#include "ostrel/mesh/loader.hpp"

#include "container.hpp"
#include "ostrel/base/fdio.hpp"

namespace ostrel_mesh {

ostrel::Result<MeshFile, MeshError> parse_mesh_file(std::span<const uint8_t> file) {
  // The order of the checks is part of the contract: a short file is short
  // whatever its bytes, and the magic number is judged before the code.
  if (file.size() < kMeshHeaderSize) return ostrel::Err{MeshError(MeshErrorKind::short_file())};
  if (file[0] != kMeshMagic[0] || file[1] != kMeshMagic[1] || file[2] != kMeshMagic[2]) {
    return ostrel::Err{MeshError(MeshErrorKind::bad_magic_number())};
  }
  const std::optional<VertexType> type = vertex_type_from_code(file[3]);
  if (!type) return ostrel::Err{MeshError(MeshErrorKind::unknown_vertex_type())};
  // A file of exactly four valid bytes yields an empty body. The body is copied into its own
  // vector, so it does not depend on the input span.
  return MeshFile{*type, std::vector<uint8_t>(file.begin() + kMeshHeaderSize, file.end())};
}

ostrel::Result<MeshFile, MeshError> load_mesh_file(const std::filesystem::path& path) {
  auto data = OSTREL_TRY(ostrel::read_file(path));
  return parse_mesh_file(data);
}

template <VertexRecord V>
ostrel::Result<Mesh<V>, MeshError> read_mesh(std::span<const uint8_t> body) {
  auto mesh = decode_mesh_body<V>(body);
  if (!mesh.ok()) return ostrel::Err{MeshError(std::move(mesh).error())};
  return std::move(mesh).value();
}

// These are explicit instantiations for the eight records, since the template is defined only in
// this file; any other record would not link.
template ostrel::Result<Mesh<Vertex1>, MeshError> read_mesh<Vertex1>(std::span<const uint8_t>);
template ostrel::Result<Mesh<Vertex7>, MeshError> read_mesh<Vertex7>(std::span<const uint8_t>);
template ostrel::Result<Mesh<Vertex9>, MeshError> read_mesh<Vertex9>(std::span<const uint8_t>);
template ostrel::Result<Mesh<Vertex11>, MeshError> read_mesh<Vertex11>(std::span<const uint8_t>);
template ostrel::Result<Mesh<Vertex12>, MeshError> read_mesh<Vertex12>(std::span<const uint8_t>);
template ostrel::Result<Mesh<Vertex13>, MeshError> read_mesh<Vertex13>(std::span<const uint8_t>);
template ostrel::Result<Mesh<Vertex14>, MeshError> read_mesh<Vertex14>(std::span<const uint8_t>);
template ostrel::Result<Mesh<Vertex15>, MeshError> read_mesh<Vertex15>(std::span<const uint8_t>);

}  // namespace ostrel_mesh
