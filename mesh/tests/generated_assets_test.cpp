// The mesh files the build generates for the client load and decode, with
// the shapes the client's pipelines expect.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "ostrel/mesh/loader.hpp"

#ifndef OSTREL_MESH_ASSET_DIR
#error "OSTREL_MESH_ASSET_DIR must name the generated asset directory (set by tools/meshgen)"
#endif

namespace ostrel_mesh {
namespace {

// Set by the build through OSTREL_MESH_ASSET_DIR; every test path is relative to it.
const std::filesystem::path kAssets = OSTREL_MESH_ASSET_DIR;

Float3 sub(const Float3& a, const Float3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Float3 cross(const Float3& a, const Float3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float dot(const Float3& a, const Float3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Loads the file, checks its vertex code and decodes the body as V. On any failure it records the
// error and returns an empty mesh, so the callers' size ASSERTs stop the test instead of it
// reading bad data.
template <class V>
Mesh<V> load(const std::filesystem::path& rel, VertexType expected) {
  auto file = load_mesh_file(kAssets / rel);
  // display() is called only on failure, because the ternary picks the empty string when the load
  // succeeded.
  EXPECT_TRUE(file.ok()) << (file.ok() ? "" : file.error().display());
  if (!file.ok()) return {};
  EXPECT_EQ(file.value().vertex_type, expected);
  auto mesh = read_mesh<V>(file.value().body);
  EXPECT_TRUE(mesh.ok()) << (mesh.ok() ? "" : mesh.error().display());
  if (!mesh.ok()) return {};
  return std::move(mesh).value();
}

TEST(GeneratedMeshes, GrayboxCubeHasOutwardFacesAndItsBoundingSphere) {
  const Mesh<Vertex9> m = load<Vertex9>("meshes/graybox/cube_graybox.mesh", VertexType::Vertex9);
  // 24 vertices means each of the six faces has its own four corners, so a corner can carry a
  // different normal on each face; 12 triangles means two per face.
  ASSERT_EQ(m.vertices.size(), 24u);
  ASSERT_EQ(m.indices.size(), 12u);
  EXPECT_FALSE(m.bounding_cuboid.has_value());
  EXPECT_TRUE(m.strings.empty() && m.floats.empty() && m.vec4s.empty());

  ASSERT_TRUE(m.bounding_sphere.has_value());
  EXPECT_EQ(m.bounding_sphere->center, Point3(0, 0, 0));
  // The distance from the origin to a corner such as (0.5, 0.5, 0.5) is sqrt(0.75), about 0.866.
  EXPECT_FLOAT_EQ(m.bounding_sphere->radius, std::sqrt(3.0f) / 2);

  std::set<std::array<float, 3>> normals;
  for (const Vertex9& v : m.vertices) {
    // A unit cube centred on the origin, inside its sphere.
    for (float c : v.position) EXPECT_EQ(std::fabs(c), 0.5f);
    // The small factor lets float rounding in sqrt put a corner a hair past the radius.
    EXPECT_LE(std::sqrt(dot(v.position, v.position)), m.bounding_sphere->radius * 1.000001f);
    EXPECT_FLOAT_EQ(dot(v.normal, v.normal), 1.0f);
    // The vertex lies on the face its normal names.
    EXPECT_FLOAT_EQ(dot(v.position, v.normal), 0.5f);
    normals.insert(v.normal);
  }
  // Six distinct normals means one per face and no two faces sharing a direction.
  EXPECT_EQ(normals.size(), 6u);

  for (const Triangle& t : m.indices) {
    for (uint16_t i : t) ASSERT_LT(i, m.vertices.size());
    const Vertex9& a = m.vertices[t[0]];
    const Vertex9& b = m.vertices[t[1]];
    const Vertex9& c = m.vertices[t[2]];
    // Flat faces: one normal per triangle; counter-clockwise about it.
    EXPECT_EQ(a.normal, b.normal);
    EXPECT_EQ(a.normal, c.normal);
    const Float3 n = cross(sub(b.position, a.position), sub(c.position, a.position));
    // The edge cross product's projection on the unit normal equals its length only when the two
    // point the same way, so this checks winding and flatness together.
    EXPECT_FLOAT_EQ(dot(n, a.normal), std::sqrt(dot(n, n)));
    // Rules out a degenerate triangle, whose zero cross product would also pass the equality
    // above.
    EXPECT_GT(dot(n, a.normal), 0.0f);
  }
}

TEST(GeneratedMeshes, CubemapCubeIsPositionsOnlyWithOutwardWinding) {
  const Mesh<Vertex14> m = load<Vertex14>("meshes/cubemap/cubemap.mesh", VertexType::Vertex14);
  // Eight vertices are just the shared corners; no per-face copies are needed, since only
  // positions are checked.
  ASSERT_EQ(m.vertices.size(), 8u);
  ASSERT_EQ(m.indices.size(), 12u);
  EXPECT_FALSE(m.bounding_sphere.has_value());
  EXPECT_FALSE(m.bounding_cuboid.has_value());

  std::set<std::array<float, 3>> corners;
  for (const Vertex14& v : m.vertices) {
    for (float c : v.position) EXPECT_EQ(std::fabs(c), 1.0f);
    corners.insert(v.position);
  }
  EXPECT_EQ(corners.size(), 8u);

  // Outward winding: the galaxy pipeline's clockwise front face then shows
  // the inside to a camera within the cube. Two triangles on each face.
  std::multiset<std::array<float, 3>> face_normals;
  for (const Triangle& t : m.indices) {
    for (uint16_t i : t) ASSERT_LT(i, m.vertices.size());
    const Float3& a = m.vertices[t[0]].position;
    const Float3& b = m.vertices[t[1]].position;
    const Float3& c = m.vertices[t[2]].position;
    const Float3 n = cross(sub(b, a), sub(c, a));
    const Float3 centroid = {(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3};
    // The cube is convex and centred on the origin, so a normal pointing away from it has a
    // positive dot product with the triangle's centroid.
    EXPECT_GT(dot(n, centroid), 0.0f);
    const float len = std::sqrt(dot(n, n));
    // Exact equality later works: for a = (1, -1, -1), b = (1, 1, -1) and c = (1, 1, 1), the cross
    // product is (4, 0, 0), which normalises to exactly (1, 0, 0).
    face_normals.insert({n[0] / len, n[1] / len, n[2] / len});
  }
  for (const Float3& axis : {Float3{1, 0, 0}, Float3{-1, 0, 0}, Float3{0, 1, 0}, Float3{0, -1, 0}, Float3{0, 0, 1},
                             Float3{0, 0, -1}}) {
    EXPECT_EQ(face_normals.count(axis), 2u) << axis[0] << " " << axis[1] << " " << axis[2];
  }
}

}  // namespace
}  // namespace ostrel_mesh
