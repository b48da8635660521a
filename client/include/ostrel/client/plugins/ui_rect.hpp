// The ui panel plug-in's pure part: a rectangle in fractions of the surface
// turned into the four corners of a triangle strip in device coordinates.
#pragma once

#include <array>
#include <cstddef>
#include <type_traits>

namespace ostrel_client {

// A panel corner in device coordinates: -1 is the left and top edge of the
// surface, +1 the right and bottom edge.
struct UiVertex {
  float x;
  float y;
  bool operator==(const UiVertex&) const = default;
};

static_assert(std::is_trivially_copyable_v<UiVertex>);
static_assert(sizeof(UiVertex) == 8);
static_assert(offsetof(UiVertex, x) == 0);
static_assert(offsetof(UiVertex, y) == 4);

// (X1, Y1), (X1, Y0), (X0, Y1), (X0, Y0) with X = 2x - 1 and Y = 2y - 1 of
// the fractions (0 left and top, 1 right and bottom). With x0 < x1 and
// y0 < y1 both triangles of the strip face the viewer (counter-clockwise);
// with exactly one pair reversed they face away and back-face culling drops
// them.
std::array<UiVertex, 4> ui_rect_vertices(float x0, float y0, float x1, float y1);

}  // namespace ostrel_client
