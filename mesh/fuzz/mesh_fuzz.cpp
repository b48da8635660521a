// libFuzzer entry: one input is a whole mesh file. The header is checked as
// load_mesh_file checks it, then the body is decoded with the form the code
// selects. Any outcome is fine except a crash, a sanitizer report, or memory
// beyond the run's limit.
#include <cstddef>
#include <cstdint>
#include <span>

#include "container.hpp"
#include "ostrel/mesh/loader.hpp"

namespace {

using namespace ostrel_mesh;

template <class V>
void decode(std::span<const uint8_t> body) {
  auto mesh = read_mesh<V>(body);
  if (!mesh.ok()) {
    // The texts are what a user sees; building them must be safe too.
    const MeshError& e = mesh.error();
    (void)e.display();
    (void)e.description();
    (void)e.debug();
    return;
  }
  // Every decoded vertex and triangle came from bytes that were present.
  const Mesh<V>& m = mesh.value();
  if (m.vertices.size() * sizeof(V) + m.indices.size() * sizeof(Triangle) > body.size()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto file = parse_mesh_file(std::span<const uint8_t>(data, size));
  if (!file.ok()) {
    (void)file.error().display();
    return 0;
  }
  const std::span<const uint8_t> body = file.value().body;
  switch (file.value().vertex_type) {
    case VertexType::Vertex1: decode<Vertex1>(body); break;
    case VertexType::Vertex7: decode<Vertex7>(body); break;
    case VertexType::Vertex9: decode<Vertex9>(body); break;
    case VertexType::Vertex11: decode<Vertex11>(body); break;
    case VertexType::Vertex12: decode<Vertex12>(body); break;
    case VertexType::Vertex13: decode<Vertex13>(body); break;
    case VertexType::Vertex14: decode<Vertex14>(body); break;
    case VertexType::Vertex15: decode<Vertex15>(body); break;
  }
  return 0;
}
