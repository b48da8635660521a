// Mesh buffers through the asset caches on the headless device, and the
// vertex input layouts.
#include <gtest/gtest.h>

#include "assets_test_support.hpp"
#include "ostrel/mesh/error.hpp"
#include "ostrel/render/assets/asset_caches.hpp"

namespace ostrel_render {
namespace {

using testing::MeshFileWriter;
using testing::TempAssets;

// A cube of 8 corners (three floats each) and 12 triangles.
std::vector<float> cube_corners(size_t floats_per_vertex) {
  // Bits 0, 1 and 2 of the corner index pick x, y and z as -1 or 1; corner 5 (binary 101) is (1,
  // -1, 1). Floats beyond the third are filled with 0.5, and a count below 3 still yields three
  // floats.
  std::vector<float> v;
  for (int i = 0; i < 8; ++i) {
    v.push_back(i & 1 ? 1.0f : -1.0f);
    v.push_back(i & 2 ? 1.0f : -1.0f);
    v.push_back(i & 4 ? 1.0f : -1.0f);
    for (size_t k = 3; k < floats_per_vertex; ++k) v.push_back(0.5f);
  }
  return v;
}
// Twelve triangles of 16-bit indices give 36 indices.
const std::vector<std::array<uint16_t, 3>> kCubeTriangles = {
    {0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
    {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};

class MeshBufferTest : public testing::AssetTest {};

// Eight vertices of three floats are 8 * 3 * 4 = 96 bytes, and 36 indices of 2 bytes are 72 bytes.
TEST_F(MeshBufferTest, EightVertex14RecordsAndTwelveTrianglesMakeNamedBuffersWithTheirCounts) {
  TempAssets dir;
  dir.write("meshes/test/box.mesh", MeshFileWriter::simple(14, cube_corners(3), 3, kCubeTriangles));
  AssetCaches caches(dir.root());
  auto mesh = load_mesh(caches, "test", "box");
  ASSERT_TRUE(mesh.ok()) << mesh.error().display();
  EXPECT_EQ(mesh->vertex_count, 8u);
  EXPECT_EQ(mesh->index_count, 36u);
  // Memory requirements may round up; the buffers hold at least 96 and 72 bytes.
  EXPECT_GE(mesh->vertex_buffer->size(), 96u);
  // Rounding may add less than 256 bytes.
  EXPECT_LT(mesh->vertex_buffer->size(), 96u + 256u);
  EXPECT_GE(mesh->index_buffer->size(), 72u);
  EXPECT_LT(mesh->index_buffer->size(), 72u + 256u);
  // Both buffers are blocks in the Linear pool, named after the mesh.
  EXPECT_TRUE(rig().has_block(MemoryKind::Linear, "box Vertex Buffer"));
  EXPECT_TRUE(rig().has_block(MemoryKind::Linear, "box Index Buffer"));
  // The file has no bounds, so the mesh has neither kind.
  EXPECT_FALSE(mesh->bounding_sphere.has_value());
  EXPECT_FALSE(mesh->bounding_cuboid.has_value());
}

TEST_F(MeshBufferTest, BoundsAreKeptAndAnEmptyTriangleListDrawsNothing) {
  TempAssets dir;
  // The triangle list is empty and four floats of bounds are given; the fourth comes back as the
  // sphere's radius.
  dir.write("meshes/test/points.mesh", MeshFileWriter::simple(14, cube_corners(3), 3, {}, std::array<float, 4>{1, 2, 3, 4}));
  // No vertices and no triangles at all.
  dir.write("meshes/test/nothing.mesh", MeshFileWriter::simple(14, {}, 3, {}));
  AssetCaches caches(dir.root());
  auto points = load_mesh(caches, "test", "points");
  ASSERT_TRUE(points.ok()) << points.error().display();
  EXPECT_EQ(points->vertex_count, 8u);
  EXPECT_EQ(points->index_count, 0u);
  EXPECT_GE(points->index_buffer->size(), 1u);  // a real buffer, never of size 0
  ASSERT_TRUE(points->bounding_sphere.has_value());
  EXPECT_EQ(points->bounding_sphere->radius, 4.0f);

  auto nothing = load_mesh(caches, "test", "nothing");
  ASSERT_TRUE(nothing.ok()) << nothing.error().display();
  EXPECT_EQ(nothing->vertex_count, 0u);
  EXPECT_EQ(nothing->index_count, 0u);
  // Even with no vertices, both buffers are real ones of at least one byte.
  EXPECT_GE(nothing->vertex_buffer->size(), 1u);
  EXPECT_GE(nothing->index_buffer->size(), 1u);
}

// With six floats per vertex, eight vertices take 8 * 24 = 192 bytes. Files with the same body
// under code 9 and code 13 give buffers of the same sizes and counts.
TEST_F(MeshBufferTest, CodesNineAndThirteenWithTheSameBodyGiveTheSameBuffers) {
  TempAssets dir;
  dir.write("meshes/a/nine.mesh", MeshFileWriter::simple(9, cube_corners(6), 6, kCubeTriangles));
  dir.write("meshes/a/thirteen.mesh", MeshFileWriter::simple(13, cube_corners(6), 6, kCubeTriangles));
  AssetCaches caches(dir.root());
  auto nine = load_mesh(caches, "a", "nine");
  auto thirteen = load_mesh(caches, "a", "thirteen");
  ASSERT_TRUE(nine.ok() && thirteen.ok());
  EXPECT_EQ(nine->vertex_count, thirteen->vertex_count);
  EXPECT_EQ(nine->index_count, thirteen->index_count);
  EXPECT_EQ(nine->vertex_buffer->size(), thirteen->vertex_buffer->size());
  EXPECT_EQ(nine->index_buffer->size(), thirteen->index_buffer->size());
  EXPECT_GE(nine->vertex_buffer->size(), 8u * 24u);
}

TEST_F(MeshBufferTest, TheGeneratedMeshesLoadOnceAndAreKeyedByNameAlone) {
  AssetCaches caches(OSTREL_TEST_ASSET_DIR);
  auto a = load_mesh(caches, "graybox", "cube_graybox");
  auto b = load_mesh(caches, "graybox", "cube_graybox");
  ASSERT_TRUE(a.ok()) << a.error().display();
  ASSERT_TRUE(b.ok());
  // The second load returns the very buffer objects of the first, so the mesh was loaded once and
  // cached.
  EXPECT_EQ(a->vertex_buffer.get(), b->vertex_buffer.get());
  EXPECT_EQ(a->index_buffer.get(), b->index_buffer.get());
  EXPECT_EQ(a->index_count, b->index_count);
  EXPECT_GT(a->index_count, 0u);

  auto sky = load_mesh(caches, "cubemap", "cubemap");
  // The same mesh name under a different first argument shares the cached buffers, and the cache
  // ends with just two meshes: cube_graybox and cubemap.
  auto again = load_mesh(caches, "other", "cubemap");
  ASSERT_TRUE(sky.ok()) << sky.error().display();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(sky->vertex_buffer.get(), again->vertex_buffer.get());
  EXPECT_EQ(caches.mesh_count(), 2u);
}

TEST_F(MeshBufferTest, FaultyMeshesAreRefusedAndNotCached) {
  TempAssets dir;
  auto bad_magic = MeshFileWriter::simple(14, cube_corners(3), 3, kCubeTriangles);
  // Overwriting the first byte breaks the magic number.
  bad_magic[0] = 0xEF;
  dir.write("meshes/x/bad_magic.mesh", bad_magic);
  auto outside = kCubeTriangles;
  outside[5][2] = 8;  // one past the last vertex
  dir.write("meshes/x/outside.mesh", MeshFileWriter::simple(14, cube_corners(3), 3, outside));
  auto cut = MeshFileWriter::simple(14, cube_corners(3), 3, kCubeTriangles);
  // Cutting 30 bytes off the end leaves the body short, which is refused as a serialization error.
  cut.resize(cut.size() - 30);
  dir.write("meshes/x/cut.mesh", cut);
  AssetCaches caches(dir.root());

  auto magic = load_mesh(caches, "x", "bad_magic");
  ASSERT_FALSE(magic.ok());
  EXPECT_EQ(magic.error().kind().tag(), RenderErrorKind::Tag::Mesh);
  EXPECT_EQ(magic.error().kind().mesh_kind()->tag(), ostrel_mesh::MeshErrorKind::Tag::BadMagicNumber);
  EXPECT_EQ(magic.error().display(), "Bad Magic Number");

  auto out = load_mesh(caches, "x", "outside");
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().kind().tag(), RenderErrorKind::Tag::Mesh);
  EXPECT_NE(out.error().display().find("triangle 5 of mesh outside uses vertex 8 of only 8"), std::string::npos)
      << out.error().display();
  EXPECT_FALSE(rig().has_block(MemoryKind::Linear, "outside Vertex Buffer"));  // refused before any upload

  auto short_body = load_mesh(caches, "x", "cut");
  ASSERT_FALSE(short_body.ok());
  EXPECT_EQ(short_body.error().kind().mesh_kind()->tag(), ostrel_mesh::MeshErrorKind::Tag::Serialization);

  // A file that does not exist is refused as an I/O error.
  auto missing = load_mesh(caches, "x", "absent");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind().mesh_kind()->tag(), ostrel_mesh::MeshErrorKind::Tag::Io);
  // None of the four failed loads left an entry in the cache.
  EXPECT_EQ(caches.mesh_count(), 0u);
}

}  // namespace
}  // namespace ostrel_render
