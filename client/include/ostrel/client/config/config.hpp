// The client's configuration: the records of the TOML configuration file,
// their defaults, how the file is found and read, and the start-up dump.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ostrel/base/error.hpp"
#include "ostrel/base/result.hpp"
#include "ostrel/base/text_sink.hpp"
#include "ostrel/client/error.hpp"
#include "ostrel/render/config.hpp"

namespace ostrel_client {

// The logger's threshold. Words in the file: "error", "warn", "info",
// "debug", "trace".
enum class CodeLogLevel : uint8_t { Error = 0, Warn = 1, Info = 2, Debug = 3, Trace = 4 };

// How the star field draws its points.
enum class StarPixelation : uint8_t { SinglePixel = 0, SubPixel = 1 };

// None lets the exposure follow the scene's light; Night and Day pin it.
enum class ForceExposure : uint8_t { None = 0, Night = 1, Day = 2 };

// "Error", "Warn", "Info", "Debug", "Trace".
std::string_view display_name(CodeLogLevel level);
std::string_view display_name(StarPixelation pixelation);
std::string_view display_name(ForceExposure exposure);

// An IPv4 or IPv6 address with a port, parsed from its standard text form
// ("a.b.c.d:port" or "[v6]:port"); names are never resolved.
struct SocketAddr {
  enum class Family : uint8_t { V4, V6 };
  Family family = Family::V4;
  // Network byte order; an IPv4 address uses the first four bytes.
  std::array<uint8_t, 16> ip{};
  uint16_t port = 0;

  // The error's text is "invalid IP address syntax".
  static ostrel::Result<SocketAddr, ostrel::AddrParseError> parse(std::string_view text);
  // "a.b.c.d:port", or "[v6]:port" with the address in its shortest form.
  std::string to_string() const;

  bool operator==(const SocketAddr&) const = default;
};

struct WindowConfig {
  bool fullscreen = false;
  uint32_t width = 1280;
  uint32_t height = 720;
  // Index of the fullscreen monitor in the window system's monitor list.
  uint64_t screen_number = 0;

  ostrel::Result<void, ostrel::FmtError> display(ostrel::TextSink& out) const;
  bool operator==(const WindowConfig&) const = default;
};

struct GraphicsConfig {
  ostrel_render::Config renderer;
  StarPixelation star_pixelation = StarPixelation::SubPixel;
  ForceExposure force_exposure = ForceExposure::None;

  ostrel::Result<void, ostrel::FmtError> display(ostrel::TextSink& out) const;
  bool operator==(const GraphicsConfig&) const = default;
};

// The built-in server: its address and the Ed25519 public key it signs with.
inline constexpr std::string_view kDefaultServerSocketAddr = "127.0.0.1:5555";
extern const std::array<uint8_t, 32> kDefaultServerPublicKey;

struct NetworkConfig {
  std::array<uint8_t, 32> server_public_key = kDefaultServerPublicKey;
  SocketAddr server_socket_addr = default_server_socket_addr();
  // Read, validated and shown in the dump; nothing else reads these two.
  bool connect_on_startup = false;
  uint64_t packet_message_buffer_size = 16;

  static SocketAddr default_server_socket_addr();

  // The key is never written: its line reads "[ELIDED]".
  ostrel::Result<void, ostrel::FmtError> display(ostrel::TextSink& out) const;
  bool operator==(const NetworkConfig&) const = default;
};

struct ClientConfig {
  CodeLogLevel code_log_level = CodeLogLevel::Warn;
  bool code_log_fileline = true;
  // Read, validated and shown in the dump; nothing else reads it.
  bool code_log_detailed_errors = false;
  WindowConfig window;
  GraphicsConfig graphics;
  NetworkConfig network;

  // Finds and reads the configuration file: the first command-line argument
  // (`args` are the process's arguments after the program name, as main
  // received them), else OSTREL_CONFIG_FILE, else "./ostrel.toml". A path
  // that names no regular file gives the defaults, silently.
  static ClientResult<ClientConfig> load(std::span<const std::string> args);

  // The path choice alone: `args` are the arguments after the program name,
  // `env_value` the raw value of OSTREL_CONFIG_FILE (null when unset).
  static std::string choose_path(std::span<const std::string> args, const char* env_value);
  // Reads the file at `path` (the defaults when it is no regular file).
  static ClientResult<ClientConfig> load_path(const std::string& path);
  // Reads the configuration from the whole text of a file.
  static ostrel::Result<ClientConfig, TomlError> from_text(std::string_view text);

  // The start-up dump: one setting per line, grouped by table.
  ostrel::Result<void, ostrel::FmtError> display(ostrel::TextSink& out) const;

  bool operator==(const ClientConfig&) const = default;
};

}  // namespace ostrel_client
