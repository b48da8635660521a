#version 450
// One triangle that covers the whole viewport, made from the vertex index
// alone (no vertex buffer): positions (-1,-1), (3,-1), (-1,3). Inside the
// viewport the coordinate runs from (0,0) top-left to (1,1) bottom-right.

layout(location = 0) out vec2 outUV;

void main() {
  outUV = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);
  gl_Position = vec4(outUV.x * 2.0 - 1.0, outUV.y * 2.0 - 1.0, 0.0, 1.0);
}
