// The vertex input layouts of the mesh records.
#include <gtest/gtest.h>

#include <vector>

#include "ostrel/render/assets/mesh_buffers.hpp"

namespace ostrel_render {
namespace {

// Each layout has one binding, 0, advanced per vertex, whose stride is the record size. That is 8
// bytes for two floats, 12 for three, and 24 for two vec3s, the second at offset 12.
TEST(VertexLayouts, BindingZeroPerVertexWithTheRecordsStrideAndAttributes) {
  struct Expect {
    VertexInput in;
    uint32_t stride;
    std::vector<VkVertexInputAttributeDescription> attributes;
  };
  // Attribute initialisers are in the order location, binding, format, offset.
  const Expect cases[] = {
      {vertex::layout_vec2(), 8, {{0, 0, VK_FORMAT_R32G32_SFLOAT, 0}}},
      {vertex::layout_vec3_vec3(), 24, {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0}, {1, 0, VK_FORMAT_R32G32B32_SFLOAT, 12}}},
      {vertex::layout_vec3(), 12, {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0}}},
  };
  for (const Expect& e : cases) {
    ASSERT_EQ(e.in.bindings.size(), 1u);
    EXPECT_EQ(e.in.bindings[0].binding, 0u);
    EXPECT_EQ(e.in.bindings[0].stride, e.stride);
    EXPECT_EQ(e.in.bindings[0].inputRate, VK_VERTEX_INPUT_RATE_VERTEX);
    ASSERT_EQ(e.in.attributes.size(), e.attributes.size());
    // The binding is compared with 0 instead of the expected entry, because every attribute sits
    // on the single binding.
    for (size_t i = 0; i < e.attributes.size(); ++i) {
      EXPECT_EQ(e.in.attributes[i].location, e.attributes[i].location);
      EXPECT_EQ(e.in.attributes[i].binding, 0u);
      EXPECT_EQ(e.in.attributes[i].format, e.attributes[i].format);
      EXPECT_EQ(e.in.attributes[i].offset, e.attributes[i].offset);
    }
  }
}

}  // namespace
}  // namespace ostrel_render
