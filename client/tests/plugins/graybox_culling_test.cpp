#include "ostrel/client/plugins/graybox_culling.hpp"

#include "ostrel/client/input/camera.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

namespace ostrel_client {
namespace {

using ostrel_math::Point3f;
using ostrel_math::Vec3f;
using ostrel_mesh::BoundingCuboid;
using ostrel_mesh::BoundingSphere;

TEST(VisibilityBits, PackedWordsAndEquality) {
  VisibilityBits bits = VisibilityBits::all_set(35);
  ASSERT_EQ(bits.words().size(), 2u);
  EXPECT_EQ(bits.words()[0], 0xFFFFFFFFu);
  EXPECT_EQ(bits.words()[1], 0x7u);  // bits past the last mesh stay 0
  bits.set(33, false);
  bits.set(0, false);
  EXPECT_FALSE(bits.test(0));
  EXPECT_TRUE(bits.test(1));
  EXPECT_FALSE(bits.test(33));
  EXPECT_EQ(bits.words()[0], 0xFFFFFFFEu);
  EXPECT_EQ(bits.words()[1], 0x5u);

  EXPECT_EQ(VisibilityBits::all_set(3), VisibilityBits::all_set(3));
  EXPECT_NE(VisibilityBits::all_set(3), VisibilityBits::all_set(4));
  VisibilityBits other = VisibilityBits::all_set(3);
  other.set(2, false);
  EXPECT_NE(other, VisibilityBits::all_set(3));
  EXPECT_EQ(VisibilityBits(), VisibilityBits::all_set(0));
}

// A half-space test standing in for the camera: inside when z >= -margin.
struct Probe {
  std::vector<std::tuple<float, float, float, float>> asked;
  bool operator()(float x, float y, float z, float margin) {
    asked.emplace_back(x, y, z, margin);
    return z >= -margin;
  }
};

Mat4f moved(float x, float y, float z) { return Mat4f::translation(Vec3f{x, y, z}); }

TEST(GrayboxCulling, SphereCentrePlacedByTheModelWithItsRadiusAsMargin) {
  const BoundingSphere sphere{Point3f(1, 2, 3), 0.5f};
  Probe probe;
  EXPECT_TRUE(mesh_visible(moved(10, 20, 30), sphere, std::nullopt, probe));
  ASSERT_EQ(probe.asked.size(), 1u);
  EXPECT_EQ(probe.asked[0], std::make_tuple(11.0f, 22.0f, 33.0f, 0.5f));

  // Outside the plane by less than the radius: visible; beyond it: culled.
  const BoundingSphere unit{Point3f(0, 0, 0), 1.0f};
  Probe near_side, far_side;
  EXPECT_TRUE(mesh_visible(moved(0, 0, -0.9f), unit, std::nullopt, near_side));
  EXPECT_FALSE(mesh_visible(moved(0, 0, -1.1f), unit, std::nullopt, far_side));

  // The radius is not scaled by the model.
  Mat4f scaled = Mat4f::identity();
  scaled.m[0] = scaled.m[5] = scaled.m[10] = 10.0f;
  Probe s;
  mesh_visible(scaled, unit, std::nullopt, s);
  EXPECT_EQ(std::get<3>(s.asked.at(0)), 1.0f);
}

BoundingCuboid box(float x0, float x1, float z0, float z1) {
  BoundingCuboid c;
  for (size_t i = 0; i < 8; ++i) {
    c[i] = Point3f((i & 1) ? x1 : x0, (i & 2) ? 1.0f : -1.0f, (i & 4) ? z1 : z0);
  }
  return c;
}

TEST(GrayboxCulling, CuboidVisibleWhenOneCornerIsInside) {
  // Corners 0..3 at z = -5 (outside), 4..7 at z = +1 (inside): the test
  // stops at corner 4, with margin 0, after placing it by the model.
  Probe probe;
  EXPECT_TRUE(mesh_visible(moved(0, 0, 2), std::nullopt, box(-1, 1, -7, -1), probe));
  ASSERT_EQ(probe.asked.size(), 5u);
  for (const auto& a : probe.asked) EXPECT_EQ(std::get<3>(a), 0.0f);
  EXPECT_EQ(std::get<2>(probe.asked[4]), 1.0f);

  // Every corner outside: culled, even when the box is wider than the view.
  Probe all;
  EXPECT_FALSE(mesh_visible(Mat4f::identity(), std::nullopt, box(-1000, 1000, -9, -3), all));
  EXPECT_EQ(all.asked.size(), 8u);
}

TEST(GrayboxCulling, SphereBeforeCuboidAndNoVolumeAlwaysVisible) {
  Probe probe;
  EXPECT_FALSE(mesh_visible(Mat4f::identity(), BoundingSphere{Point3f(0, 0, -5), 1.0f}, box(-1, 1, 0, 1), probe));
  EXPECT_EQ(probe.asked.size(), 1u);
  Probe none;
  EXPECT_TRUE(mesh_visible(moved(0, 0, -1e6f), std::nullopt, std::nullopt, none));
  EXPECT_TRUE(none.asked.empty());
}

// The camera's own frustum: the eye at the origin looking along +z, 60
// degrees wide on a 1280 x 720 surface.
TEST(GrayboxCulling, AgainstTheCameraFrustumWithItsMargins) {
  CameraState camera;
  camera.width = 1280;
  camera.height = 720;
  camera.set_pose(Pose{});
  auto contains = [&](float x, float y, float z, float margin) { return camera.contains_point(x, y, z, margin); };
  struct Case {
    Point3f centre;
    float radius;
    bool visible;
  };
  const Case cases[] = {
      {Point3f(0, 0, 10), 0.5f, true},         // straight ahead
      {Point3f(0, 0, -0.5f), 1.0f, true},      // behind the near plane by 0.75 < 1
      {Point3f(0, 0, -0.5f), 0.5f, false},     // ... by more than the radius
      {Point3f(0, 0, 10000.5f), 0.6f, true},   // beyond the far plane by 0.5
      {Point3f(0, 0, 10000.5f), 0.4f, false},
      {Point3f(-6.9f, 0, 10), 1.0f, true},     // left of the view by 0.98 < 1
      {Point3f(-7.5f, 0, 10), 1.0f, false},    // ... by 1.50
      {Point3f(0, 0, -20), 1.0f, false},       // far behind the eye
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.centre.x() << ", " << c.centre.z() << " r " << c.radius);
    EXPECT_EQ(mesh_visible(Mat4f::identity(), BoundingSphere{c.centre, c.radius}, std::nullopt, contains), c.visible);
    // The same place reached through the model matrix.
    EXPECT_EQ(mesh_visible(moved(c.centre.x(), c.centre.y(), c.centre.z()), BoundingSphere{Point3f(0, 0, 0), c.radius},
                           std::nullopt, contains),
              c.visible);
  }
  // A cuboid around the eye, larger than the view, with every corner outside
  // one plane or another: culled although it surrounds the eye.
  EXPECT_FALSE(mesh_visible(Mat4f::identity(), std::nullopt, box(-50, 50, -50, 50), contains));
  // A cuboid with one corner in view: drawn.
  EXPECT_TRUE(mesh_visible(Mat4f::identity(), std::nullopt, box(-1, 1, 5, 60), contains));
}

}  // namespace
}  // namespace ostrel_client
