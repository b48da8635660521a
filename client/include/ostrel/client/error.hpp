// The client's error: every fallible operation of the client returns its
// result or a ClientError. Errors of the other modules become ClientErrors
// keeping their cause and backtrace; context is added by wrapping.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "ostrel/base/codec.hpp"
#include "ostrel/base/error.hpp"
#include "ostrel/base/result.hpp"
#include "ostrel/client/config/toml_error.hpp"
#include "ostrel/mesh/error.hpp"
#include "ostrel/net/error.hpp"
#include "ostrel/render/error.hpp"

namespace ostrel_client {

// The logging facade's refusal to register a second logger.
struct SetLoggerError {
  static constexpr const char* kText = "attempted to set a logger after the logging system was already initialized";
};

class ClientErrorKind {
 public:
  enum class Tag : uint8_t {
    Msg,
    Net,
    Mesh,
    DdsTexture,
    Render,
    Fmt,
    Io,
    Addr,
    TomlParse,
    SetLogger,
    WindowCreation,
    Vulkan,
    VulkanEarly,
    VulkanSurface,
    Serialization,
    General,
  };

  static ClientErrorKind msg(std::string text) { return ClientErrorKind(Tag::Msg, std::move(text)); }
  static ClientErrorKind net(ostrel_net::NetErrorKind k) { return ClientErrorKind(Tag::Net, std::move(k)); }
  static ClientErrorKind mesh(ostrel_mesh::MeshErrorKind k) { return ClientErrorKind(Tag::Mesh, std::move(k)); }
  static ClientErrorKind dds_texture(ostrel_render::DdsErrorKind k) {
    return ClientErrorKind(Tag::DdsTexture, std::move(k));
  }
  static ClientErrorKind render(ostrel_render::RenderErrorKind k) {
    return ClientErrorKind(Tag::Render, std::move(k));
  }
  static ClientErrorKind fmt(ostrel::FmtError e) { return ClientErrorKind(Tag::Fmt, e); }
  static ClientErrorKind io(ostrel::IoError e) { return ClientErrorKind(Tag::Io, std::move(e)); }
  static ClientErrorKind addr(ostrel::AddrParseError e) { return ClientErrorKind(Tag::Addr, std::move(e)); }
  static ClientErrorKind toml_parse(TomlError e) { return ClientErrorKind(Tag::TomlParse, std::move(e)); }
  static ClientErrorKind set_logger() { return ClientErrorKind(Tag::SetLogger, std::monostate{}); }
  static ClientErrorKind window_creation(ostrel_render::WindowCreationError e) {
    return ClientErrorKind(Tag::WindowCreation, std::move(e));
  }
  static ClientErrorKind vulkan(VkResult r) { return ClientErrorKind(Tag::Vulkan, r); }
  static ClientErrorKind vulkan_early(ostrel_render::VulkanEarlyError e) {
    return ClientErrorKind(Tag::VulkanEarly, std::move(e));
  }
  static ClientErrorKind vulkan_surface(ostrel_render::SurfaceError e) {
    return ClientErrorKind(Tag::VulkanSurface, e);
  }
  static ClientErrorKind serialization(ostrel::SerializationError e) {
    return ClientErrorKind(Tag::Serialization, std::make_shared<ostrel::SerializationError>(std::move(e)));
  }
  static ClientErrorKind general(std::string text) { return ClientErrorKind(Tag::General, std::move(text)); }

  Tag tag() const { return tag_; }
  const std::string* text() const { return std::get_if<std::string>(&data_); }
  const ostrel_net::NetErrorKind* net_kind() const { return std::get_if<ostrel_net::NetErrorKind>(&data_); }
  const ostrel_mesh::MeshErrorKind* mesh_kind() const { return std::get_if<ostrel_mesh::MeshErrorKind>(&data_); }
  const ostrel_render::DdsErrorKind* dds_kind() const { return std::get_if<ostrel_render::DdsErrorKind>(&data_); }
  const ostrel_render::RenderErrorKind* render_kind() const {
    return std::get_if<ostrel_render::RenderErrorKind>(&data_);
  }
  const ostrel::IoError* io_error() const { return std::get_if<ostrel::IoError>(&data_); }
  const VkResult* vk_result() const { return std::get_if<VkResult>(&data_); }
  const TomlError* toml_error() const { return std::get_if<TomlError>(&data_); }
  const ostrel::SerializationError* serialization_error() const {
    const auto* p = std::get_if<std::shared_ptr<ostrel::SerializationError>>(&data_);
    return p != nullptr ? p->get() : nullptr;
  }

  std::string description() const;
  std::string display() const;
  std::string debug() const;

 private:
  using Data =
      std::variant<std::monostate, std::string, ostrel_net::NetErrorKind, ostrel_mesh::MeshErrorKind,
                   ostrel_render::DdsErrorKind, ostrel_render::RenderErrorKind, ostrel::FmtError, ostrel::IoError,
                   ostrel::AddrParseError, TomlError, ostrel_render::WindowCreationError, VkResult,
                   ostrel_render::VulkanEarlyError, ostrel_render::SurfaceError,
                   std::shared_ptr<ostrel::SerializationError>>;
  ClientErrorKind(Tag t, Data d) : tag_(t), data_(std::move(d)) {}
  Tag tag_;
  Data data_;
};

class ClientError : public ostrel::ChainedError<ClientErrorKind, ostrel::ErrorType::Client> {
 public:
  using ChainedError::ChainedError;
  static ClientError from_kind(ClientErrorKind kind) { return ClientError(std::move(kind)); }

  // Linked errors: the kind is carried, cause and backtrace taken over.
  ClientError(ostrel_net::Error e) : ClientError(ClientErrorKind::net(std::move(e.kind())), std::move(e.chain())) {}
  ClientError(ostrel_mesh::MeshError e)
      : ClientError(ClientErrorKind::mesh(std::move(e.kind())), std::move(e.chain())) {}
  ClientError(ostrel_render::DdsError e)
      : ClientError(ClientErrorKind::dds_texture(std::move(e.kind())), std::move(e.chain())) {}
  ClientError(ostrel_render::RenderError e)
      : ClientError(ClientErrorKind::render(std::move(e.kind())), std::move(e.chain())) {}

  // Foreign errors: a fresh chain.
  ClientError(ostrel::FmtError e) : ClientError(ClientErrorKind::fmt(e)) {}
  ClientError(ostrel::IoError e) : ClientError(ClientErrorKind::io(std::move(e))) {}
  ClientError(ostrel::AddrParseError e) : ClientError(ClientErrorKind::addr(std::move(e))) {}
  ClientError(TomlError e) : ClientError(ClientErrorKind::toml_parse(std::move(e))) {}
  ClientError(SetLoggerError) : ClientError(ClientErrorKind::set_logger()) {}
  ClientError(ostrel_render::WindowCreationError e) : ClientError(ClientErrorKind::window_creation(std::move(e))) {}
  ClientError(ostrel_render::VulkanEarlyError e) : ClientError(ClientErrorKind::vulkan_early(std::move(e))) {}
  ClientError(ostrel_render::SurfaceError e) : ClientError(ClientErrorKind::vulkan_surface(e)) {}
  ClientError(ostrel::SerializationError e) : ClientError(ClientErrorKind::serialization(std::move(e))) {}
  static ClientError vulkan(VkResult r) { return ClientError(ClientErrorKind::vulkan(r)); }

  // Wraps this error under a Msg with the text; the result shares the
  // wrapped error's backtrace when it has one.
  ClientError with_context(std::string text) &&;

  // next_error when present; otherwise, for Io and Serialization, the
  // wrapped foreign error's own cause.
  const ostrel::ProgramError* cause() const override;
};

template <class T>
using ClientResult = ostrel::Result<T, ClientError>;

// The exact text of an error report: "error: " and the display text, one
// "caused by: " line per cause, then "backtrace: " when the error itself holds
// one.
std::string error_report_text(const ostrel::ProgramError& error);

// Writes the error report to standard error, unbuffered. A closed standard
// error drops the report; any other write failure is a fatal error of this
// thread ("Error writing to stderr").
void report_error(const ostrel::ProgramError& error);
// The same, to another descriptor (tests).
void report_error_to(int fd, const ostrel::ProgramError& error);

}  // namespace ostrel_client
