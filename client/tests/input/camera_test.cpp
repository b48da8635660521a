#include "ostrel/client/input/camera.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ostrel/math/approx.hpp"

namespace ostrel_client {
namespace {

TEST(CameraViewMatrix, ZeroPoseIsTheIdentity) { EXPECT_EQ(Camera::view_matrix(Pose{}), Mat4f::identity()); }

TEST(CameraViewMatrix, WorkedPose) {
  const Mat4f v = Camera::view_matrix(Pose{1, 2, 3, 0.2f, 0.3f});
  const float rows[4][4] = {{0.95534f, 0.0f, 0.29552f, -1.84190f},
                            {-0.05871f, 0.98007f, 0.18980f, -2.47081f},
                            {-0.28963f, -0.19867f, 0.93629f, -2.12191f},
                            {0.0f, 0.0f, 0.0f, 1.0f}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(v.at(r, c), rows[r][c], 2e-5f) << r << ", " << c;
}

TEST(CameraViewMatrix, LookDirections) {
  // Yaw pi/2 looks along world -x: that direction becomes the camera's +z.
  const Mat4f yaw = Camera::view_matrix(Pose{0, 0, 0, 0, 1.5707964f});
  EXPECT_NEAR(yaw.at(2, 0) * -1.0f, 1.0f, 1e-6f);
  // Pitch pi/2 looks straight up, world -y.
  const Mat4f up = Camera::view_matrix(Pose{0, 0, 0, 1.5707964f, 0});
  EXPECT_NEAR(up.at(2, 1) * -1.0f, 1.0f, 1e-6f);
}

}  // namespace
}  // namespace ostrel_client

namespace ostrel_client {
namespace {

::testing::AssertionResult within_2_ulp(float actual, float expected) {
  if (ostrel_math::approx_eq(actual, expected, 0.0f, 2)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actual << " is not within 2 ulp of " << expected;
}

CameraState camera_1280x720() {
  CameraState c;
  c.fov = 1.0471976f;
  c.width = 1280;
  c.height = 720;
  return c;
}

TEST(CameraInverseView, TransposedRotationAndThePosition) {
  const Pose pose{1, 2, 3, 0.2f, 0.3f};
  const Mat4f view = Camera::view_matrix(pose);
  const Mat4f inverse = Camera::inverse_view_matrix(pose);
  EXPECT_EQ(inverse.at(0, 3), 1.0f);
  EXPECT_EQ(inverse.at(1, 3), 2.0f);
  EXPECT_EQ(inverse.at(2, 3), 3.0f);
  EXPECT_EQ(inverse.at(3, 3), 1.0f);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(inverse.at(r, c), view.at(c, r), 1e-6f) << r << ", " << c;
  const Mat4f product = view * inverse;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(product.at(r, c), r == c ? 1.0f : 0.0f, 1e-6f) << r << ", " << c;
}

TEST(CameraSetPose, ZeroPoseGivesTheCameraSpacePlanes) {
  CameraState c = camera_1280x720();
  c.view.m[3] = 7.0f;  // overwritten
  c.set_pose(Pose{});
  EXPECT_EQ(c.view, Mat4f::identity());
  EXPECT_EQ(c.inverse_view, Mat4f::identity());
  EXPECT_EQ(c.frustum[0], (FrustumPlane{0.0f, 0.0f, 1.0f, -0.25f}));     // near
  EXPECT_EQ(c.frustum[1], (FrustumPlane{0.0f, 0.0f, -1.0f, 10000.0f}));  // far
  // Sides: a = pi/6, and b = (pi/3 / (16/9)) / 2, the linear scaling of the
  // horizontal half angle (not the projection's exact vertical one).
  const float b = (1.0471976f / (1280.0f / 720.0f)) / 2.0f;
  EXPECT_TRUE(within_2_ulp(c.frustum[2].x, -0.8660254f));
  EXPECT_TRUE(within_2_ulp(c.frustum[2].z, 0.5f));
  EXPECT_TRUE(within_2_ulp(c.frustum[3].x, 0.8660254f));
  EXPECT_TRUE(within_2_ulp(c.frustum[3].z, 0.5f));
  EXPECT_TRUE(within_2_ulp(c.frustum[4].y, std::cos(b)));
  EXPECT_TRUE(within_2_ulp(c.frustum[4].z, std::sin(b)));
  EXPECT_TRUE(within_2_ulp(c.frustum[5].y, -std::cos(b)));
  EXPECT_TRUE(within_2_ulp(c.frustum[5].z, std::sin(b)));
  EXPECT_NEAR(c.frustum[4].y, 0.95694f, 1e-5f);
  EXPECT_NEAR(c.frustum[4].z, 0.29028f, 1e-5f);
  for (int i : {2, 3}) {
    EXPECT_EQ(c.frustum[i].y, 0.0f);
    EXPECT_EQ(c.frustum[i].d, 0.0f);
  }
  for (int i : {4, 5}) {
    EXPECT_EQ(c.frustum[i].x, 0.0f);
    EXPECT_EQ(c.frustum[i].d, 0.0f);
  }
}

TEST(CameraSetPose, PlanesFollowThePoseIntoTheWorld) {
  // Standing at (10, -2, 4) and looking along -x (yaw pi/2).
  CameraState c = camera_1280x720();
  c.set_pose(Pose{10.0f, -2.0f, 4.0f, 0.0f, 1.5707964f});
  // Near plane: normal -x through (9.75, -2, 4).
  EXPECT_NEAR(c.frustum[0].x, -1.0f, 1e-6f);
  EXPECT_NEAR(c.frustum[0].y, 0.0f, 1e-6f);
  EXPECT_NEAR(c.frustum[0].z, 0.0f, 1e-6f);
  EXPECT_NEAR(c.frustum[0].d, 9.75f, 1e-5f);
  EXPECT_TRUE(c.contains_point(5.0f, -2.0f, 4.0f, 0.0f));    // ahead
  EXPECT_FALSE(c.contains_point(15.0f, -2.0f, 4.0f, 0.0f));  // behind
  EXPECT_FALSE(c.contains_point(5.0f, -2.0f, 14.0f, 0.0f));  // far off to the side (about 63 degrees)
  EXPECT_FALSE(c.contains_point(5.0f, -12.0f, 4.0f, 0.0f));  // far above
  // Pitched up by pi/2: looking straight up (-y).
  c.set_pose(Pose{0.0f, 0.0f, 0.0f, 1.5707964f, 0.0f});
  EXPECT_TRUE(c.contains_point(0.0f, -5.0f, 0.0f, 0.0f));
  EXPECT_FALSE(c.contains_point(0.0f, 0.0f, 5.0f, 0.0f));
}

TEST(CameraContainsPoint, MarginsDistancesAndNaN) {
  CameraState c = camera_1280x720();
  c.set_pose(Pose{});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float x, y, z, margin;
    bool inside;
  };
  const Case cases[] = {
      {0.0f, 0.0f, 0.0f, 0.0f, false},       // the eye lies 0.25 before the near plane
      {0.0f, 0.0f, 0.0f, 0.2499f, false},
      {0.0f, 0.0f, 0.0f, 0.25f, true},
      {0.0f, 0.0f, 0.0f, 1.0f, true},
      {0.0f, 0.0f, 0.25f, 0.0f, true},       // on the near plane
      {0.0f, 0.0f, 9999.5f, 0.0f, true},
      {0.0f, 0.0f, 10000.5f, 0.0f, false},   // beyond the far plane
      {0.0f, 0.0f, 10000.5f, 0.5f, true},
      {-100.0f, 0.0f, 10.0f, 0.0f, false},  // off to the left
      {-100.0f, 0.0f, 10.0f, 100.0f, true},
      {nan, 0.0f, 1.0f, 0.0f, true},         // not a number is never below
      {0.0f, 0.0f, 1.0f, nan, true},
      {0.0f, 0.0f, -5.0f, nan, true},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(c.contains_point(k.x, k.y, k.z, k.margin), k.inside)
        << k.x << ", " << k.y << ", " << k.z << " margin " << k.margin;
  }
}

TEST(CameraFrustum, FollowsAResizeOnlyAtTheNextPose) {
  CameraState c = camera_1280x720();
  c.set_pose(Pose{});
  const auto before = c.frustum;
  // A square surface: the vertical half angle becomes the horizontal one.
  c.width = 1000;
  c.height = 1000;
  EXPECT_EQ(c.frustum, before);
  c.set_pose(Pose{});
  EXPECT_NE(c.frustum[4], before[4]);
  EXPECT_TRUE(within_2_ulp(c.frustum[4].y, std::cos(1.0471976f / 2.0f)));
  // Side planes depend on the field of view only.
  EXPECT_EQ(c.frustum[2], before[2]);
}

TEST(CameraFrustum, ZeroSizedSurfaceCullsNothingAndDoesNotStop) {
  CameraState c = camera_1280x720();
  c.width = 0;
  c.height = 0;
  c.set_pose(Pose{1.0f, 2.0f, 3.0f, 0.1f, 0.2f});
  EXPECT_TRUE(c.contains_point(1.0f, 2.0f, 50.0f, 0.0f));
}

TEST(CameraFov, StepsAndLimits) {
  EXPECT_EQ(CameraState::stepped_fov(1.0471976f, true), 1.0471976f + 0.008726646f);
  EXPECT_EQ(CameraState::stepped_fov(1.0471976f, false), 1.0471976f - 0.008726646f);
  EXPECT_EQ(CameraState::stepped_fov(1.5707964f, true), 1.5707964f);
  EXPECT_EQ(CameraState::stepped_fov(1.57f, true), 1.5707964f);
  EXPECT_EQ(CameraState::stepped_fov(0.7853982f, false), 0.7853982f);
  EXPECT_EQ(CameraState::stepped_fov(0.79f, false), 0.7853982f);
}

}  // namespace
}  // namespace ostrel_client
