#version 450
// A ui panel corner, already in device coordinates (-1 left and top,
// +1 right and bottom).
layout(location = 0) in vec2 in_position;

void main() {
  gl_Position = vec4(in_position, 0.0, 1.0);
}
