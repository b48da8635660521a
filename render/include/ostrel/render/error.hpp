// The render library's error, and the foreign errors it carries: the DDS
// reader's error, window creation, the Vulkan loader and instance stage, and
// the window-surface glue.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "ostrel/base/error.hpp"
#include "ostrel/mesh/error.hpp"
#include "ostrel/render/vk.hpp"

namespace ostrel_render {

// "VK_ERROR_OUT_OF_DATE_KHR", "VK_SUCCESS", ...; "VK_RESULT(<n>)" for a code
// this table does not know.
std::string vk_result_name(VkResult result);

// The window library's failure to create a window.
class WindowCreationError final : public ostrel::ProgramError {
 public:
  // The message is kept unchanged and returned as it is by both description() and display(). The
  // error has no cause.
  explicit WindowCreationError(std::string message) : message_(std::move(message)) {}
  std::string description() const override { return message_; }
  const ostrel::ProgramError* cause() const override { return nullptr; }
  std::string display() const override { return message_; }
  std::string debug() const override;

 private:
  std::string message_;
};

// Loading the Vulkan loader library, or creating the instance, failed.
class VulkanEarlyError final : public ostrel::ProgramError {
 public:
  // VK_SUCCESS marks a loading failure. is_loading() tells the two cases apart only by result_ ==
  // VK_SUCCESS, so an instance failure must carry a failing result, or it would read as a loading
  // failure.
  static VulkanEarlyError loading(std::string detail) { return VulkanEarlyError(std::move(detail), VK_SUCCESS); }
  static VulkanEarlyError instance(VkResult result) { return VulkanEarlyError({}, result); }

  // True for errors made by loading(), whose detail_ holds the loader's text. Errors from
  // instance() leave detail_ empty and keep the failing VkResult in result_.
  bool is_loading() const { return result_ == VK_SUCCESS; }
  VkResult result() const { return result_; }

  std::string description() const override;
  const ostrel::ProgramError* cause() const override { return nullptr; }
  std::string display() const override;
  std::string debug() const override;

 private:
  VulkanEarlyError(std::string detail, VkResult result) : detail_(std::move(detail)), result_(result) {}
  std::string detail_;
  VkResult result_;
};

// The window-surface glue: the window's system has no Vulkan surface
// ("Unsupported"), or a Vulkan call of the glue failed.
class SurfaceError final : public ostrel::ProgramError {
 public:
  // Like VulkanEarlyError, VK_SUCCESS stands for "no Vulkan call failed": is_unsupported() checks
  // only that value. vulkan() therefore needs a failing result to be told apart from
  // unsupported().
  static SurfaceError unsupported() { return SurfaceError(VK_SUCCESS); }
  static SurfaceError vulkan(VkResult result) { return SurfaceError(result); }

  bool is_unsupported() const { return result_ == VK_SUCCESS; }
  VkResult result() const { return result_; }

  std::string description() const override;
  const ostrel::ProgramError* cause() const override { return nullptr; }
  std::string display() const override;
  std::string debug() const override;

 private:
  explicit SurfaceError(VkResult r) : result_(r) {}
  VkResult result_;
};

// The DDS texture reader's error kinds.
class DdsErrorKind {
 public:
  // The tag alone says which kind this is. InvalidField and General both store a string, and
  // BadMagicNumber, UnsupportedFormat and ShortFile all store nothing, so the payload cannot tell
  // them apart.
  enum class Tag : uint8_t { Io, BadMagicNumber, InvalidField, UnsupportedFormat, ShortFile, General };

  static DdsErrorKind io(ostrel::IoError e) { return DdsErrorKind(Tag::Io, std::move(e)); }
  static DdsErrorKind bad_magic_number() { return DdsErrorKind(Tag::BadMagicNumber, std::monostate{}); }
  // A header field with a value the reader refuses (its name and value).
  static DdsErrorKind invalid_field(std::string what) { return DdsErrorKind(Tag::InvalidField, std::move(what)); }
  static DdsErrorKind unsupported_format() { return DdsErrorKind(Tag::UnsupportedFormat, std::monostate{}); }
  // The data ends before what the header promises.
  static DdsErrorKind short_file() { return DdsErrorKind(Tag::ShortFile, std::monostate{}); }
  static DdsErrorKind general(std::string text) { return DdsErrorKind(Tag::General, std::move(text)); }

  Tag tag() const { return tag_; }
  // Non-null only for InvalidField and General, the two kinds whose data_ holds a string; null for
  // every other tag.
  const std::string* text() const { return std::get_if<std::string>(&data_); }
  // Non-null only for kinds made by io(), which is the only factory that stores an IoError.
  const ostrel::IoError* io_error() const { return std::get_if<ostrel::IoError>(&data_); }

  std::string description() const;
  std::string display() const;
  std::string debug() const;

 private:
  using Data = std::variant<std::monostate, std::string, ostrel::IoError>;
  // Private, so only the factories above pair a tag with its payload. This keeps text() and
  // io_error() consistent with tag().
  DdsErrorKind(Tag t, Data d) : tag_(t), data_(std::move(d)) {}
  Tag tag_;
  Data data_;
};

// A DdsErrorKind wrapped by the shared ChainedError machinery under ErrorType::Dds. The
// constructors are inherited, and from_kind builds one from a bare kind.
class DdsError : public ostrel::ChainedError<DdsErrorKind, ostrel::ErrorType::Dds> {
 public:
  using ChainedError::ChainedError;
  static DdsError from_kind(DdsErrorKind kind) { return DdsError(std::move(kind)); }
  // Not explicit, so an IoError converts to a DdsError of kind Io wherever a DdsError is expected.
  DdsError(ostrel::IoError e) : DdsError(DdsErrorKind::io(std::move(e))) {}
};

// Like DdsErrorKind, it is a tag plus a variant payload, and several tags share one alternative.
// Msg, General, MissingExtensions and DeviceNotSuitable all hold a string, and most device and
// format kinds hold monostate, so callers must branch on tag().
class RenderErrorKind {
 public:
  enum class Tag : uint8_t {
    Msg,
    Mesh,
    DdsTexture,
    Fmt,
    Io,
    Addr,
    WindowCreation,
    Vulkan,
    VulkanEarly,
    VulkanSurface,
    General,
    MissingExtensions,
    NoSuitableDevice,
    DeviceNotSuitable,
    OutOfGraphicsMemory,
    MemoryNotHostWritable,
    NoSuitableSurfaceFormat,
    WrongVertexType,
    UnsupportedFormat,
    SwapchainTimeout,
  };

  static RenderErrorKind msg(std::string text) { return RenderErrorKind(Tag::Msg, std::move(text)); }
  static RenderErrorKind mesh(ostrel_mesh::MeshErrorKind k) { return RenderErrorKind(Tag::Mesh, std::move(k)); }
  // The DdsError is moved into a freshly made shared pointer. dds_error() later reads it back
  // through get().
  static RenderErrorKind dds_texture(DdsError e) {
    return RenderErrorKind(Tag::DdsTexture, std::make_shared<DdsError>(std::move(e)));
  }
  static RenderErrorKind fmt(ostrel::FmtError e) { return RenderErrorKind(Tag::Fmt, e); }
  static RenderErrorKind io(ostrel::IoError e) { return RenderErrorKind(Tag::Io, std::move(e)); }
  static RenderErrorKind addr(ostrel::AddrParseError e) { return RenderErrorKind(Tag::Addr, std::move(e)); }
  static RenderErrorKind window_creation(WindowCreationError e) {
    return RenderErrorKind(Tag::WindowCreation, std::move(e));
  }
  // Only this factory stores a bare VkResult alternative, which is why vk_result() finds one only
  // for Vulkan.
  static RenderErrorKind vulkan(VkResult r) { return RenderErrorKind(Tag::Vulkan, r); }
  static RenderErrorKind vulkan_early(VulkanEarlyError e) { return RenderErrorKind(Tag::VulkanEarly, std::move(e)); }
  static RenderErrorKind vulkan_surface(SurfaceError e) { return RenderErrorKind(Tag::VulkanSurface, e); }
  static RenderErrorKind general(std::string text) { return RenderErrorKind(Tag::General, std::move(text)); }
  static RenderErrorKind missing_extensions(std::string list) {
    return RenderErrorKind(Tag::MissingExtensions, std::move(list));
  }
  static RenderErrorKind no_suitable_device() { return RenderErrorKind(Tag::NoSuitableDevice, std::monostate{}); }
  static RenderErrorKind device_not_suitable(std::string reason) {
    return RenderErrorKind(Tag::DeviceNotSuitable, std::move(reason));
  }
  static RenderErrorKind out_of_graphics_memory() { return RenderErrorKind(Tag::OutOfGraphicsMemory, std::monostate{}); }
  static RenderErrorKind memory_not_host_writable() {
    return RenderErrorKind(Tag::MemoryNotHostWritable, std::monostate{});
  }
  static RenderErrorKind no_suitable_surface_format() {
    return RenderErrorKind(Tag::NoSuitableSurfaceFormat, std::monostate{});
  }
  static RenderErrorKind wrong_vertex_type() { return RenderErrorKind(Tag::WrongVertexType, std::monostate{}); }
  static RenderErrorKind unsupported_format() { return RenderErrorKind(Tag::UnsupportedFormat, std::monostate{}); }
  static RenderErrorKind swapchain_timeout() { return RenderErrorKind(Tag::SwapchainTimeout, std::monostate{}); }

  Tag tag() const { return tag_; }
  // The carried text of Msg, General, MissingExtensions and DeviceNotSuitable.
  const std::string* text() const { return std::get_if<std::string>(&data_); }
  // The carried VkResult of Vulkan.
  VkResult vk_result() const {
    // Every other kind yields VK_SUCCESS, including VulkanEarly and VulkanSurface, which keep
    // their VkResult inside their own error objects; reach those through vulkan_early_error() or
    // surface_error().
    const VkResult* r = std::get_if<VkResult>(&data_);
    return r != nullptr ? *r : VK_SUCCESS;
  }
  const ostrel_mesh::MeshErrorKind* mesh_kind() const { return std::get_if<ostrel_mesh::MeshErrorKind>(&data_); }
  const DdsError* dds_error() const {
    // Null when the kind is not DdsTexture. Otherwise the pointer stays owned by this kind and is
    // valid only while it lives.
    const auto* p = std::get_if<std::shared_ptr<DdsError>>(&data_);
    return p != nullptr ? p->get() : nullptr;
  }
  const ostrel::IoError* io_error() const { return std::get_if<ostrel::IoError>(&data_); }
  const VulkanEarlyError* vulkan_early_error() const { return std::get_if<VulkanEarlyError>(&data_); }
  const SurfaceError* surface_error() const { return std::get_if<SurfaceError>(&data_); }
  const WindowCreationError* window_creation_error() const { return std::get_if<WindowCreationError>(&data_); }

  std::string description() const;
  std::string display() const;
  std::string debug() const;

 private:
  // The DDS error is held by a shared pointer only so that the kind stays
  // copyable; it is never shared between two errors.
  using Data = std::variant<std::monostate, std::string, ostrel_mesh::MeshErrorKind, std::shared_ptr<DdsError>,
                            ostrel::FmtError, ostrel::IoError, ostrel::AddrParseError, WindowCreationError, VkResult,
                            VulkanEarlyError, SurfaceError>;
  // Private, so every RenderErrorKind comes from a factory and its tag always matches the
  // alternative that was stored.
  RenderErrorKind(Tag t, Data d) : tag_(t), data_(std::move(d)) {}
  Tag tag_;
  Data data_;
};

// The render library's error: a RenderErrorKind carried by ChainedError under ErrorType::Render.
// Foreign errors reach it through the converting constructors below.
class RenderError : public ostrel::ChainedError<RenderErrorKind, ostrel::ErrorType::Render> {
 public:
  using ChainedError::ChainedError;
  static RenderError from_kind(RenderErrorKind kind) { return RenderError(std::move(kind)); }
  // Shorthand for from_kind(RenderErrorKind::vulkan(r)); vk_check uses it for every failing call.
  static RenderError vulkan(VkResult r) { return RenderError(RenderErrorKind::vulkan(r)); }

  // A mesh error keeps its cause and backtrace; no new capture.
  RenderError(ostrel_mesh::MeshError e)
      : RenderError(RenderErrorKind::mesh(std::move(e.kind())), std::move(e.chain())) {}
  // None of these converting constructors is explicit, so a DDS, I/O, format, address, window,
  // early-Vulkan or surface error becomes a RenderError of the matching kind wherever one is
  // expected.
  RenderError(DdsError e) : RenderError(RenderErrorKind::dds_texture(std::move(e))) {}
  RenderError(ostrel::IoError e) : RenderError(RenderErrorKind::io(std::move(e))) {}
  RenderError(ostrel::FmtError e) : RenderError(RenderErrorKind::fmt(e)) {}
  RenderError(ostrel::AddrParseError e) : RenderError(RenderErrorKind::addr(std::move(e))) {}
  RenderError(WindowCreationError e) : RenderError(RenderErrorKind::window_creation(std::move(e))) {}
  RenderError(VulkanEarlyError e) : RenderError(RenderErrorKind::vulkan_early(std::move(e))) {}
  // SurfaceError holds only a VkResult, so it is passed by value without a move.
  RenderError(SurfaceError e) : RenderError(RenderErrorKind::vulkan_surface(e)) {}
};

// The result type of nearly every fallible render call; failures carry a RenderError.
template <class T>
using RenderResult = ostrel::Result<T, RenderError>;

// Turns a failing VkResult into a RenderError of kind Vulkan.
inline RenderResult<void> vk_check(VkResult r) {
  // Only VK_SUCCESS passes. Any other code, including positive status codes such as VK_INCOMPLETE
  // or VK_SUBOPTIMAL_KHR, comes back as an error of kind Vulkan carrying that code, so a caller
  // that accepts such codes must test the VkResult itself.
  if (r == VK_SUCCESS) return {};
  return ostrel::Err{RenderError::vulkan(r)};
}

}  // namespace ostrel_render
