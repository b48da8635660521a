// The six off-screen render targets and the layout barriers recorded before
// each pass, as plain data. RenderTargets (targets.hpp) records exactly these.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "ostrel/render/vk.hpp"

namespace ostrel_render {

// In the order RenderTargets holds them.
enum class Target : uint32_t { Blur, Shading, Materials, Normals, Diffuse, Depth };

inline constexpr std::array<Target, 6> kAllTargets = {Target::Blur,    Target::Shading, Target::Materials,
                                                      Target::Normals, Target::Diffuse, Target::Depth};
// Creation order: the depth buffer first (it gets its layout at once), then
// the colour targets, which are first touched by a frame's barriers.
inline constexpr std::array<Target, 6> kCreationOrder = {Target::Depth,     Target::Diffuse, Target::Normals,
                                                         Target::Materials, Target::Shading, Target::Blur};

VkFormat target_format(Target t);
// Without the depth-attachment bit that an image of kind Depth adds itself.
VkImageUsageFlags target_usage(Target t);
std::string_view target_debug_name(Target t);
VkImageAspectFlags target_aspect(Target t);

// The points of a frame that have target barriers; the ui pass has none.
enum class BarrierPoint : uint32_t { Geometry, Shading, Transparency, Blur1, Blur2, Post };

inline constexpr std::array<BarrierPoint, 6> kBarrierPoints = {BarrierPoint::Geometry, BarrierPoint::Shading,
                                                               BarrierPoint::Transparency, BarrierPoint::Blur1,
                                                               BarrierPoint::Blur2,    BarrierPoint::Post};

// One vkCmdPipelineBarrier call: the same transition for each listed image.
struct BarrierCall {
  std::array<Target, 3> images;
  uint32_t image_count;
  VkImageLayout old_layout;
  VkImageLayout new_layout;
  VkAccessFlags src_access;
  VkAccessFlags dst_access;
  VkPipelineStageFlags src_stage;
  VkPipelineStageFlags dst_stage;

  std::span<const Target> targets() const { return {images.data(), image_count}; }
};

// The calls of one barrier point, in recording order.
std::span<const BarrierCall> barrier_calls(BarrierPoint point);

// The one image barrier of `image` in a call (the whole single-level,
// single-layer image, queue families ignored).
VkImageMemoryBarrier make_image_barrier(const BarrierCall& call, Target target, VkImage image);

}  // namespace ostrel_render
