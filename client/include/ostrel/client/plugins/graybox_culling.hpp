// The grey-box plug-in's pure parts: the uniform record of one mesh, the
// packed visibility bits, and the culling test of a mesh's bounding volume
// against the camera's frustum.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

#include "ostrel/math/mat4.hpp"
#include "ostrel/mesh/vertex.hpp"

namespace ostrel_client {

using ostrel_math::Mat4f;

// One mesh's record in "Graybox Uniforms" (std140, 96 bytes), read at set 1,
// binding 0 through a dynamic offset. The shaders read `colour` as albedo
// (r, g, b) and metallicity (a), `material` as roughness (x), ambient
// occlusion (y) and cavity (z).
struct GrayboxUniforms {
  Mat4f model;  // column-major
  std::array<float, 4> colour;
  std::array<float, 4> material;
};

static_assert(std::is_standard_layout_v<GrayboxUniforms>);
static_assert(std::is_trivially_copyable_v<GrayboxUniforms>);
static_assert(sizeof(GrayboxUniforms) == 96);
static_assert(alignof(GrayboxUniforms) == 4);
static_assert(offsetof(GrayboxUniforms, model) == 0);
static_assert(offsetof(GrayboxUniforms, colour) == 64);
static_assert(offsetof(GrayboxUniforms, material) == 80);

// Bit i for mesh i, packed in 32-bit words; bits past the last mesh are 0.
class VisibilityBits {
 public:
  VisibilityBits() = default;
  // `count` bits, all set.
  static VisibilityBits all_set(size_t count);

  void push(bool visible);
  void set(size_t i, bool visible);
  bool test(size_t i) const;
  size_t size() const { return count_; }
  const std::vector<uint32_t>& words() const { return words_; }

  // The same number of bits and the same words.
  bool operator==(const VisibilityBits&) const = default;

 private:
  std::vector<uint32_t> words_;
  size_t count_ = 0;
};

// Whether a mesh may be seen. `contains(x, y, z, margin)` is the frustum
// test of the camera (CameraState::contains_point, under the camera's lock).
// A bounding sphere counts first: its centre placed by `model`, the radius
// (unscaled) as the margin. Else a cuboid: visible when any of its eight
// corners placed by `model` is inside with margin 0, the corners tried in
// stored order until one is. A mesh without either is always visible.
template <class Contains>
bool mesh_visible(const Mat4f& model, const std::optional<ostrel_mesh::BoundingSphere>& sphere,
                  const std::optional<ostrel_mesh::BoundingCuboid>& cuboid, Contains&& contains) {
  if (sphere) {
    const ostrel_math::Point3f c = model.transform_point(sphere->center);
    return contains(c.x(), c.y(), c.z(), sphere->radius);
  }
  if (cuboid) {
    for (const ostrel_math::Point3f& corner : *cuboid) {
      const ostrel_math::Point3f p = model.transform_point(corner);
      if (contains(p.x(), p.y(), p.z(), 0.0f)) return true;
    }
    return false;
  }
  return true;
}

}  // namespace ostrel_client
