// The camera record every scene pipeline binds as set 0 (228 bytes, written
// by the camera plug-in each frame). Offsets: view_projection 0, view 64,
// projection 128, eye_position 192, illuminance 208, exposure 212, width 216,
// height 220, fov 224.
layout(set = 0, binding = 0, std140) uniform CameraUniforms {
  mat4 view_projection;
  mat4 view;
  mat4 projection;
  vec4 eye_position;
  float illuminance;
  float exposure;
  uint width;
  uint height;
  float fov;
} camera;
