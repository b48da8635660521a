// A mesh on the device: its vertex records and 16-bit triangle indices in
// two device-local buffers, with the counts a draw needs and the bounds the
// file stored. Copies share the buffers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ostrel/mesh/mesh.hpp"
#include "ostrel/mesh/vertex.hpp"
#include "ostrel/render/buffer.hpp"
#include "ostrel/render/command_context.hpp"
#include "ostrel/render/error.hpp"
#include "ostrel/render/memory/memory.hpp"
#include "ostrel/render/pipelines/pipeline_create_info.hpp"
#include "ostrel/render/setup/device.hpp"

namespace ostrel_render {

using SharedBuffer = std::shared_ptr<const Buffer>;

struct MeshBuffers {
  // "<mesh name> Vertex Buffer": the records back to back, as decoded.
  SharedBuffer vertex_buffer;
  // "<mesh name> Index Buffer": three u16 per triangle, in file order.
  SharedBuffer index_buffer;
  uint32_t vertex_count = 0;
  uint32_t index_count = 0;  // triangles x 3
  std::optional<ostrel_mesh::BoundingSphere> bounding_sphere;
  std::optional<ostrel_mesh::BoundingCuboid> bounding_cuboid;

  // Uploads the mesh through the staging buffer, vertices first, waiting
  // for each copy. Every triangle index must be below the vertex count: the
  // device does not check, so a mesh pointing outside its vertices is
  // refused (kind Mesh) before anything is made. An empty vertex or triangle
  // list keeps its count at 0 and gets a buffer of one zeroed element, since
  // the device takes no buffer of size 0.
  template <ostrel_mesh::VertexRecord V>
  static RenderResult<MeshBuffers> from_mesh(const DeviceRef& device, Memory& memory, const CommandContext& commands,
                                             Buffer& staging, ostrel_mesh::Mesh<V>&& mesh, const std::string& name);
};

// The vertex input layouts of the client's pipelines (binding 0, per
// vertex).
namespace vertex {
// stride 8: location 0 R32G32_SFLOAT at 0 (the shape of Vertex7).
VertexInput layout_vec2();
// stride 24: locations 0 and 1 R32G32B32_SFLOAT at 0 and 12 (Vertex9,
// Vertex13, star vertices).
VertexInput layout_vec3_vec3();
// stride 12: location 0 R32G32B32_SFLOAT at 0 (Vertex14).
VertexInput layout_vec3();
}  // namespace vertex

}  // namespace ostrel_render
