/*
 * Names the configuration enums for display, parses and prints IP socket addresses, and writes the
 * configuration dump. SocketAddr::parse accepts "a.b.c.d:port" or "[ipv6]:port", with inet_pton
 * reading the host and a strict decimal reader taking the port. to_string writes addresses back,
 * showing IPv4-mapped IPv6 hosts in dotted form and shortening the longest zero run. The display
 * methods write indented lines to a TextSink; ClientConfig's calls the window, graphics and
 * network sections in turn.
 */
#include "ostrel/client/config/config.hpp"

#include <arpa/inet.h>

#include <vector>

#include "ostrel/base/text.hpp"

namespace ostrel_client {

// The public half of the built-in server's signing key; not a secret.
const std::array<uint8_t, 32> kDefaultServerPublicKey = {
    0x3d, 0x40, 0x17, 0xc3, 0xe8, 0x43, 0x89, 0x5a, 0x92, 0xb7, 0x0a, 0xa7, 0x4d, 0x1b, 0x7e, 0xbc,
    0x9c, 0x98, 0x2c, 0xcf, 0x2e, 0xc4, 0x96, 0x8c, 0xc0, 0xcd, 0x55, 0xf1, 0x2a, 0xf4, 0x66, 0x0c,
};

// A value outside the named cases reads "?"; the next two functions do the same.
std::string_view display_name(CodeLogLevel level) {
  switch (level) {
    case CodeLogLevel::Error: return "Error";
    case CodeLogLevel::Warn: return "Warn";
    case CodeLogLevel::Info: return "Info";
    case CodeLogLevel::Debug: return "Debug";
    case CodeLogLevel::Trace: return "Trace";
  }
  return "?";
}

std::string_view display_name(StarPixelation pixelation) {
  switch (pixelation) {
    case StarPixelation::SinglePixel: return "SinglePixel";
    case StarPixelation::SubPixel: return "SubPixel";
  }
  return "?";
}

std::string_view display_name(ForceExposure exposure) {
  switch (exposure) {
    case ForceExposure::None: return "None";
    case ForceExposure::Night: return "Night";
    case ForceExposure::Day: return "Day";
  }
  return "?";
}

// ---- socket addresses ----

namespace {

ostrel::AddrParseError bad_addr() { return ostrel::AddrParseError("invalid IP address syntax"); }

// Takes one to five decimal digits, with no sign or spaces, up to 65535: "00080" gives 80, while
// "65536" and "" fail. `port` is written only on success.
bool parse_port(std::string_view text, uint16_t& port) {
  if (text.empty() || text.size() > 5) return false;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

ostrel::Result<SocketAddr, ostrel::AddrParseError> SocketAddr::parse(std::string_view text) {
  // inet_pton reads a C string: a NUL inside the text would end the address
  // early and let the rest pass unread.
  if (text.find('\0') != std::string_view::npos) return ostrel::Err{bad_addr()};
  SocketAddr addr;
  std::string host;
  std::string_view port_text;
  // Bracketed form: ':' must follow ']' at once, so "[::1]:80" gives host "::1" and port "80",
  // while "[::1]" and "[::1]80" fail.
  if (!text.empty() && text.front() == '[') {
    size_t close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      return ostrel::Err{bad_addr()};
    }
    host = std::string(text.substr(1, close - 1));
    port_text = text.substr(close + 2);
    addr.family = Family::V6;
    if (inet_pton(AF_INET6, host.c_str(), addr.ip.data()) != 1) return ostrel::Err{bad_addr()};
  } else {
    size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return ostrel::Err{bad_addr()};
    host = std::string(text.substr(0, colon));
    port_text = text.substr(colon + 1);
    addr.family = Family::V4;
    // inet_pton takes only the four-part dotted-decimal form for IPv4.
    if (host.find(':') != std::string::npos || inet_pton(AF_INET, host.c_str(), addr.ip.data()) != 1) {
      return ostrel::Err{bad_addr()};
    }
  }
  if (!parse_port(port_text, addr.port)) return ostrel::Err{bad_addr()};
  return addr;
}

std::string SocketAddr::to_string() const {
  auto v4 = [](const uint8_t* b) {
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
  };
  if (family == Family::V4) return v4(ip.data()) + ":" + std::to_string(port);

  // The sixteen address bytes become eight big-endian 16-bit words, so bytes 0x20, 0x01 give the
  // word 0x2001.
  uint16_t words[8];
  for (int i = 0; i < 8; ++i) words[i] = static_cast<uint16_t>(ip[2 * i] << 8 | ip[2 * i + 1]);
  std::string text;
  bool mapped = words[0] == 0 && words[1] == 0 && words[2] == 0 && words[3] == 0 && words[4] == 0 &&
                words[5] == 0xffff;
  if (mapped) {
    text = "::ffff:" + v4(ip.data() + 12);
  } else {
    // The longest run of two or more zero groups (the first of equal runs)
    // is written as "::".
    int best = -1, best_len = 0;
    for (int i = 0; i < 8;) {
      if (words[i] != 0) {
        ++i;
        continue;
      }
      int j = i;
      while (j < 8 && words[j] == 0) ++j;
      // A single zero word is never shortened, and the strict comparison keeps the earlier of
      // equal runs. For the words 1,0,0,2,0,0,0,3 the run chosen starts at 4 with length 3.
      if (j - i > best_len && j - i >= 2) {
        best = i;
        best_len = j - i;
      }
      i = j;
    }
    char buf[8];
    for (int i = 0; i < 8; ++i) {
      // Skips the rest of the run. The group after it gets no extra ':' because the text already
      // ends in ':', so 1,0,0,2,0,0,0,3 prints "1:0:0:2::3", and an all-zero address prints
      // "[::]".
      if (i == best) {
        text += "::";
        i += best_len - 1;
        continue;
      }
      if (!text.empty() && text.back() != ':') text += ':';
      // "%x" gives lowercase hex without leading zeros; at most four digits plus the NUL fit in
      // buf.
      std::snprintf(buf, sizeof buf, "%x", words[i]);
      text += buf;
    }
  }
  return "[" + text + "]:" + std::to_string(port);
}

SocketAddr NetworkConfig::default_server_socket_addr() {
  // The built-in text always parses.
  return SocketAddr::parse(kDefaultServerSocketAddr).value();
}

// ---- the dump ----

ostrel::Result<void, ostrel::FmtError> WindowConfig::display(ostrel::TextSink& out) const {
  using ostrel::cat;
  OSTREL_TRY(out.write("  window:\n"));
  OSTREL_TRY(out.write(cat("    fullscreen: ", fullscreen, "\n")));
  // Width and height appear only when the window is not fullscreen.
  if (!fullscreen) {
    OSTREL_TRY(out.write(cat("    width: ", width, "\n")));
    OSTREL_TRY(out.write(cat("    height: ", height, "\n")));
  }
  OSTREL_TRY(out.write(cat("    screen_number: ", screen_number, "\n")));
  return {};
}

ostrel::Result<void, ostrel::FmtError> GraphicsConfig::display(ostrel::TextSink& out) const {
  using ostrel::cat;
  OSTREL_TRY(out.write("  graphics:\n"));
  OSTREL_TRY(out.write(cat("    Star Pixelation: ", display_name(star_pixelation), "\n")));
  OSTREL_TRY(out.write(cat("    Force Exposure: ", display_name(force_exposure), "\n")));
  OSTREL_TRY(out.write("  renderer:\n"));
  // Only the renderer section's heading is written here; its lines come from the renderer's own
  // display.
  return renderer.display(out);
}

ostrel::Result<void, ostrel::FmtError> NetworkConfig::display(ostrel::TextSink& out) const {
  using ostrel::cat;
  OSTREL_TRY(out.write("  network:\n"));
  // The key itself is never written to the dump, only this placeholder.
  OSTREL_TRY(out.write("    server public key: [ELIDED]\n"));
  OSTREL_TRY(out.write(cat("    server socket addr: ", server_socket_addr.to_string(), "\n")));
  OSTREL_TRY(out.write(cat("    connect on startup: ", connect_on_startup, "\n")));
  OSTREL_TRY(out.write(cat("    packet message buffer size: ", packet_message_buffer_size, "\n")));
  return {};
}

ostrel::Result<void, ostrel::FmtError> ClientConfig::display(ostrel::TextSink& out) const {
  using ostrel::cat;
  OSTREL_TRY(out.write(cat("  code_log_level: ", display_name(code_log_level), "\n")));
  OSTREL_TRY(out.write(cat("  code_log_fileline: ", code_log_fileline, "\n")));
  OSTREL_TRY(out.write(cat("  code_log_detailed_errors: ", code_log_detailed_errors, "\n")));
  // Sections are written in a fixed order: top-level logging fields, then window, graphics with
  // renderer, and network.
  OSTREL_TRY(window.display(out));
  OSTREL_TRY(graphics.display(out));
  return network.display(out);
}

}  // namespace ostrel_client
