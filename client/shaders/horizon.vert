#version 450
// The ground beyond the terrain patch: one square of the plane at the
// off-grid ground height, centred under the eye and reaching close to the
// far plane, as a strip of four vertices built from the vertex index alone.
// The terrain, drawn after it, lies above this plane and covers it where the
// patch is.
#extension GL_GOOGLE_include_directive : require
#include "camera.glsl"
#include "ground.glsl"

// Half the side of the square: its corners stay inside the far plane (10000).
const float HALF_SIDE = 7000.0;

layout(location = 0) out vec3 out_world_normal;

void main() {
  // Vertices (-x, +z), (-x, -z), (+x, +z), (+x, -z): both triangles of the
  // strip face up (towards -y), counter-clockwise on the screen.
  float sx = (gl_VertexIndex & 2) != 0 ? 1.0 : -1.0;
  float sz = (gl_VertexIndex & 1) != 0 ? -1.0 : 1.0;
  vec3 world = vec3(camera.eye_position.x + sx * HALF_SIDE, OUTSIDE_WALKING_HEIGHT + EYE_HEIGHT,
                    camera.eye_position.z + sz * HALF_SIDE);
  out_world_normal = vec3(0.0, -1.0, 0.0);
  gl_Position = camera.view_projection * vec4(world, 1.0);
}
