#version 450
// G-buffer output of the renderer test plug-in: an orange, rough,
// non-metallic surface facing the viewer.
layout(location = 0) out vec4 diffuse;
layout(location = 1) out vec4 normal;
layout(location = 2) out vec4 material;

void main() {
  diffuse = vec4(0.8, 0.3, 0.1, 1.0);
  normal = vec4(0.5, 0.5, 0.0, 1.0);  // (0, 0, -1) encoded
  material = vec4(0.6, 0.0, 1.0, 1.0);
}
