/*
 * Converts a rectangle given in 0..1 screen fractions into four clip-space corners in
 * triangle-strip order.
 */
#include "ostrel/client/plugins/ui_rect.hpp"

namespace ostrel_client {

std::array<UiVertex, 4> ui_rect_vertices(float x0, float y0, float x1, float y1) {
  // The mapping 2v - 1 sends 0..1 to -1..1; for example, 0.25 becomes -0.5.
  const float X0 = 2.0f * x0 - 1.0f;
  const float Y0 = 2.0f * y0 - 1.0f;
  const float X1 = 2.0f * x1 - 1.0f;
  const float Y1 = 2.0f * y1 - 1.0f;
  return {{{X1, Y1}, {X1, Y0}, {X0, Y1}, {X0, Y0}}};
}

}  // namespace ostrel_client
