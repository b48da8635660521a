// libFuzzer entry: one input is a whole compressed file, read through the
// zstd stream as the asset loaders read it, with an output bound as the
// texture loader sets one. Any outcome is fine except a crash, a sanitizer
// report, more output than the bound, or memory beyond the run's limit.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ostrel/base/fdio.hpp"
#include "ostrel/render/assets/zstd_stream.hpp"

namespace {

using namespace ostrel_render;

constexpr uint64_t kBound = 256u << 10;

// The input as a file: the stream reads from a descriptor.
ostrel::UniqueFd as_file(const uint8_t* data, size_t size) {
  ostrel::UniqueFd fd(memfd_create("ostrel-zstd-fuzz", MFD_CLOEXEC));
  if (!fd.valid()) __builtin_trap();
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd.get(), data + done, size - done);
    if (n <= 0) __builtin_trap();
    done += static_cast<size_t>(n);
  }
  if (::lseek(fd.get(), 0, SEEK_SET) != 0) __builtin_trap();
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto stream = ZstdStream::over(as_file(data, size));
  if (!stream.ok()) __builtin_trap();  // creating the decoder reads nothing
  BoundedSource bounded(stream.value(), kBound, "more than the bound");
  auto all = bounded.read_to_end();
  if (!all.ok()) {
    (void)all.error().display();
    return 0;
  }
  if (all->size() > kBound) __builtin_trap();

  // Small reads give the same bytes as one big read.
  if (all->size() <= 65536) {
    auto again = ZstdStream::over(as_file(data, size));
    if (!again.ok()) __builtin_trap();
    std::vector<uint8_t> pieces;
    uint8_t piece[7];
    for (;;) {
      auto n = again->read(piece);
      if (!n.ok()) __builtin_trap();
      if (n.value() == 0) break;
      pieces.insert(pieces.end(), piece, piece + n.value());
    }
    if (pieces != all.value()) __builtin_trap();
  }
  return 0;
}
