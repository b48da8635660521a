// Queue-family choice and the device's queue requests, from family facts
// alone (no device).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel/render/setup/queue_families.hpp"

namespace ostrel_render::physical {
namespace {

// One-letter flag names keep the family tables below compact.
constexpr VkQueueFlags G = VK_QUEUE_GRAPHICS_BIT;
constexpr VkQueueFlags T = VK_QUEUE_TRANSFER_BIT;
constexpr VkQueueFlags C = VK_QUEUE_COMPUTE_BIT;

// Each family entry reads {queue flags, queue count, can present}. expected holds three {family,
// queue index} pairs: transfer, graphics, then present.
struct FamilyCase {
  const char* name;
  std::vector<QueueFamilyFacts> families;
  // Either the chosen pairs, or the rejection reason.
  QueueFamilies expected;
  // A non-null reason means the choice must fail with DeviceNotSuitable, with this text quoted in
  // the message.
  const char* reason;
};

std::ostream& operator<<(std::ostream& os, const FamilyCase& c) { return os << c.name; }

class QueueFamilyChoice : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(QueueFamilyChoice, ChoosesOrRejects) {
  const FamilyCase& c = GetParam();
  auto r = choose_queue_families(c.families);
  if (c.reason != nullptr) {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind().tag(), RenderErrorKind::Tag::DeviceNotSuitable);
    EXPECT_EQ(r.error().display(), std::string("Device not suitable: '") + c.reason + "'");
  } else {
    ASSERT_TRUE(r.ok()) << r.error().display();
    EXPECT_EQ(r.value(), c.expected);
  }
}

// When transfer shares the graphics family it takes queue 0, and graphics and present take queue
// 1, so one family needs two queues and a single queue fails. Families with zero queues are
// skipped. The transfer bit must be set on a family; graphics alone does not count. With no
// families at all, the presentation error is the one reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueueFamilyChoice,
    ::testing::Values(
        FamilyCase{"OneFamilyOneQueue", {{G | T | C, 1, true}}, {}, "Not enough queues for two graphics queues"},
        FamilyCase{"OneFamilyTwoQueues", {{G | T, 2, true}}, {{0, 0}, {0, 1}, {0, 1}}, nullptr},
        FamilyCase{"OneFamilySixteenQueues", {{G | T, 16, true}}, {{0, 0}, {0, 1}, {0, 1}}, nullptr},
        FamilyCase{"DedicatedTransferWithoutPresent",
                   {{G | T, 1, true}, {T, 1, false}},
                   {{1, 0}, {0, 0}, {0, 0}},
                   nullptr},
        FamilyCase{"PresentOnlyFamily",
                   {{G | T, 1, false}, {0, 1, true}, {T, 1, false}},
                   {{2, 0}, {0, 0}, {1, 0}},
                   nullptr},
        // Present only on the transfer family: its second queue when it has one.
        FamilyCase{"PresentOnTransferFamilyTwoQueues",
                   {{G, 1, false}, {T, 2, true}},
                   {{1, 0}, {0, 0}, {1, 1}},
                   nullptr},
        FamilyCase{"PresentOnTransferFamilyOneQueue",
                   {{G, 1, false}, {T, 1, true}},
                   {{1, 0}, {0, 0}, {1, 0}},
                   nullptr},
        // Transfer prefers a family without graphics over one without presentation.
        FamilyCase{"TransferPrefersNoGraphics",
                   {{G | T, 1, true}, {T, 1, true}, {G | T, 1, false}},
                   {{1, 0}, {0, 0}, {0, 0}},
                   nullptr},
        // Graphics prefers a family that can present.
        FamilyCase{"GraphicsPrefersPresent",
                   {{G, 1, false}, {G, 1, true}, {T, 1, false}},
                   {{2, 0}, {1, 0}, {1, 0}},
                   nullptr},
        FamilyCase{"ZeroQueueFamiliesIgnored",
                   {{G | T, 0, true}, {G | T, 2, true}},
                   {{1, 0}, {1, 1}, {1, 1}},
                   nullptr},
        FamilyCase{"NoPresent", {{G | T, 2, false}}, {}, "No suitable presentation queue found"},
        FamilyCase{"NoGraphics", {{T | C, 2, true}}, {}, "No suitable graphics queue found"},
        FamilyCase{"NoTransfer", {{G, 2, true}}, {}, "No suitable transfer queue found"},
        FamilyCase{"NoFamilies", {}, {}, "No suitable presentation queue found"}),
    [](const ::testing::TestParamInfo<FamilyCase>& info) { return std::string(info.param.name); });

// The three pairs merge into one request per family, sorted by family index, each asking for its
// highest used queue index plus one. For example, {0,0},{0,1},{0,1} gives family 0 two queues.
TEST(QueueRequests, OneCreateInfoPerFamilyWithHighestIndexPlusOne) {
  EXPECT_EQ(queue_requests({{1, 0}, {0, 0}, {0, 0}}), (std::vector<QueueRequest>{{0, 1}, {1, 1}}));
  EXPECT_EQ(queue_requests({{0, 0}, {0, 1}, {0, 1}}), (std::vector<QueueRequest>{{0, 2}}));
  EXPECT_EQ(queue_requests({{2, 0}, {0, 0}, {1, 0}}), (std::vector<QueueRequest>{{0, 1}, {1, 1}, {2, 1}}));
}

}  // namespace
}  // namespace ostrel_render::physical
