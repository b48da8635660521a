// The two-call enumeration helper over scripted calls: a list that grows
// between the calls is asked for again, failures are the Vulkan kind.
#include "ostrel/render/setup/enumerate.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace ostrel_render {
namespace {

// A list of `items`, which grows by one after the first count is taken
// `grow_once` times; `fail` answers every call.
struct ScriptedList {
  std::vector<int> items;
  int grow_once = 0;
  VkResult fail = VK_SUCCESS;
  int calls = 0;

  VkResult call(uint32_t* count, int* out) {
    ++calls;
    if (fail != VK_SUCCESS) return fail;
    if (out == nullptr) {
      *count = static_cast<uint32_t>(items.size());
      if (grow_once > 0) {
        --grow_once;
        items.push_back(static_cast<int>(items.size()) + 1);
      }
      return VK_SUCCESS;
    }
    const uint32_t n = std::min<uint32_t>(*count, static_cast<uint32_t>(items.size()));
    std::copy_n(items.begin(), n, out);
    *count = n;
    return n < items.size() ? VK_INCOMPLETE : VK_SUCCESS;
  }
};

VkResult scripted(ScriptedList* list, uint32_t* count, int* out) { return list->call(count, out); }

TEST(Enumerate, AListThatGrowsBetweenTheCallsIsAskedForAgainWhole) {
  ScriptedList list{{1, 2, 3}, 2};
  auto all = enumerate<int>(scripted, &list);
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(all.value(), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(list.calls, 6);  // two incomplete rounds, then a whole one
}

TEST(Enumerate, AnEmptyListAndAFailure) {
  ScriptedList empty;
  auto none = enumerate<int>(scripted, &empty);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());

  ScriptedList failing{{1}, 0, VK_ERROR_INITIALIZATION_FAILED};
  auto r = enumerate<int>(scripted, &failing);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind().tag(), RenderErrorKind::Tag::Vulkan);
  EXPECT_EQ(r.error().kind().vk_result(), VK_ERROR_INITIALIZATION_FAILED);
}

void three_families(int* /*unused*/, uint32_t* count, int* out) {
  if (out == nullptr) {
    *count = 3;
    return;
  }
  for (uint32_t i = 0; i < *count && i < 3; ++i) out[i] = static_cast<int>(10 + i);
}

TEST(Enumerate, QueriesThatCannotFailGiveTheirWholeList) {
  EXPECT_EQ(enumerate_all<int>(three_families, static_cast<int*>(nullptr)), (std::vector<int>{10, 11, 12}));
}

}  // namespace
}  // namespace ostrel_render
