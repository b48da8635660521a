/*
 * Checks the texts of RenderError. A parameterised suite builds an error from each RenderErrorKind
 * with from_kind and compares its display text, description and the kind's debug form with fixed
 * strings. Two plain tests cover a mesh error converted with its cause and backtrace kept, and the
 * vk_check and vk_result_name pair.
 */
#include "ostrel/render/error.hpp"

#include <gtest/gtest.h>

namespace ostrel_render {
namespace {

// The three expected texts can differ. For Io, display appends "(os error 13)" and description
// drops it; for General, display quotes the message and description keeps only the prefix.
struct KindCase {
  const char* name;
  RenderErrorKind kind;
  const char* display;
  const char* description;
  const char* debug;
};

// Found by argument-dependent lookup, so gtest prints a failing case by its name instead of its
// raw bytes.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class RenderErrorTexts : public ::testing::TestWithParam<KindCase> {};

TEST_P(RenderErrorTexts, DisplayDescriptionDebug) {
  const auto& c = GetParam();
  RenderError e = RenderError::from_kind(c.kind);
  EXPECT_EQ(e.display(), c.display);
  EXPECT_EQ(e.description(), c.description);
  EXPECT_EQ(e.kind().debug(), c.debug);
  // from_kind builds an error with no cause; only a converted error such as the mesh one below
  // carries one.
  EXPECT_EQ(e.cause(), nullptr);
}

// The lambda names each instantiation after its name field, so those names must stay unique and
// made of letters, digits or underscores, as gtest requires. The MissingExtensionsEmpty case shows
// that an empty list still gets the surrounding quotes in the display text.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RenderErrorTexts,
    ::testing::Values(
        KindCase{"Msg", RenderErrorKind::msg("m"), "m", "m", "Msg(\"m\")"},
        KindCase{"Mesh", RenderErrorKind::mesh(ostrel_mesh::MeshErrorKind::short_file()), "Short File", "Short File",
                 "Mesh(ShortFile)"},
        KindCase{"DdsTexture", RenderErrorKind::dds_texture(DdsError::from_kind(DdsErrorKind::bad_magic_number())),
                 "Bad magic number", "Bad magic number",
                 "DdsTexture(Error(BadMagicNumber, State { next_error: None, backtrace: None }))"},
        KindCase{"Fmt", RenderErrorKind::fmt(ostrel::FmtError{}), "an error occurred when formatting an argument",
                 "an error occurred when formatting an argument", "Fmt(Error)"},
        KindCase{"Io", RenderErrorKind::io(ostrel::IoError::from_errno(13)), "Permission denied (os error 13)",
                 "Permission denied", "Io(Os { code: 13, message: \"Permission denied\" })"},
        KindCase{"Addr", RenderErrorKind::addr(ostrel::AddrParseError{}), "invalid socket address syntax",
                 "invalid socket address syntax", "Addr(AddrParseError(Socket))"},
        KindCase{"WindowCreation", RenderErrorKind::window_creation(WindowCreationError("no display")), "no display",
                 "no display", "WindowCreation(WindowCreationError(\"no display\"))"},
        KindCase{"Vulkan", RenderErrorKind::vulkan(VK_ERROR_OUT_OF_DATE_KHR), "VK_ERROR_OUT_OF_DATE_KHR",
                 "VK_ERROR_OUT_OF_DATE_KHR", "Vulkan(VK_ERROR_OUT_OF_DATE_KHR)"},
        KindCase{"VulkanEarlyLoading", RenderErrorKind::vulkan_early(VulkanEarlyError::loading("libvulkan.so.1")),
                 "failed to load the Vulkan loader library: libvulkan.so.1",
                 "failed to load the Vulkan loader library", "VulkanEarly(LoadingError(\"libvulkan.so.1\"))"},
        KindCase{"VulkanEarlyInstance",
                 RenderErrorKind::vulkan_early(VulkanEarlyError::instance(VK_ERROR_INCOMPATIBLE_DRIVER)),
                 "failed to create the Vulkan instance: VK_ERROR_INCOMPATIBLE_DRIVER",
                 "failed to create the Vulkan instance", "VulkanEarly(InstanceError(VK_ERROR_INCOMPATIBLE_DRIVER))"},
        KindCase{"SurfaceUnsupported", RenderErrorKind::vulkan_surface(SurfaceError::unsupported()), "Unsupported",
                 "The windowing system is not supported", "VulkanSurface(Unsupported)"},
        KindCase{"SurfaceVulkan", RenderErrorKind::vulkan_surface(SurfaceError::vulkan(VK_ERROR_SURFACE_LOST_KHR)),
                 "VulkanError(VK_ERROR_SURFACE_LOST_KHR)", "VK_ERROR_SURFACE_LOST_KHR",
                 "VulkanSurface(VulkanError(VK_ERROR_SURFACE_LOST_KHR))"},
        KindCase{"General", RenderErrorKind::general("x"), "General Error: 'x'", "General Error", "General(\"x\")"},
        KindCase{"MissingExtensionsEmpty", RenderErrorKind::missing_extensions(""), "Vulkan Extensions Missing: ''",
                 "Vulkan Extensions Missing", "MissingExtensions(\"\")"},
        KindCase{"NoSuitableDevice", RenderErrorKind::no_suitable_device(), "No Suitable Graphics Device Found",
                 "No Suitable Graphics Device Found", "NoSuitableDevice"},
        KindCase{"DeviceNotSuitable", RenderErrorKind::device_not_suitable("Not enough memory"),
                 "Device not suitable: 'Not enough memory'", "Device not suitable",
                 "DeviceNotSuitable(\"Not enough memory\")"},
        KindCase{"OutOfGraphicsMemory", RenderErrorKind::out_of_graphics_memory(),
                 "Out of graphics memory (or memory type requested does not exist)",
                 "Out of graphics memory (or memory type requested does not exist)", "OutOfGraphicsMemory"},
        KindCase{"MemoryNotHostWritable", RenderErrorKind::memory_not_host_writable(),
                 "Device memory is not host writable", "Device memory is not host writable", "MemoryNotHostWritable"},
        KindCase{"NoSuitableSurfaceFormat", RenderErrorKind::no_suitable_surface_format(),
                 "No Suitable Surface Format Found", "No Suitable Surface Format Found", "NoSuitableSurfaceFormat"},
        KindCase{"WrongVertexType", RenderErrorKind::wrong_vertex_type(), "Mesh has wrong vertex type",
                 "Mesh has wrong vertex type", "WrongVertexType"},
        KindCase{"UnsupportedFormat", RenderErrorKind::unsupported_format(), "Unsupported or indeterminate file format",
                 "Unsupported or indeterminate file format", "UnsupportedFormat"},
        KindCase{"SwapchainTimeout", RenderErrorKind::swapchain_timeout(),
                 "Swapchain acquire timed out (perhaps took longer than 4 seconds)",
                 "Swapchain acquire timed out (perhaps took longer than 4 seconds)", "SwapchainTimeout"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RenderError, MeshErrorKeepsItsCauseAndBacktrace) {
  // The backtrace is shared, so the test can check that the very same object comes out at the end.
  auto bt = std::make_shared<const ostrel::Backtrace>(ostrel::Backtrace::capture());
  ostrel::ErrorChain chain{ostrel::box_error(ostrel::IoError::from_errno(5)), bt};
  ostrel_mesh::MeshError m(ostrel_mesh::MeshErrorKind::unknown_vertex_type(), std::move(chain));
  // Converting the MeshError moves its kind and its error chain into the RenderError.
  RenderError r = std::move(m);
  EXPECT_EQ(r.kind().tag(), RenderErrorKind::Tag::Mesh);
  EXPECT_EQ(r.display(), "Unknown or Unsupported Vertex Type");
  ASSERT_NE(r.cause(), nullptr);
  EXPECT_EQ(r.cause()->display(), "Input/output error (os error 5)");
  // EXPECT_EQ on shared_ptr compares the pointers, so this passes only if the original backtrace
  // object was passed through.
  EXPECT_EQ(r.backtrace(), bt);
}

TEST(RenderError, VkCheckPassesSuccessOnly) {
  EXPECT_TRUE(vk_check(VK_SUCCESS).ok());
  // A failing result becomes an error whose description is the result's name.
  auto r = vk_check(VK_ERROR_DEVICE_LOST);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().description(), "VK_ERROR_DEVICE_LOST");
  // A code with no known name falls back to VK_RESULT(n), with the signed number in the
  // parentheses.
  EXPECT_EQ(vk_result_name(static_cast<VkResult>(-123456)), "VK_RESULT(-123456)");
}

}  // namespace
}  // namespace ostrel_render
