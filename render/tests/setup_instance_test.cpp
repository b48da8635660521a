// Instance set-up without a device: the missing-extension texts, the
// debug-report flags per log level, and how a report becomes a log record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ostrel/render/setup/instance.hpp"
#include "ostrel/render/testing/log_capture.hpp"

namespace ostrel_render {
namespace {

// Builds an offered extension. The value-initialised struct and the copy limit of size minus one
// keep the name's last byte zero, so an overlong name still ends in a terminator.
VkExtensionProperties offered(const char* name, uint32_t revision) {
  VkExtensionProperties p{};
  std::strncpy(p.extensionName, name, VK_MAX_EXTENSION_NAME_SIZE - 1);
  p.specVersion = revision;
  return p;
}

// Required extensions, each given as a name and a minimum revision.
const std::vector<ExtensionRequirement> kX11 = {{"VK_KHR_surface", 25}, {"VK_KHR_xlib_surface", 6}};
const std::vector<ExtensionRequirement> kWayland = {{"VK_KHR_surface", 25}, {"VK_KHR_wayland_surface", 5}};

TEST(MissingExtensions, RevisionBelowTheRequiredOneIsMissing) {
  // Revision 24 is below the required 25, so only the surface extension is reported; the xlib one
  // is offered at exactly 6 and counts as present.
  EXPECT_EQ(setup::missing_extensions_text({offered("VK_KHR_surface", 24), offered("VK_KHR_xlib_surface", 6)}, kX11),
            "Extension VK_KHR_surface (revision 25)");
}

// An offered extension that nothing requires is ignored, and each missing entry is appended
// straight after the previous one.
TEST(MissingExtensions, BothMissingInAlphabeticalOrderWithoutSeparator) {
  EXPECT_EQ(setup::missing_extensions_text({offered("VK_EXT_debug_report", 10)}, kX11),
            "Extension VK_KHR_surface (revision 25)Extension VK_KHR_xlib_surface (revision 6)");
  // Required order does not matter: the text is sorted by name.
  std::vector<ExtensionRequirement> reversed = {kWayland[1], kWayland[0]};
  EXPECT_EQ(setup::missing_extensions_text({}, reversed),
            "Extension VK_KHR_surface (revision 25)Extension VK_KHR_wayland_surface (revision 5)");
}

// A revision equal to the requirement (25) or above it (6 against 5) satisfies it, and the text is
// empty when nothing is missing.
TEST(MissingExtensions, NothingMissingAtOrAboveTheRevision) {
  EXPECT_EQ(setup::missing_extensions_text({offered("VK_KHR_surface", 25), offered("VK_KHR_wayland_surface", 6)},
                                           kWayland),
            "");
}

TEST(MissingExtensions, DeviceEntriesEndWithMissing) {
  // The optional third argument is appended to each entry; 66 is below 67, so the swapchain
  // extension is reported.
  EXPECT_EQ(setup::missing_extensions_text({offered("VK_KHR_swapchain", 66)}, {{"VK_KHR_swapchain", 67}}, " missing"),
            "Extension VK_KHR_swapchain (revision 67) missing");
}

struct FlagsCase {
  VulkanLogLevel level;
  VkDebugReportFlagsEXT flags;
};

class DebugReportFlags : public ::testing::TestWithParam<FlagsCase> {};

TEST_P(DebugReportFlags, PerLogLevel) { EXPECT_EQ(setup::debug_report_flags(GetParam().level), GetParam().flags); }

// Each level's mask contains every bit of the one before it (0x08, 0x0A, 0x0E, 0x0F, 0x1F), so
// raising the level only adds report kinds and never removes one.
INSTANTIATE_TEST_SUITE_P(Levels, DebugReportFlags,
                         ::testing::Values(FlagsCase{VulkanLogLevel::Error, 0x08u},
                                           FlagsCase{VulkanLogLevel::Warning, 0x0Au},
                                           FlagsCase{VulkanLogLevel::PerformanceWarning, 0x0Eu},
                                           FlagsCase{VulkanLogLevel::Information, 0x0Fu},
                                           FlagsCase{VulkanLogLevel::Debug, 0x1Fu}));

// One report: its flags, whether it is logged, the log level expected for it and the callback's
// return value.
struct ReportCase {
  const char* name;
  VkDebugReportFlagsEXT flags;
  bool logged;
  ostrel::log::Level level;
  bool answer;
};

class DebugReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(DebugReport, BecomesOneRecordAtTheFirstFlagsLevel) {
  const ReportCase& c = GetParam();
  testing::LogCapture capture;
  DebugCallback cb;
  // The layer prefix "Validation" does not appear in the record. Only the message text does, after
  // a line break and a "vk:" prefix.
  bool answer = cb.callback(c.flags, VK_DEBUG_REPORT_OBJECT_TYPE_UNKNOWN_EXT, 0, 0, 0, "Validation", "bad thing");
  EXPECT_EQ(answer, c.answer);
  auto records = capture.records();
  if (!c.logged) {
    EXPECT_TRUE(records.empty());
    return;
  }
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].target, "ostrel_render::renderer::setup");
  EXPECT_EQ(records[0].level, c.level);
  EXPECT_EQ(records[0].message, "\r\n  vk: bad thing");
}

using L = ostrel::log::Level;
// Error or warning flags make the callback return true, and all other flags return false. When
// several flags are set the record takes the most severe one, so error beats warning and
// performance warning beats information. A bit the callback does not map (0x100) logs nothing and
// returns false.
INSTANTIATE_TEST_SUITE_P(
    Flags, DebugReport,
    ::testing::Values(ReportCase{"Error", VK_DEBUG_REPORT_ERROR_BIT_EXT, true, L::Error, true},
                      ReportCase{"Warning", VK_DEBUG_REPORT_WARNING_BIT_EXT, true, L::Warn, true},
                      ReportCase{"Performance", VK_DEBUG_REPORT_PERFORMANCE_WARNING_BIT_EXT, true, L::Warn, false},
                      ReportCase{"PerformanceAndInformation",
                                 VK_DEBUG_REPORT_PERFORMANCE_WARNING_BIT_EXT | VK_DEBUG_REPORT_INFORMATION_BIT_EXT,
                                 true, L::Warn, false},
                      ReportCase{"InformationAndDebug",
                                 VK_DEBUG_REPORT_INFORMATION_BIT_EXT | VK_DEBUG_REPORT_DEBUG_BIT_EXT, true, L::Info,
                                 false},
                      ReportCase{"DebugOnly", VK_DEBUG_REPORT_DEBUG_BIT_EXT, true, L::Debug, false},
                      ReportCase{"ErrorWinsOverWarning",
                                 VK_DEBUG_REPORT_WARNING_BIT_EXT | VK_DEBUG_REPORT_ERROR_BIT_EXT, true, L::Error,
                                 true},
                      ReportCase{"NoKnownFlag", 0x100u, false, L::Error, false}),
    [](const ::testing::TestParamInfo<ReportCase>& i) { return std::string(i.param.name); });

TEST(DebugReport, WithoutMessageNothingIsLogged) {
  testing::LogCapture capture;
  DebugCallback cb;
  // A null message still yields the error answer, true, but writes no record.
  EXPECT_TRUE(cb.callback(VK_DEBUG_REPORT_ERROR_BIT_EXT, VK_DEBUG_REPORT_OBJECT_TYPE_UNKNOWN_EXT, 0, 0, 0, nullptr,
                          nullptr));
  EXPECT_TRUE(capture.records().empty());
  EXPECT_EQ(cb.debug(), "DebugCallback");
}

TEST(DebugReport, EntryPointAnswersThroughTheObject) {
  testing::LogCapture capture;
  DebugCallback cb;
  // The static entry point gets the object through its last, user-data argument and answers as the
  // object would: VK_TRUE for a warning and VK_FALSE for information. Both reports are logged,
  // hence two records.
  EXPECT_EQ(DebugCallback::entry(VK_DEBUG_REPORT_WARNING_BIT_EXT, VK_DEBUG_REPORT_OBJECT_TYPE_UNKNOWN_EXT, 0, 0, 0,
                                 "Validation", "w", &cb),
            VK_TRUE);
  EXPECT_EQ(DebugCallback::entry(VK_DEBUG_REPORT_INFORMATION_BIT_EXT, VK_DEBUG_REPORT_OBJECT_TYPE_UNKNOWN_EXT, 0, 0,
                                 0, "Validation", "i", &cb),
            VK_FALSE);
  EXPECT_EQ(capture.records().size(), 2u);
}

}  // namespace
}  // namespace ostrel_render
