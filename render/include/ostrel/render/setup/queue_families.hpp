// Choice of the transfer, graphics and presentation queues on one device.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "ostrel/render/error.hpp"
#include "ostrel/render/vk.hpp"

namespace ostrel_render {

// One queue of the device: its family and its index within the family.
struct QueuePair {
  uint32_t family = 0;
  uint32_t index = 0;
  bool operator==(const QueuePair&) const = default;
};

struct QueueFamilies {
  QueuePair transfer;  // index always 0
  QueuePair graphics;
  QueuePair present;
  bool operator==(const QueueFamilies&) const = default;
};

namespace physical {

// What the choice needs to know of one queue family.
struct QueueFamilyFacts {
  VkQueueFlags flags = 0;
  uint32_t queue_count = 0;
  bool can_present = false;  // a failing support query counts as false
};

// The choice from the families' facts (index = family index). Where several
// families qualify, the lowest index is taken. Rejections are
// DeviceNotSuitable with the reason.
RenderResult<QueueFamilies> choose_queue_families(std::span<const QueueFamilyFacts> families);

// Reads the families of `physical` and their presentation support for
// `surface`, then chooses.
RenderResult<QueueFamilies> choose_queue_families(VkPhysicalDevice physical, VkSurfaceKHR surface);

// The queue create requests of a logical device: one per distinct family of
// the three pairs, with the highest index used in it plus 1 queues, in
// ascending family order.
struct QueueRequest {
  uint32_t family = 0;
  uint32_t count = 0;
  bool operator==(const QueueRequest&) const = default;
};
std::vector<QueueRequest> queue_requests(const QueueFamilies& families);

}  // namespace physical
}  // namespace ostrel_render
