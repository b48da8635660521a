// Helpers of the mesh reader's tests: temporary files and body builders.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ostrel/base/codec.hpp"

namespace ostrel_mesh::testing_support {

using Bytes = std::vector<uint8_t>;

// A file in the test temp directory, removed again when it goes out of scope.
// Names carry the process id and a counter: CTest runs tests in parallel.
class TempFile {
 public:
  explicit TempFile(const Bytes& content) {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::path(::testing::TempDir()) /
            ("ostrel_mesh_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + ".mesh");
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
  }
  ~TempFile() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes u64(uint64_t v) {
  ostrel::Writer w;
  w.u64(v);
  return std::move(w).take();
}

inline Bytes f32_bits(uint32_t bits) {
  Bytes b(4);
  std::memcpy(b.data(), &bits, 4);
  return b;
}

inline Bytes f32(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return f32_bits(bits);
}

// A text: u64 length, then the bytes as given (not necessarily UTF-8).
inline Bytes text(const Bytes& bytes) { return cat({u64(bytes.size()), bytes}); }
inline Bytes text(const std::string& s) { return text(Bytes(s.begin(), s.end())); }

// The smallest body: five zero counts and two absent options (42 bytes).
inline Bytes empty_body() { return Bytes(42, 0); }

// Body fields after the vertex list, all empty: no triangles, no bounding
// volumes, no named values (34 bytes).
inline Bytes empty_tail() { return Bytes(34, 0); }

inline Bytes header(uint8_t code) { return Bytes{0xEE, 0x5B, 0x83, code}; }

}  // namespace ostrel_mesh::testing_support
