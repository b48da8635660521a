// The size of the render-parameter buffer.
#include <gtest/gtest.h>

#include "ostrel/render/renderer/builtins.hpp"

namespace ostrel_render {
namespace {

TEST(ParamsBufferSize, RoundsUpToTheUniformOffsetAlignment) {
  EXPECT_EQ(params_buffer_size(0), 152u);
  EXPECT_EQ(params_buffer_size(1), 152u);
  EXPECT_EQ(params_buffer_size(8), 152u);
  EXPECT_EQ(params_buffer_size(64), 192u);
  EXPECT_EQ(params_buffer_size(256), 256u);
}

}  // namespace
}  // namespace ostrel_render
