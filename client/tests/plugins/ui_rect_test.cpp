#include "ostrel/client/plugins/ui_rect.hpp"

#include <gtest/gtest.h>

namespace ostrel_client {
namespace {

// Twice the signed area of a screen triangle (x right, y down): positive
// when counter-clockwise as seen on the screen, the front face here.
float screen_area2(const UiVertex& a, const UiVertex& b, const UiVertex& c) {
  return -((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
}

struct RectCase {
  float x0, y0, x1, y1;
  std::array<UiVertex, 4> vertices;
  bool front_facing;
};

TEST(UiRect, CornersInStripOrderAndFacing) {
  const RectCase cases[] = {
      // The set-up's chat panel.
      {0.02f, 0.8f, 0.4f, 0.98f, {{{-0.2f, 0.96f}, {-0.2f, 0.6f}, {-0.96f, 0.96f}, {-0.96f, 0.6f}}}, true},
      {0.0f, 0.0f, 1.0f, 1.0f, {{{1, 1}, {1, -1}, {-1, 1}, {-1, -1}}}, true},
      {0.25f, 0.5f, 0.75f, 0.5f, {{{0.5f, 0}, {0.5f, 0}, {-0.5f, 0}, {-0.5f, 0}}}, false},  // no height
      {0.75f, 0.25f, 0.25f, 0.75f, {{{-0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}}}, false},
      {0.25f, 0.75f, 0.75f, 0.25f, {{{0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, -0.5f}, {-0.5f, 0.5f}}}, false},
      // Both pairs reversed: a proper rectangle again, front-facing.
      {0.75f, 0.75f, 0.25f, 0.25f, {{{-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}}}, true},
  };
  for (const RectCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x0 << ", " << c.y0 << ", " << c.x1 << ", " << c.y1);
    const auto v = ui_rect_vertices(c.x0, c.y0, c.x1, c.y1);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(v[i].x, c.vertices[i].x) << i;
      EXPECT_FLOAT_EQ(v[i].y, c.vertices[i].y) << i;
    }
    // Strip triangles (0, 1, 2) and (2, 1, 3).
    const float a = screen_area2(v[0], v[1], v[2]);
    const float b = screen_area2(v[2], v[1], v[3]);
    EXPECT_EQ(a > 0, c.front_facing);
    EXPECT_EQ(b > 0, c.front_facing);
  }
}

TEST(UiRect, SetUpPanelExactly) {
  // Single-precision arithmetic of 2x - 1, in that order.
  const auto v = ui_rect_vertices(0.02f, 0.8f, 0.4f, 0.98f);
  EXPECT_EQ(v[0], (UiVertex{2.0f * 0.4f - 1.0f, 2.0f * 0.98f - 1.0f}));
  EXPECT_EQ(v[3], (UiVertex{2.0f * 0.02f - 1.0f, 2.0f * 0.8f - 1.0f}));
}

}  // namespace
}  // namespace ostrel_client
