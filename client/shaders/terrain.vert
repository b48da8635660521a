#version 450
// The terrain patch: the 513 x 513 height samples as one triangle strip of
// 524801 vertices without a vertex buffer. The strip runs along the grid's
// rows as a serpentine: row pair r (grid rows r and r + 1) goes left to right
// for even r and right to left for odd r, alternating between the two rows,
// and each pair after the first starts on the last vertex of the one before
// (1026 + 511 x 1025 = 524801 vertices; the turn adds only degenerate
// triangles). Every real triangle faces up, counter-clockwise on the screen.
//
// Grid sample (column, row) lies at world x = column - 256.5,
// z = 256.5 - row, the same placement the walking heights use.
#extension GL_GOOGLE_include_directive : require
#include "camera.glsl"
#include "ground.glsl"

layout(set = 1, binding = 0) uniform usamplerBuffer heights;

layout(location = 0) out vec3 out_world_position;
layout(location = 1) out vec3 out_world_normal;

const int GRID = 513;
const int LAST = GRID - 1;
const int PAIR_VERTICES = 2 * LAST + 1;  // 1025 after the shared first one

float sample_y(int column, int row) {
  column = clamp(column, 0, LAST);
  row = clamp(row, 0, LAST);
  return ground_y(texelFetch(heights, column + row * GRID).r);
}

void main() {
  int pair = 0;
  int j = 0;  // position within the pair's own 1026 vertices
  if (gl_VertexIndex > 0) {
    pair = (gl_VertexIndex - 1) / PAIR_VERTICES;
    j = (gl_VertexIndex - 1) % PAIR_VERTICES + 1;
  }
  int step_index = j / 2;
  int column = (pair % 2 == 0) ? step_index : LAST - step_index;
  int row = pair + (j & 1);

  float y = sample_y(column, row);
  // Central differences: world x grows with the column, world z shrinks
  // with the row. The up normal of y = Y(x, z) (y down) is (Yx, -1, Yz).
  float dy_dx = (sample_y(column + 1, row) - sample_y(column - 1, row)) * 0.5;
  float dy_dz = -(sample_y(column, row + 1) - sample_y(column, row - 1)) * 0.5;

  vec3 world = vec3(float(column) - 256.5, y, 256.5 - float(row));
  out_world_position = world;
  out_world_normal = normalize(vec3(dy_dx, -1.0, dy_dz));
  gl_Position = camera.view_projection * vec4(world, 1.0);
}
