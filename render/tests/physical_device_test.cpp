// The device test, its order and texts, the choice among devices and the
// report, on fake devices (no Vulkan).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ostrel/render/setup/device.hpp"
#include "ostrel/render/setup/physical.hpp"
#include "ostrel/render/testing/log_capture.hpp"

namespace ostrel_render::physical {
namespace {

// Log target used by the device checks; the choice tests filter captured messages by it.
constexpr const char* kTarget = "ostrel_render::renderer::setup::physical";

// A device that passes every test unless a field is changed.
class FakeDevice final : public DeviceQueries {
 public:
  // Each default passes check(): 8 colour attachments, 2048 framebuffer layers and the required
  // features. The single device-local heap is 2147483648 bytes, far above the 9216000 default
  // requirement. One family has two graphics+transfer queues and can present. VK_KHR_swapchain is
  // at revision 70, above the 67 named in the failure text. Every format supports depth, colour,
  // sampling and vertex buffers.
  explicit FakeDevice(const char* name, uintptr_t id = 1) : id_(id) {
    // props is value-initialised before the body runs, and strncpy never writes the last byte, so
    // the name stays terminated even when too long.
    std::strncpy(props.deviceName, name, VK_MAX_PHYSICAL_DEVICE_NAME_SIZE - 1);
    props.limits.maxColorAttachments = 8;
    props.limits.maxFramebufferLayers = 2048;
    feats = required_device_features();
    memory.memoryHeapCount = 1;
    memory.memoryHeaps[0] = {2147483648ull, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
    memory.memoryTypeCount = 1;
    memory.memoryTypes[0] = {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0};
    families = {{VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_TRANSFER_BIT, 2, true}};
    VkExtensionProperties swapchain{};
    std::strcpy(swapchain.extensionName, "VK_KHR_swapchain");
    swapchain.specVersion = 70;
    exts = {swapchain};
    all_formats.linearTilingFeatures = 0;
    all_formats.optimalTilingFeatures = VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT |
                                        VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;
    all_formats.bufferFeatures = VK_FORMAT_FEATURE_VERTEX_BUFFER_BIT;
  }

  // The id becomes the handle, so a test can tell which device was chosen without creating any
  // Vulkan object.
  VkPhysicalDevice handle() const override { return reinterpret_cast<VkPhysicalDevice>(id_); }
  // The comma operator records the query before returning the field, so queries keeps the order in
  // which check_device asks.
  VkPhysicalDeviceProperties properties() const override { return note("properties"), props; }
  VkPhysicalDeviceFeatures features() const override { return note("features"), feats; }
  VkPhysicalDeviceMemoryProperties memory_properties() const override { return note("memory"), memory; }
  std::vector<QueueFamilyFacts> queue_families() const override { return note("queues"), families; }
  VkResult extensions(std::vector<VkExtensionProperties>& out) const override {
    note("extensions");
    out = exts;
    return ext_result;
  }
  VkFormatProperties format_properties(VkFormat f) const override {
    note("format");
    // Only the one format named by format_override_for gets the override; every other format
    // reports all_formats.
    return format_override && format_override_for == f ? *format_override : all_formats;
  }

  VkPhysicalDeviceProperties props{};
  VkPhysicalDeviceFeatures feats{};
  VkPhysicalDeviceMemoryProperties memory{};
  std::vector<QueueFamilyFacts> families;
  std::vector<VkExtensionProperties> exts;
  VkResult ext_result = VK_SUCCESS;
  VkFormatProperties all_formats{};
  VkFormat format_override_for = VK_FORMAT_UNDEFINED;
  std::optional<VkFormatProperties> format_override;
  // mutable because note() is called from the const query methods.
  mutable std::vector<std::string> queries;

 private:
  // Returns 0 only so it can stand on the left of a comma expression.
  int note(const char* what) const {
    queries.emplace_back(what);
    return 0;
  }
  uintptr_t id_;
};

// The default of 9216000 bytes is the threshold that the memory test below splits into two heaps
// of 4608000.
RenderResult<PhysicalDeviceChoice> check(const FakeDevice& d, uint64_t memory_required = 9216000) {
  Config config;
  config.gpu_memory_required = memory_required;
  return check_device(config, d, required_device_features(), required_formats());
}

struct RejectCase {
  const char* name;
  std::function<void(FakeDevice&)> change;
  std::string display;
};

class DeviceRejection : public ::testing::TestWithParam<RejectCase> {};

// Each case breaks one or two checks of an otherwise passing device. The display text carries both
// the error category and the reason from the first failing check.
TEST_P(DeviceRejection, FirstFailingTestGivesTheText) {
  FakeDevice d("fake");
  GetParam().change(d);
  auto r = check(d);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(), GetParam().display);
}

INSTANTIATE_TEST_SUITE_P(
    Tests, DeviceRejection,
    ::testing::Values(
        RejectCase{"MissingFeature", [](FakeDevice& d) { d.feats.textureCompressionBC = VK_FALSE; },
                   "Device not suitable: 'Device is missing a required feature'"},
        RejectCase{"EightMiBLocalHeap",
                   [](FakeDevice& d) {
                     // Only the device-local heap counts: 8388608 bytes is below 9216000, and the
                     // 1 TiB heap without that flag is ignored.
                     d.memory.memoryHeapCount = 2;
                     d.memory.memoryHeaps[0] = {8388608ull, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
                     d.memory.memoryHeaps[1] = {1ull << 40, 0};  // host heaps never count
                   },
                   "Device not suitable: 'Not enough memory'"},
        RejectCase{"OneQueueFamily", [](FakeDevice& d) { d.families = {{VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_TRANSFER_BIT, 1, true}}; },
                   "Device not suitable: 'Not enough queues for two graphics queues'"},
        RejectCase{"NoPresentation", [](FakeDevice& d) { d.families[0].can_present = false; },
                   "Device not suitable: 'No suitable presentation queue found'"},
        RejectCase{"SwapchainMissing", [](FakeDevice& d) { d.exts.clear(); },
                   "Vulkan Extensions Missing: 'Extension VK_KHR_swapchain (revision 67) missing'"},
        RejectCase{"SwapchainTooOld", [](FakeDevice& d) { d.exts[0].specVersion = 66; },
                   "Vulkan Extensions Missing: 'Extension VK_KHR_swapchain (revision 67) missing'"},
        RejectCase{"ExtensionQueryFails", [](FakeDevice& d) { d.ext_result = VK_ERROR_OUT_OF_HOST_MEMORY; },
                   "VK_ERROR_OUT_OF_HOST_MEMORY"},
        RejectCase{"NoColorAttachments", [](FakeDevice& d) { d.props.limits.maxColorAttachments = 0; },
                   "Device not suitable: 'Not enough color attachments available'"},
        RejectCase{"NoFramebufferLayers", [](FakeDevice& d) { d.props.limits.maxFramebufferLayers = 0; },
                   "Device not suitable: 'Not enough framebuffer layers'"},
        RejectCase{"VertexFormatInBuffers",
                   [](FakeDevice& d) {
                     // The message names the format and the missing feature without their VK_
                     // prefixes, then lists what the device does offer, or "(empty)".
                     d.format_override_for = VK_FORMAT_R32G32B32_SFLOAT;
                     d.format_override = VkFormatProperties{0, 0, VK_FORMAT_FEATURE_UNIFORM_TEXEL_BUFFER_BIT};
                   },
                   "Device not suitable: 'Device does not support format R32G32B32_SFLOAT in buffers for "
                   "VERTEX_BUFFER (supports UNIFORM_TEXEL_BUFFER)'"},
        RejectCase{"Bc7InOptimalTiling",
                   [](FakeDevice& d) {
                     d.format_override_for = VK_FORMAT_BC7_UNORM_BLOCK;
                     d.format_override = VkFormatProperties{0, 0, 0};
                   },
                   "Device not suitable: 'Device does not support format BC7_UNORM_BLOCK in optimal tiling for "
                   "SAMPLED_IMAGE (supports (empty))'"},
        // Two failures at once: the earlier test in the order decides.
        RejectCase{"FeatureBeforeMemory",
                   [](FakeDevice& d) {
                     d.feats.largePoints = VK_FALSE;
                     d.memory.memoryHeapCount = 0;
                   },
                   "Device not suitable: 'Device is missing a required feature'"},
        RejectCase{"QueuesBeforeExtensions",
                   [](FakeDevice& d) {
                     // One queue fails the queue check, which runs before extensions, so the
                     // missing swapchain extension is never reported.
                     d.families[0].queue_count = 1;
                     d.exts.clear();
                   },
                   "Device not suitable: 'Not enough queues for two graphics queues'"},
        RejectCase{"LimitsBeforeFormats",
                   [](FakeDevice& d) {
                     d.props.limits.maxColorAttachments = 0;
                     d.all_formats = {};
                   },
                   "Device not suitable: 'Not enough color attachments available'"}),
    [](const ::testing::TestParamInfo<RejectCase>& i) { return std::string(i.param.name); });

TEST(DeviceCheck, QueriesInTheOrderOfTheTests) {
  FakeDevice d("fake");
  ASSERT_TRUE(check(d).ok());
  // check_device queries in the same order as its checks: properties, features, memory, queues,
  // extensions, then one format query per checked format, which is twelve for a passing device.
  std::vector<std::string> expected = {"properties", "features", "memory", "queues", "extensions"};
  for (int i = 0; i < 12; ++i) expected.push_back("format");
  EXPECT_EQ(d.queries, expected);
}

TEST(DeviceCheck, MemoryThresholdIsInclusiveAndSixtyFourBit) {
  FakeDevice d("fake");
  d.memory.memoryHeapCount = 2;
  // Two device-local heaps of 4608000 sum to exactly 9216000, which passes because the limit is
  // inclusive; 9216001 fails. Next, heap 0 of 6 × 2^32 bytes must beat a 5 × 2^32 requirement,
  // which holds only if the sum is kept in 64 bits.
  d.memory.memoryHeaps[0] = {4608000, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
  d.memory.memoryHeaps[1] = {4608000, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
  EXPECT_TRUE(check(d).ok());
  EXPECT_FALSE(check(d, 9216001).ok());
  d.memory.memoryHeaps[0].size = 6ull << 32;
  EXPECT_TRUE(check(d, 5ull << 32).ok());
}

TEST(DeviceCheck, PassingDeviceGivesTheChoiceRecord) {
  FakeDevice d("fake", 7);
  auto r = check(d);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->physical_device, reinterpret_cast<VkPhysicalDevice>(uintptr_t{7}));
  EXPECT_EQ(r->extensions, std::vector<std::string>{"VK_KHR_swapchain"});
  // Every role lands on family 0 and uses both of its queues: one pair takes queue 0 and two share
  // queue 1.
  EXPECT_EQ(r->families, (QueueFamilies{{0, 0}, {0, 1}, {0, 1}}));
  EXPECT_STREQ(r->properties.deviceName, "fake");
}

// A rejected device is logged with its reason at Info level and the search goes on; the chosen
// device is announced afterwards.
TEST(DeviceChoice, FirstRejectedIsLoggedAndTheSecondChosen) {
  testing::LogCapture capture;
  FakeDevice bad("bad", 1), good("good", 2);
  bad.families[0].queue_count = 1;
  auto r = choose_physical_device(Config{}, {&bad, &good});
  ASSERT_TRUE(r.ok());
  EXPECT_STREQ(r->properties.deviceName, "good");
  auto messages = capture.messages(kTarget);
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages[0], "Device not suitable: 'Not enough queues for two graphics queues'");
  EXPECT_EQ(messages[1], "Using Graphics device: good");
  for (const auto& rec : capture.records()) EXPECT_EQ(rec.level, ostrel::log::Level::Info);
}

TEST(DeviceChoice, FirstPassingIsTakenAndTheOthersStillTested) {
  testing::LogCapture capture;
  FakeDevice a("a", 1), b("b", 2), c("c", 3);
  c.feats.largePoints = VK_FALSE;
  // The search does not stop at a: b is still queried and c's rejection is logged, yet the first
  // passing device wins. The rejection comes before the choice message, so every device is tested
  // before the report.
  auto r = choose_physical_device(Config{}, {&a, &b, &c});
  ASSERT_TRUE(r.ok());
  EXPECT_STREQ(r->properties.deviceName, "a");
  EXPECT_FALSE(b.queries.empty());
  auto messages = capture.messages(kTarget);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages[0], "Device not suitable: 'Device is missing a required feature'");
  EXPECT_EQ(messages[1], "Using Graphics device: a");
}

TEST(DeviceChoice, NoneLeftIsNoSuitableDevice) {
  testing::LogCapture capture;
  FakeDevice a("a");
  a.memory.memoryHeaps[0].size = 8388608;
  // With no passing device the error kind is NoSuitableDevice, and only the rejection is logged;
  // an empty device list fails too.
  auto r = choose_physical_device(Config{}, {&a});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind().tag(), RenderErrorKind::Tag::NoSuitableDevice);
  EXPECT_EQ(capture.messages(kTarget), std::vector<std::string>{"Device not suitable: 'Not enough memory'"});
  EXPECT_FALSE(choose_physical_device(Config{}, std::vector<const DeviceQueries*>{}).ok());
}

TEST(DeviceReport, LinesInOrder) {
  PhysicalDeviceChoice c;
  // Heap sizes print in whole MB, rounded down: 8589934592 shows as 8192, and 268435455, one byte
  // short of 256 MiB, shows as 255. A heap without the device-local flag reads "Shared with Host".
  // Each queue pair prints in stored order as a[b]. Each memory type lists its property flags with
  // a trailing space, and 0x1f sets all five names in the last line.
  std::strcpy(c.properties.deviceName, "llvmpipe");
  c.families = {{2, 0}, {0, 1}, {1, 0}};
  c.memory_properties.memoryHeapCount = 2;
  c.memory_properties.memoryHeaps[0] = {8589934592ull, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
  c.memory_properties.memoryHeaps[1] = {268435455ull, 0};
  c.memory_properties.memoryTypeCount = 4;
  c.memory_properties.memoryTypes[0] = {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0};
  c.memory_properties.memoryTypes[1] = {0, 0};
  c.memory_properties.memoryTypes[2] = {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, 1};
  c.memory_properties.memoryTypes[3] = {0x1f, 1};
  EXPECT_EQ(report_lines(c), (std::vector<std::string>{
                                 "Using Graphics device: llvmpipe",
                                 "Graphics Queues: Graphics(0[1]), Present(1[0]), Transfer(2[0])",
                                 "Heap type 0 = 8192MB - Device Local",
                                 "Heap type 1 = 255MB - Shared with Host",
                                 "Memory type 0 on heap 0 - DeviceLocal ",
                                 "Memory type 1 on heap 0 - ",
                                 "Memory type 2 on heap 1 - HostVisible HostCoherent ",
                                 "Memory type 3 on heap 1 - DeviceLocal HostVisible HostCoherent HostCached "
                                 "LazilyAllocated ",
                             }));
}

}  // namespace
}  // namespace ostrel_render::physical
