/*
 * Gives each client error kind three text forms and lets a client error wrap another as its cause.
 * ClientErrorKind is a tagged value: each form switches on the tag and forwards to the wrapped
 * error, with fixed texts for a few kinds. with_context moves an error into a new error's chain,
 * and cause walks that chain and any inner cause. The report helpers turn an error, its causes and
 * its backtrace into lines, which are either joined into one string or written to a file
 * descriptor.
 */
#include "ostrel/client/error.hpp"

#include <cerrno>

#include "ostrel/base/fatal.hpp"
#include "ostrel/base/fdio.hpp"
#include "ostrel/base/text.hpp"

namespace ostrel_client {

using ostrel_render::vk_result_name;

// Each tag forwards to the wrapped error's own description. SetLogger has a fixed text, Vulkan
// gives the result code's name, and General gives a label without its text.
std::string ClientErrorKind::description() const {
  switch (tag_) {
    case Tag::Msg: return *text();
    case Tag::Net: return net_kind()->description();
    case Tag::Mesh: return mesh_kind()->description();
    case Tag::DdsTexture: return dds_kind()->description();
    case Tag::Render: return render_kind()->description();
    case Tag::Fmt: return std::get<ostrel::FmtError>(data_).description();
    case Tag::Io: return io_error()->description();
    case Tag::Addr: return std::get<ostrel::AddrParseError>(data_).description();
    case Tag::TomlParse: return toml_error()->description();
    case Tag::SetLogger: return SetLoggerError::kText;
    case Tag::WindowCreation: return std::get<ostrel_render::WindowCreationError>(data_).description();
    case Tag::Vulkan: return vk_result_name(std::get<VkResult>(data_));
    case Tag::VulkanEarly: return std::get<ostrel_render::VulkanEarlyError>(data_).description();
    case Tag::VulkanSurface: return std::get<ostrel_render::SurfaceError>(data_).description();
    case Tag::Serialization: return serialization_error()->description();
    case Tag::General: return "General Error";
  }
  // This is reached only with a tag outside the listed cases, and it yields an empty string.
  return {};
}

std::string ClientErrorKind::display() const {
  switch (tag_) {
    case Tag::Msg: return *text();
    case Tag::Net: return net_kind()->display();
    case Tag::Mesh: return mesh_kind()->display();
    case Tag::DdsTexture: return dds_kind()->display();
    case Tag::Render: return render_kind()->display();
    case Tag::Fmt: return std::get<ostrel::FmtError>(data_).display();
    case Tag::Io: return io_error()->display();
    case Tag::Addr: return std::get<ostrel::AddrParseError>(data_).display();
    case Tag::TomlParse: return toml_error()->display();
    case Tag::SetLogger: return SetLoggerError::kText;
    case Tag::WindowCreation: return std::get<ostrel_render::WindowCreationError>(data_).display();
    case Tag::Vulkan: return vk_result_name(std::get<VkResult>(data_));
    case Tag::VulkanEarly: return std::get<ostrel_render::VulkanEarlyError>(data_).display();
    case Tag::VulkanSurface: return std::get<ostrel_render::SurfaceError>(data_).display();
    case Tag::Serialization: return serialization_error()->display();
    // Unlike description, this includes the general text in quotes: text x gives "General Error:
    // 'x'".
    case Tag::General: return "General Error: '" + *text() + "'";
  }
  return {};
}

std::string ClientErrorKind::debug() const {
  // Builds the kind's debug form around the inner text: wrap("Io", "X") gives "Io(X)".
  auto wrap = [](const char* name, const std::string& inner) { return std::string(name) + "(" + inner + ")"; };
  switch (tag_) {
    case Tag::Msg: return wrap("Msg", ostrel::debug_quote(*text()));
    case Tag::Net: return wrap("Net", net_kind()->debug());
    case Tag::Mesh: return wrap("Mesh", mesh_kind()->debug());
    case Tag::DdsTexture: return wrap("DdsTexture", dds_kind()->debug());
    case Tag::Render: return wrap("Render", render_kind()->debug());
    case Tag::Fmt: return wrap("Fmt", std::get<ostrel::FmtError>(data_).debug());
    case Tag::Io: return wrap("Io", io_error()->debug());
    case Tag::Addr: return wrap("Addr", std::get<ostrel::AddrParseError>(data_).debug());
    case Tag::TomlParse: return wrap("TomlParse", toml_error()->debug());
    case Tag::SetLogger: return "SetLogger(SetLoggerError(()))";
    case Tag::WindowCreation: return wrap("WindowCreation", std::get<ostrel_render::WindowCreationError>(data_).debug());
    case Tag::Vulkan: return wrap("Vulkan", vk_result_name(std::get<VkResult>(data_)));
    case Tag::VulkanEarly: return wrap("VulkanEarly", std::get<ostrel_render::VulkanEarlyError>(data_).debug());
    case Tag::VulkanSurface: return wrap("VulkanSurface", std::get<ostrel_render::SurfaceError>(data_).debug());
    case Tag::Serialization: return wrap("Serialization", serialization_error()->debug());
    case Tag::General: return wrap("General", ostrel::debug_quote(*text()));
  }
  return {};
}

// This is called on an rvalue. The current error is moved into the new chain as its next error, so
// the caller's object is left moved-from. The returned error is a Msg kind holding `text`.
ClientError ClientError::with_context(std::string text) && {
  ostrel::BacktracePtr bt;
  // The program's own error types already captured where the fault arose.
  bool own = type() != ostrel::ErrorType::Foreign;
  // An error of the program's own type reuses the backtrace it already holds. A foreign error, or
  // one without a backtrace, gets a fresh capture here.
  if (own && chain_.backtrace) {
    bt = chain_.backtrace;
  } else {
    bt = ostrel::Backtrace::capture_if_enabled();
  }
  ostrel::ErrorChain chain{std::make_unique<ClientError>(std::move(*this)), std::move(bt)};
  return ClientError(ClientErrorKind::msg(std::move(text)), std::move(chain));
}

// An error chained by with_context comes first. Otherwise Io and Serialization kinds forward to
// their inner cause, and any other kind ends the chain.
const ostrel::ProgramError* ClientError::cause() const {
  if (chain_.next_error) return chain_.next_error.get();
  if (kind_.tag() == ClientErrorKind::Tag::Io) return kind_.io_error()->cause();
  if (kind_.tag() == ClientErrorKind::Tag::Serialization) return kind_.serialization_error()->cause();
  return nullptr;
}

namespace {

// The report as its separate writes, in order.
template <class F>
void for_each_report_line(const ostrel::ProgramError& error, F&& line) {
  // An error with one cause yields "error: A\ncaused by: B\n", followed by an optional backtrace
  // line.
  line("error: " + error.display() + "\n");
  for (const ostrel::ProgramError* c = error.cause(); c != nullptr; c = c->cause()) {
    line("caused by: " + c->display() + "\n");
  }
  // Only the top error's backtrace is printed, not those of its causes.
  if (ostrel::BacktracePtr bt = error.backtrace()) line("backtrace: " + bt->debug_text() + "\n");
}

}  // namespace

// Builds the same lines as report_error_to, joined into one string.
std::string error_report_text(const ostrel::ProgramError& error) {
  std::string out;
  for_each_report_line(error, [&](const std::string& s) { out += s; });
  return out;
}

// Each line is a separate write, so a failure can leave the earlier lines already written.
void report_error_to(int fd, const ostrel::ProgramError& error) {
  for_each_report_line(error, [&](const std::string& s) {
    auto failure = ostrel::write_all(fd, s);
    // An empty result means the whole line was written.
    if (!failure) return;
    // A closed standard error has nowhere to put the report: drop it.
    if (failure->is_os() && failure->os_code() == EBADF) return;
    // Any other write failure ends the program.
    ostrel::fatal("Error writing to stderr");
  });
}

// File descriptor 2 is standard error.
void report_error(const ostrel::ProgramError& error) { report_error_to(2, error); }

}  // namespace ostrel_client
