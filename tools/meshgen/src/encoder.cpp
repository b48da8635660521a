/*
 * Serialises a MeshData into mesh-file bytes through a local appender. It writes the magic and
 * vertex code, then the vertex and triangle lists with u64 counts, then tagged optional bounds,
 * then three empty lists.
 */
#include "ostrel/meshgen/encoder.hpp"

#include <cstring>

namespace ostrel_meshgen {

namespace {

// Writes each integer least significant byte first; f32 writes the float's bit pattern through
// memcpy.
class Bytes {
 public:
  void u8(uint8_t v) { out_.push_back(v); }
  void u16(uint16_t v) {
    for (int i = 0; i < 2; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void u64(uint64_t v) {
    for (int i = 0; i < 8; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void f32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    u32(bits);
  }
  // Moves the buffer out, so take is meant to be called once, at the end.
  std::vector<uint8_t> take() { return std::move(out_); }

 private:
  std::vector<uint8_t> out_;
};

}  // namespace

std::vector<uint8_t> encode_mesh_file(const MeshData& mesh) {
  Bytes b;
  b.u8(0xEE);
  b.u8(0x5B);
  b.u8(0x83);
  b.u8(mesh.vertex_code);

  // Integer division drops a partial last record: 7 floats at 3 per vertex give 2 vertices, so 6
  // floats are written. A zero record size gives 0 vertices.
  const size_t vertices = mesh.floats_per_vertex == 0 ? 0 : mesh.vertex_floats.size() / mesh.floats_per_vertex;
  b.u64(vertices);
  for (size_t i = 0; i < vertices * mesh.floats_per_vertex; ++i) b.f32(mesh.vertex_floats[i]);

  b.u64(mesh.triangles.size());
  for (const auto& t : mesh.triangles) {
    for (uint16_t i : t) b.u16(i);
  }

  if (mesh.bounding_sphere) {
    b.u8(1);
    for (float c : mesh.bounding_sphere->center) b.f32(c);
    b.f32(mesh.bounding_sphere->radius);
  } else {
    b.u8(0);
  }
  b.u8(0);   // no bounding cuboid
  b.u64(0);  // strings
  b.u64(0);  // floats
  b.u64(0);  // vec4s
  return b.take();
}

}  // namespace ostrel_meshgen
