/*
 * Turns Vulkan result codes and the renderer's error kinds into text in three forms. description
 * gives a short fixed message, display adds the stored detail (a message, a nested error or a
 * result name), and debug gives a constructor-like form with strings quoted for logs. The tagged
 * kinds switch on tag_ and forward nested errors such as I/O, mesh, DDS or format errors to that
 * error's method of the same form, so the output nests, for instance "Io(...)" inside
 * "DdsTexture(...)". vk_result_name is the shared way every one of these names a VkResult.
 */
#include "ostrel/render/error.hpp"

#include "ostrel/base/text.hpp"

namespace ostrel_render {

// Each listed code becomes a case that returns its own spelling, so VK_TIMEOUT yields
// "VK_TIMEOUT". Any code not listed falls to default, which prints "VK_RESULT(" followed by the
// decimal value and ")".
std::string vk_result_name(VkResult result) {
  switch (result) {
// The macro is defined inside the switch and removed right after the list, so it does not leak
// into the rest of the file.
#define OSTREL_VK_NAME(x) \
  case x: return #x;
    OSTREL_VK_NAME(VK_SUCCESS)
    OSTREL_VK_NAME(VK_NOT_READY)
    OSTREL_VK_NAME(VK_TIMEOUT)
    OSTREL_VK_NAME(VK_EVENT_SET)
    OSTREL_VK_NAME(VK_EVENT_RESET)
    OSTREL_VK_NAME(VK_INCOMPLETE)
    OSTREL_VK_NAME(VK_ERROR_OUT_OF_HOST_MEMORY)
    OSTREL_VK_NAME(VK_ERROR_OUT_OF_DEVICE_MEMORY)
    OSTREL_VK_NAME(VK_ERROR_INITIALIZATION_FAILED)
    OSTREL_VK_NAME(VK_ERROR_DEVICE_LOST)
    OSTREL_VK_NAME(VK_ERROR_MEMORY_MAP_FAILED)
    OSTREL_VK_NAME(VK_ERROR_LAYER_NOT_PRESENT)
    OSTREL_VK_NAME(VK_ERROR_EXTENSION_NOT_PRESENT)
    OSTREL_VK_NAME(VK_ERROR_FEATURE_NOT_PRESENT)
    OSTREL_VK_NAME(VK_ERROR_INCOMPATIBLE_DRIVER)
    OSTREL_VK_NAME(VK_ERROR_TOO_MANY_OBJECTS)
    OSTREL_VK_NAME(VK_ERROR_FORMAT_NOT_SUPPORTED)
    OSTREL_VK_NAME(VK_ERROR_FRAGMENTED_POOL)
    OSTREL_VK_NAME(VK_ERROR_UNKNOWN)
    OSTREL_VK_NAME(VK_ERROR_OUT_OF_POOL_MEMORY)
    OSTREL_VK_NAME(VK_ERROR_INVALID_EXTERNAL_HANDLE)
    OSTREL_VK_NAME(VK_ERROR_FRAGMENTATION)
    OSTREL_VK_NAME(VK_ERROR_INVALID_OPAQUE_CAPTURE_ADDRESS)
    OSTREL_VK_NAME(VK_ERROR_SURFACE_LOST_KHR)
    OSTREL_VK_NAME(VK_ERROR_NATIVE_WINDOW_IN_USE_KHR)
    OSTREL_VK_NAME(VK_SUBOPTIMAL_KHR)
    OSTREL_VK_NAME(VK_ERROR_OUT_OF_DATE_KHR)
    OSTREL_VK_NAME(VK_ERROR_INCOMPATIBLE_DISPLAY_KHR)
    OSTREL_VK_NAME(VK_ERROR_VALIDATION_FAILED_EXT)
    OSTREL_VK_NAME(VK_ERROR_INVALID_SHADER_NV)
#undef OSTREL_VK_NAME
    default: return "VK_RESULT(" + std::to_string(static_cast<int>(result)) + ")";
  }
}

// The message is quoted so that empty or multi-line text stays recognisable in debug output.
std::string WindowCreationError::debug() const { return "WindowCreationError(" + ostrel::debug_quote(message_) + ")"; }

// Two cases are distinguished by is_loading: a loader failure, which carries the text detail_, and
// an instance creation failure, which carries result_.
std::string VulkanEarlyError::description() const {
  if (is_loading()) return "failed to load the Vulkan loader library";
  return "failed to create the Vulkan instance";
}

// Same split as description, but with the detail text or the VkResult name appended after a colon.
std::string VulkanEarlyError::display() const {
  if (is_loading()) return "failed to load the Vulkan loader library: " + detail_;
  return "failed to create the Vulkan instance: " + vk_result_name(result_);
}

std::string VulkanEarlyError::debug() const {
  if (is_loading()) return "LoadingError(" + ostrel::debug_quote(detail_) + ")";
  return "InstanceError(" + vk_result_name(result_) + ")";
}

// For a Vulkan failure the description is simply the result name, with no surrounding text.
std::string SurfaceError::description() const {
  return is_unsupported() ? "The windowing system is not supported" : vk_result_name(result_);
}

std::string SurfaceError::display() const {
  return is_unsupported() ? "Unsupported" : "VulkanError(" + vk_result_name(result_) + ")";
}

// Debug output matches display here, as "Unsupported" or "VulkanError(...)".
std::string SurfaceError::debug() const { return display(); }

// An Io tag defers to the nested I/O error; every other tag has a fixed phrase, and any text the
// kind carries is left out here.
std::string DdsErrorKind::description() const {
  switch (tag_) {
    case Tag::Io: return io_error()->description();
    case Tag::BadMagicNumber: return "Bad magic number";
    case Tag::InvalidField: return "Invalid field";
    case Tag::UnsupportedFormat: return "Unsupported format";
    case Tag::ShortFile: return "Short file";
    case Tag::General: return "General error";
  }
  // Reached only when tag_ holds a value outside the enum, giving an empty string.
  return {};
}

// Only InvalidField and General append their text, which must be present for those tags because it
// is dereferenced; all other tags reuse description.
std::string DdsErrorKind::display() const {
  switch (tag_) {
    case Tag::Io: return io_error()->display();
    case Tag::InvalidField: return "Invalid field: " + *text();
    case Tag::General: return "General error: " + *text();
    default: return description();
  }
}

std::string DdsErrorKind::debug() const {
  switch (tag_) {
    case Tag::Io: return "Io(" + io_error()->debug() + ")";
    case Tag::BadMagicNumber: return "BadMagicNumber";
    case Tag::InvalidField: return "InvalidField(" + ostrel::debug_quote(*text()) + ")";
    case Tag::UnsupportedFormat: return "UnsupportedFormat";
    case Tag::ShortFile: return "ShortFile";
    // String payloads are quoted; tags without a payload print as bare names.
    case Tag::General: return "General(" + ostrel::debug_quote(*text()) + ")";
  }
  return {};
}

// Msg returns its text unchanged. Fmt and Addr read data_ with std::get, which throws
// std::bad_variant_access if data_ holds another alternative.
std::string RenderErrorKind::description() const {
  switch (tag_) {
    case Tag::Msg: return *text();
    case Tag::Mesh: return mesh_kind()->description();
    case Tag::DdsTexture: return dds_error()->description();
    case Tag::Fmt: return std::get<ostrel::FmtError>(data_).description();
    case Tag::Io: return io_error()->description();
    case Tag::Addr: return std::get<ostrel::AddrParseError>(data_).description();
    case Tag::WindowCreation: return window_creation_error()->description();
    case Tag::Vulkan: return vk_result_name(vk_result());
    case Tag::VulkanEarly: return vulkan_early_error()->description();
    case Tag::VulkanSurface: return surface_error()->description();
    // General reports fixed text here, while display also shows the stored message.
    case Tag::General: return "General Error";
    case Tag::MissingExtensions: return "Vulkan Extensions Missing";
    case Tag::NoSuitableDevice: return "No Suitable Graphics Device Found";
    case Tag::DeviceNotSuitable: return "Device not suitable";
    case Tag::OutOfGraphicsMemory: return "Out of graphics memory (or memory type requested does not exist)";
    case Tag::MemoryNotHostWritable: return "Device memory is not host writable";
    case Tag::NoSuitableSurfaceFormat: return "No Suitable Surface Format Found";
    case Tag::WrongVertexType: return "Mesh has wrong vertex type";
    case Tag::UnsupportedFormat: return "Unsupported or indeterminate file format";
    case Tag::SwapchainTimeout: return "Swapchain acquire timed out (perhaps took longer than 4 seconds)";
  }
  return {};
}

// Msg and Vulkan fall to default, so display gives the raw message or the result name, the same as
// description. The three text-carrying tags quote their text in single quotes; MissingExtensions
// with the text X gives "Vulkan Extensions Missing: 'X'".
std::string RenderErrorKind::display() const {
  switch (tag_) {
    case Tag::Mesh: return mesh_kind()->display();
    case Tag::DdsTexture: return dds_error()->display();
    case Tag::Fmt: return std::get<ostrel::FmtError>(data_).display();
    case Tag::Io: return io_error()->display();
    case Tag::Addr: return std::get<ostrel::AddrParseError>(data_).display();
    case Tag::WindowCreation: return window_creation_error()->display();
    case Tag::VulkanEarly: return vulkan_early_error()->display();
    case Tag::VulkanSurface: return surface_error()->display();
    case Tag::General: return "General Error: '" + *text() + "'";
    case Tag::MissingExtensions: return "Vulkan Extensions Missing: '" + *text() + "'";
    case Tag::DeviceNotSuitable: return "Device not suitable: '" + *text() + "'";
    // Every tag without detail to add reuses its description.
    default: return description();
  }
}

// wrap yields "Name(inner)". String payloads go through debug_quote, nested errors through their
// own debug, and tags with no payload return just their name.
std::string RenderErrorKind::debug() const {
  auto wrap = [](const char* name, const std::string& inner) { return std::string(name) + "(" + inner + ")"; };
  switch (tag_) {
    case Tag::Msg: return wrap("Msg", ostrel::debug_quote(*text()));
    case Tag::Mesh: return wrap("Mesh", mesh_kind()->debug());
    case Tag::DdsTexture: return wrap("DdsTexture", dds_error()->debug());
    case Tag::Fmt: return wrap("Fmt", std::get<ostrel::FmtError>(data_).debug());
    case Tag::Io: return wrap("Io", io_error()->debug());
    case Tag::Addr: return wrap("Addr", std::get<ostrel::AddrParseError>(data_).debug());
    case Tag::WindowCreation: return wrap("WindowCreation", window_creation_error()->debug());
    case Tag::Vulkan: return wrap("Vulkan", vk_result_name(vk_result()));
    case Tag::VulkanEarly: return wrap("VulkanEarly", vulkan_early_error()->debug());
    case Tag::VulkanSurface: return wrap("VulkanSurface", surface_error()->debug());
    case Tag::General: return wrap("General", ostrel::debug_quote(*text()));
    case Tag::MissingExtensions: return wrap("MissingExtensions", ostrel::debug_quote(*text()));
    case Tag::NoSuitableDevice: return "NoSuitableDevice";
    case Tag::DeviceNotSuitable: return wrap("DeviceNotSuitable", ostrel::debug_quote(*text()));
    case Tag::OutOfGraphicsMemory: return "OutOfGraphicsMemory";
    case Tag::MemoryNotHostWritable: return "MemoryNotHostWritable";
    case Tag::NoSuitableSurfaceFormat: return "NoSuitableSurfaceFormat";
    case Tag::WrongVertexType: return "WrongVertexType";
    case Tag::UnsupportedFormat: return "UnsupportedFormat";
    case Tag::SwapchainTimeout: return "SwapchainTimeout";
  }
  // Reached only when tag_ holds a value outside the enum.
  return {};
}

}  // namespace ostrel_render
