/*
 * Picks which queue family, and which queue within it, serves transfer, graphics and presentation.
 * choose_queue_families sorts family indices into ascending sets by capability, then picks
 * transfer first. Graphics is picked next, avoiding the transfer family, and presentation last,
 * reusing the graphics queue when that queue can present. queue_requests turns the three picks
 * into one request per family, asking for as many queues as the highest index used in that family.
 */
#include "ostrel/render/setup/queue_families.hpp"

#include <algorithm>
#include <map>
#include <optional>

#include "ostrel/render/setup/enumerate.hpp"

namespace ostrel_render::physical {

namespace {

using Set = std::vector<uint32_t>;  // ascending family indices

bool contains(const Set& s, uint32_t v) { return std::find(s.begin(), s.end(), v) != s.end(); }

// Keeps the order of a, so a result built from ascending sets stays ascending and front() is its
// lowest family index.
Set minus(const Set& a, const Set& b) {
  Set out;
  for (uint32_t v : a)
    if (!contains(b, v)) out.push_back(v);
  return out;
}

RenderError not_suitable(const char* reason) {
  return RenderError::from_kind(RenderErrorKind::device_not_suitable(reason));
}

}  // namespace

RenderResult<QueueFamilies> choose_queue_families(std::span<const QueueFamilyFacts> families) {
  Set present, graphics, transfer;
  for (uint32_t i = 0; i < families.size(); ++i) {
    const QueueFamilyFacts& f = families[i];
    if (f.queue_count == 0) continue;
    if (f.can_present) present.push_back(i);
    if (f.flags & VK_QUEUE_GRAPHICS_BIT) graphics.push_back(i);
    if (f.flags & VK_QUEUE_TRANSFER_BIT) transfer.push_back(i);
  }
  if (present.empty()) return ostrel::Err{not_suitable("No suitable presentation queue found")};
  if (graphics.empty()) return ostrel::Err{not_suitable("No suitable graphics queue found")};
  if (transfer.empty()) return ostrel::Err{not_suitable("No suitable transfer queue found")};

  // Transfer: prefer a family that does neither graphics nor presentation.
  uint32_t t = 0;
  // Candidates run from most to least wanted, and transfer is nonempty here, so the last one
  // always yields t. Example: if family 0 does everything and family 1 does only transfer, the
  // first set is {1}, so t = 1.
  for (const Set& candidates :
       {minus(minus(transfer, graphics), present), minus(transfer, graphics), minus(transfer, present), transfer}) {
    if (!candidates.empty()) {
      t = candidates.front();
      break;
    }
  }

  QueueFamilies out;
  out.transfer = {t, 0};

  // Graphics avoids the transfer family. It prefers the lowest such family that can also present,
  // and otherwise takes the lowest such family.
  Set other_graphics = minus(graphics, Set{t});
  if (!other_graphics.empty()) {
    uint32_t g = other_graphics.front();
    for (uint32_t v : other_graphics)
      if (contains(present, v)) {
        g = v;
        break;
      }
    out.graphics = {g, 0};
  } else {
    // The only graphics family is the transfer family: use its second queue.
    if (families[t].queue_count < 2) return ostrel::Err{not_suitable("Not enough queues for two graphics queues")};
    // Example: one family with every capability and 2 queues gives transfer {0,0} and graphics
    // {0,1}; with only 1 queue the device is rejected above.
    out.graphics = {t, 1};
  }

  // When the graphics queue can present, it also serves presentation, so both roles share one
  // family.
  if (contains(present, out.graphics.family)) {
    out.present = out.graphics;
  } else {
    Set other_present = minus(present, Set{t});
    if (!other_present.empty())
      out.present = {other_present.front(), 0};
    else
      out.present = {t, families[t].queue_count > 1 ? 1u : 0u};
  }
  return out;
}

RenderResult<QueueFamilies> choose_queue_families(VkPhysicalDevice physical, VkSurfaceKHR surface) {
  const auto props = enumerate_all<VkQueueFamilyProperties>(vkGetPhysicalDeviceQueueFamilyProperties, physical);
  std::vector<QueueFamilyFacts> facts;
  for (uint32_t i = 0; i < props.size(); ++i) {
    VkBool32 supported = VK_FALSE;
    bool present = false;
    if (props[i].queueCount > 0 && surface != VK_NULL_HANDLE)
      present = vkGetPhysicalDeviceSurfaceSupportKHR(physical, i, surface, &supported) == VK_SUCCESS && supported;
    facts.push_back({props[i].queueFlags, props[i].queueCount, present});
  }
  return choose_queue_families(facts);
}

std::vector<QueueRequest> queue_requests(const QueueFamilies& families) {
  // Maps each family to the highest queue index used in it, and the ordered map emits requests by
  // ascending family. Example: transfer {0,0}, graphics {0,1} and present {0,1} give one request
  // for family 0 with 2 queues.
  std::map<uint32_t, uint32_t> highest;
  for (const QueuePair& p : {families.transfer, families.graphics, families.present}) {
    auto [it, inserted] = highest.emplace(p.family, p.index);
    if (!inserted) it->second = std::max(it->second, p.index);
  }
  std::vector<QueueRequest> out;
  for (const auto& [family, index] : highest) out.push_back({family, index + 1});
  return out;
}

}  // namespace ostrel_render::physical
