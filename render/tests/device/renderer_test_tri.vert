#version 450
// One triangle of the renderer test plug-in, chosen by a constant:
// 0 a large one in the middle, 1 a small one at the upper left, 2 a small one
// at the lower right.
layout(constant_id = 0) const int which = 0;

void main() {
  vec2 big[3] = vec2[](vec2(-0.6, 0.6), vec2(0.6, 0.6), vec2(0.0, -0.6));
  vec2 small[3] = vec2[](vec2(-0.9, -0.5), vec2(-0.5, -0.5), vec2(-0.7, -0.9));
  vec2 p;
  if (which == 0) {
    p = big[gl_VertexIndex];
  } else if (which == 1) {
    p = small[gl_VertexIndex];
  } else {
    p = -small[gl_VertexIndex];
  }
  gl_Position = vec4(p, 0.5, 1.0);
}
