#include "ostrel/client/camera.hpp"

#include <gtest/gtest.h>

#include <cmath>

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
