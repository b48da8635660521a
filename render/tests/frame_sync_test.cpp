// The renderer's viewport.
#include <gtest/gtest.h>

#include "ostrel/render/renderer/frame_sync.hpp"

namespace ostrel_render {
namespace {

// With reversed depth the range runs from 1 down to 0, so minDepth is 1 and maxDepth 0; the
// forward case keeps 0 to 1, and the extent gives width and height directly.
TEST(RendererViewport, DepthRangeFollowsTheDepthDirection) {
  const VkViewport reversed = renderer_viewport({640, 480}, true);
  EXPECT_EQ(reversed.width, 640.0f);
  EXPECT_EQ(reversed.height, 480.0f);
  EXPECT_EQ(reversed.minDepth, 1.0f);
  EXPECT_EQ(reversed.maxDepth, 0.0f);
  const VkViewport forward = renderer_viewport({640, 480}, false);
  EXPECT_EQ(forward.minDepth, 0.0f);
  EXPECT_EQ(forward.maxDepth, 1.0f);
}

}  // namespace
}  // namespace ostrel_render
