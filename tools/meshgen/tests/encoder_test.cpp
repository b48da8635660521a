/*
 * Checks encode_mesh_file against hand-built byte arrays, and checks the two cube meshes against
 * their expected file sizes.
 */
#include "ostrel/meshgen/encoder.hpp"

#include <gtest/gtest.h>

#include "ostrel/meshgen/cubes.hpp"

namespace ostrel_meshgen {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(MeshEncoder, WritesHeaderAndEveryBodyFieldLittleEndian) {
  MeshData m;
  m.vertex_code = 14;
  m.floats_per_vertex = 3;
  m.vertex_floats = {1.0f, -2.0f, 0.5f};
  // The indices 0x0102 and 0xFFFF make the byte order visible: 0x0102 is written as 02 01.
  m.triangles = {{0, 0x0102, 0xFFFF}};
  m.bounding_sphere = Sphere{{0.0f, 1.0f, 0.0f}, 2.0f};
  const Bytes expected = {
      0xEE, 0x5B, 0x83, 0x0E,                          // magic, code 14
      1, 0, 0, 0, 0, 0, 0, 0,                          // one vertex
      0x00, 0x00, 0x80, 0x3F,                          // 1.0
      0x00, 0x00, 0x00, 0xC0,                          // -2.0
      0x00, 0x00, 0x00, 0x3F,                          // 0.5
      1, 0, 0, 0, 0, 0, 0, 0,                          // one triangle
      0x00, 0x00, 0x02, 0x01, 0xFF, 0xFF,              //
      1,                                               // sphere present
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F,  // centre 0, 1,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40,  // 0; radius 2
      0,                                               // no cuboid
      0, 0, 0, 0, 0, 0, 0, 0,                          // strings
      0, 0, 0, 0, 0, 0, 0, 0,                          // floats
      0, 0, 0, 0, 0, 0, 0, 0,                          // vec4s
  };
  EXPECT_EQ(encode_mesh_file(m), expected);
}

TEST(MeshEncoder, EmptyMeshIsHeaderPlusSmallestBody) {
  MeshData m;
  m.vertex_code = 9;
  m.floats_per_vertex = 6;
  // 46 bytes are 4 of header, an 8-byte vertex count, an 8-byte triangle count, 1 sphere tag, 1
  // cuboid tag, and three 8-byte list counts. All of them are zero apart from the header.
  Bytes expected(46, 0);
  expected[0] = 0xEE;
  expected[1] = 0x5B;
  expected[2] = 0x83;
  expected[3] = 9;
  EXPECT_EQ(encode_mesh_file(m), expected);
}

// Both cubes have 12 triangles. The grey-box file differs by having 24 six-float vertices and a
// bounding sphere, while the cubemap has 8 three-float vertices and no sphere.
TEST(CubeMeshes, SizesOfTheTwoFiles) {
  // 4 header + 8 + 24 x 24 + 8 + 12 x 6 + 1 + 16 + 1 + 24
  EXPECT_EQ(encode_mesh_file(graybox_cube()).size(), 710u);
  // 4 header + 8 + 8 x 12 + 8 + 12 x 6 + 1 + 1 + 24
  EXPECT_EQ(encode_mesh_file(cubemap_cube()).size(), 214u);
}

}  // namespace
}  // namespace ostrel_meshgen
