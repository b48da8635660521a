// Vulkan's two-call enumerations written once: the count, then the items.
// A list that grows between the two calls (VK_INCOMPLETE) is asked for again,
// so the result is always the whole list.
#pragma once

#include <cstdint>
#include <vector>

#include "ostrel/render/error.hpp"
#include "ostrel/render/vk.hpp"

namespace ostrel_render {

// `call(args..., &count, items)` returning a VkResult; a failure is the
// Vulkan kind with the call's result.
template <class T, class Call, class... Args>
RenderResult<std::vector<T>> enumerate(Call call, Args... args) {
  std::vector<T> items;
  for (;;) {
    uint32_t count = 0;
    VkResult r = call(args..., &count, nullptr);
    if (r != VK_SUCCESS) return ostrel::Err{RenderError::vulkan(r)};
    items.resize(count);
    r = call(args..., &count, items.data());
    if (r == VK_INCOMPLETE) continue;
    if (r != VK_SUCCESS) return ostrel::Err{RenderError::vulkan(r)};
    items.resize(count);
    return items;
  }
}

// The same for the queries that cannot fail (they return nothing).
template <class T, class Call, class... Args>
std::vector<T> enumerate_all(Call call, Args... args) {
  uint32_t count = 0;
  call(args..., &count, nullptr);
  std::vector<T> items(count);
  call(args..., &count, items.data());
  items.resize(count);
  return items;
}

}  // namespace ostrel_render
