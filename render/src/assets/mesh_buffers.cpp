/*
 * Turns CPU-side meshes into GPU vertex and index buffers, and defines fixed vertex-input layouts.
 * from_mesh validates the counts and every index first. It then uploads both lists through
 * upload_list, using the caller's staging buffer. Finally it records the counts and bounds in a
 * MeshBuffers. The template is defined here and instantiated only for the vertex types listed
 * below, so any other type will not link.
 */
#include "ostrel/render/assets/mesh_buffers.hpp"

#include <string>
#include <vector>

#include "ostrel/mesh/error.hpp"

namespace ostrel_render {
namespace {

// Uploads one list into its own buffer and wraps it in a shared pointer to a const Buffer, so
// several owners can hold it read-only.
template <class T>
RenderResult<SharedBuffer> upload_list(const DeviceRef& device, Memory& memory, const CommandContext& commands,
                                  Buffer& staging, const std::vector<T>& items, VkBufferUsageFlags usage,
                                  const std::string& name) {
  // One zeroed element stands in for an empty list: its count stays 0, so it
  // is never read.
  static const std::vector<T> kPlaceholder(1, T{});
  const std::vector<T>& data = items.empty() ? kPlaceholder : items;
  Buffer b = OSTREL_TRY(Buffer::new_with_data(device, memory, commands, staging, data, usage, true, name));
  return SharedBuffer(std::make_shared<const Buffer>(std::move(b)));
}

}  // namespace

template <ostrel_mesh::VertexRecord V>
RenderResult<MeshBuffers> MeshBuffers::from_mesh(const DeviceRef& device, Memory& memory,
                                                 const CommandContext& commands, Buffer& staging,
                                                 ostrel_mesh::Mesh<V>&& mesh, const std::string& name) {
  const size_t vertices = mesh.vertices.size();
  // The triangle limit keeps index_count, three per triangle, within uint32_t: UINT32_MAX / 3 is
  // 1431655765 triangles, which is 4294967295 indices.
  if (vertices > UINT32_MAX || mesh.indices.size() > UINT32_MAX / 3)
    return ostrel::Err{RenderError(ostrel_mesh::MeshError::from_kind(
        ostrel_mesh::MeshErrorKind::general("mesh " + name + " has more vertices or indices than a draw can count")))};
  // Every index must name an existing vertex: with 4 vertices, index 4 is rejected, and the
  // message names the triangle that used it.
  for (size_t t = 0; t < mesh.indices.size(); ++t)
    for (uint16_t i : mesh.indices[t])
      if (i >= vertices)
        return ostrel::Err{RenderError(ostrel_mesh::MeshError::from_kind(ostrel_mesh::MeshErrorKind::general(
            "triangle " + std::to_string(t) + " of mesh " + name + " uses vertex " + std::to_string(i) +
            " of only " + std::to_string(vertices))))};

  MeshBuffers out;
  // Vertices upload before indices; if either upload fails, OSTREL_TRY returns at once and no
  // counts are set.
  out.vertex_buffer = OSTREL_TRY(upload_list(device, memory, commands, staging, mesh.vertices,
                                        VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, name + " Vertex Buffer"));
  // On failure the vertex buffer goes with `out`.
  out.index_buffer = OSTREL_TRY(upload_list(device, memory, commands, staging, mesh.indices,
                                       VK_BUFFER_USAGE_INDEX_BUFFER_BIT, name + " Index Buffer"));
  // These casts cannot truncate, because both counts were bounded above.
  out.vertex_count = static_cast<uint32_t>(vertices);
  out.index_count = static_cast<uint32_t>(mesh.indices.size() * 3);
  out.bounding_sphere = mesh.bounding_sphere;
  out.bounding_cuboid = mesh.bounding_cuboid;
  // The rest of the mesh (vertices, strings, floats, vec4s) ends here.
  ostrel_mesh::Mesh<V> released = std::move(mesh);
  (void)released;
  return out;
}

#define OSTREL_MESH_BUFFERS_FOR(V)                                                                          \
  template RenderResult<MeshBuffers> MeshBuffers::from_mesh<ostrel_mesh::V>(                                \
      const DeviceRef&, Memory&, const CommandContext&, Buffer&, ostrel_mesh::Mesh<ostrel_mesh::V>&&, \
      const std::string&);
// Each vertex type that from_mesh must accept needs a line here.
OSTREL_MESH_BUFFERS_FOR(Vertex1)
OSTREL_MESH_BUFFERS_FOR(Vertex7)
OSTREL_MESH_BUFFERS_FOR(Vertex9)
OSTREL_MESH_BUFFERS_FOR(Vertex11)
OSTREL_MESH_BUFFERS_FOR(Vertex12)
OSTREL_MESH_BUFFERS_FOR(Vertex13)
OSTREL_MESH_BUFFERS_FOR(Vertex14)
OSTREL_MESH_BUFFERS_FOR(Vertex15)
#undef OSTREL_MESH_BUFFERS_FOR

namespace vertex {
namespace {
// Every layout reads one interleaved buffer at binding 0, advancing stride bytes once per vertex.
VertexInput one_binding(uint32_t stride, std::vector<VkVertexInputAttributeDescription> attributes) {
  VertexInput in;
  in.bindings.push_back({0, stride, VK_VERTEX_INPUT_RATE_VERTEX});
  in.attributes = std::move(attributes);
  return in;
}
}  // namespace

VertexInput layout_vec2() { return one_binding(8, {{0, 0, VK_FORMAT_R32G32_SFLOAT, 0}}); }

// Two vec3 attributes at locations 0 and 1; the second starts 12 bytes in, and the stride of 24
// covers both.
VertexInput layout_vec3_vec3() {
  return one_binding(24, {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0}, {1, 0, VK_FORMAT_R32G32B32_SFLOAT, 12}});
}

VertexInput layout_vec3() { return one_binding(12, {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0}}); }
}  // namespace vertex

}  // namespace ostrel_render
