// Helpers shared by the network library's tests: hex texts, a scripted
// random source, a log capture and a loopback UDP socket.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel/base/log.hpp"
#include "ostrel/net/random.hpp"

namespace ostrel_net::testing {

// Turns hex text into bytes, two digits at a time. Any character that is not a hex digit is
// skipped, so "0a 1B" and "0a:1b" both give {0x0a, 0x1b}. An unpaired last digit is dropped, so
// "abc" gives {0xab}.
inline std::vector<uint8_t> hex(std::string_view text) {
  std::vector<uint8_t> out;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  int hi = -1;
  for (char c : text) {
    int n = nibble(c);
    if (n < 0) continue;
    if (hi < 0) {
      hi = n;
    } else {
      out.push_back(static_cast<uint8_t>(hi * 16 + n));
      hi = -1;
    }
  }
  return out;
}

// Bytes beyond N are cut off, and a shorter text leaves the remaining bytes zero.
template <size_t N>
std::array<uint8_t, N> hex_array(std::string_view text) {
  auto v = hex(text);
  std::array<uint8_t, N> a{};
  std::memcpy(a.data(), v.data(), std::min(N, v.size()));
  return a;
}

// Hands out the scripted bytes first, then a running counter pattern; can be
// told to fail from some call on.
class ScriptedRandom final : public RandomSource {
 public:
  explicit ScriptedRandom(std::vector<uint8_t> script = {}) : script_(std::move(script)) {}
  bool fill(std::span<uint8_t> out) override {
    // Every call is counted, failing ones included, and counting starts at 1, so fail_from_call(3)
    // lets two calls through and refuses the third and all later ones.
    ++calls_;
    if (fail_from_call_ && calls_ >= *fail_from_call_) return false;
    // Script bytes are used up in order across calls. After them the counter starts at 0x11 and,
    // being eight bits wide, wraps from 0xFF to 0x00.
    for (auto& b : out) b = pos_ < script_.size() ? script_[pos_++] : static_cast<uint8_t>(counter_++);
    return true;
  }
  // A refused call leaves out untouched.
  void fail_from_call(int call) { fail_from_call_ = call; }
  int calls() const { return calls_; }

 private:
  std::vector<uint8_t> script_;
  size_t pos_ = 0;
  uint8_t counter_ = 0x11;
  int calls_ = 0;
  std::optional<int> fail_from_call_;
};

struct LogLine {
  ostrel::log::Level level;
  std::string target;
  std::string message;
};

// Registers a recording logger for the test's lifetime.
class LogCapture {
 public:
  // Resets the logging state before installing the sink and sets the maximum level to Trace; the
  // sink itself accepts every level and target.
  LogCapture() {
    ostrel::log::testing_hooks::reset();
    auto sink = std::make_unique<Sink>(this);
    ostrel::log::set_logger(std::move(sink));
    ostrel::log::set_max_level(ostrel::log::Level::Trace);
  }
  ~LogCapture() { ostrel::log::testing_hooks::reset(); }
  // The sink keeps a plain pointer to this object, so a copy would never receive any lines.
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Returns a copy taken under the lock, so the caller can read it while another thread keeps
  // logging.
  std::vector<LogLine> lines() const {
    std::lock_guard<std::mutex> g(mu_);
    return lines_;
  }
  // The lock is held only while lines() copies, not while the messages are gathered.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& l : lines()) out.push_back(l.message);
    return out;
  }
  void clear() {
    std::lock_guard<std::mutex> g(mu_);
    lines_.clear();
  }

 private:
  class Sink final : public ostrel::log::Sink {
   public:
    explicit Sink(LogCapture* owner) : owner_(owner) {}
    bool enabled(ostrel::log::Level, std::string_view) const override { return true; }
    // Runs under the owner's mutex; mu_ is mutable so that this const method and the const lines()
    // can both lock it.
    void log(const ostrel::log::Record& r) const override {
      std::lock_guard<std::mutex> g(owner_->mu_);
      owner_->lines_.push_back({r.level, std::string(r.target), std::string(r.message)});
    }
    void flush() const override {}

   private:
    LogCapture* owner_;
  };
  mutable std::mutex mu_;
  std::vector<LogLine> lines_;
};

// The port is given in host byte order, and 0 lets the kernel pick one at bind time. Only IPv4
// fields are set, and the rest of the storage stays zero.
inline sockaddr_storage loopback_addr(uint16_t port) {
  sockaddr_storage ss{};
  auto* in = reinterpret_cast<sockaddr_in*>(&ss);
  in->sin_family = AF_INET;
  in->sin_port = htons(port);
  in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return ss;
}

// A UDP socket on 127.0.0.1 connected to one peer.
class UdpClient {
 public:
  // Binds to a kernel-chosen loopback port, then connects, so send needs no address and receive
  // gets only the peer's datagrams. Only sizeof(sockaddr_in) bytes of peer are passed, so it must
  // hold an IPv4 address. ok() is false when any of the three calls fails, and a socket that did
  // open is still closed by the destructor.
  explicit UdpClient(const sockaddr_storage& peer) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_storage local = loopback_addr(0);
    ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof(sockaddr_in)) == 0 &&
          ::connect(fd_, reinterpret_cast<const sockaddr*>(&peer), sizeof(sockaddr_in)) == 0;
  }
  ~UdpClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  UdpClient(const UdpClient&) = delete;
  UdpClient& operator=(const UdpClient&) = delete;

  bool ok() const { return ok_; }
  // True only when the whole datagram went out in one call.
  bool send(std::span<const uint8_t> bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
  }
  // One datagram, or nothing within the time-out.
  std::optional<std::vector<uint8_t>> receive(int timeout_ms) {
    // poll gives 0 on time-out and -1 on error, and both return nothing here.
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) != 1) return std::nullopt;
    // A datagram longer than 2000 bytes is cut to its first 2000.
    std::vector<uint8_t> buf(2000);
    ssize_t n = ::recv(fd_, buf.data(), buf.size(), 0);
    if (n < 0) return std::nullopt;
    buf.resize(static_cast<size_t>(n));
    return buf;
  }

 private:
  int fd_ = -1;
  bool ok_ = false;
};

}  // namespace ostrel_net::testing
