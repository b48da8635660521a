// libFuzzer entry: one input is a whole terrain height file (a zstd stream),
// read by the terrain reader as Terrain::load reads it. It must end in a grid
// of exactly 513 x 513 two-byte samples or an I/O error, never crash, never
// hold more than the grid, and give the same answer however the decoder's
// bytes are handed to it.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "ostrel/base/fdio.hpp"
#include "ostrel/client/state/terrain_grid.hpp"
#include "ostrel/render/assets/zstd_stream.hpp"

namespace {

using ostrel_render::ByteSource;
using ostrel_render::ZstdStream;

// The input as a file: the stream reads from a descriptor.
ostrel::UniqueFd as_file(const uint8_t* data, size_t size) {
  ostrel::UniqueFd fd(memfd_create("ostrel-terrain-fuzz", MFD_CLOEXEC));
  if (!fd.valid()) std::abort();
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd.get(), data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  if (::lseek(fd.get(), 0, SEEK_SET) != 0) std::abort();
  return fd;
}

// Hands out another source's bytes in pieces of 1 to 13 bytes at most.
class Choppy final : public ByteSource {
 public:
  explicit Choppy(ByteSource& inner) : inner_(inner) {}
  ostrel::Result<size_t, ostrel::IoError> read(std::span<uint8_t> out) override {
    next_ = next_ % 13 + 1;
    return inner_.read(out.first(std::min(out.size(), next_)));
  }

 private:
  ByteSource& inner_;
  size_t next_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto stream = ZstdStream::over(as_file(data, size));
  if (!stream.ok()) std::abort();  // creating the decoder reads nothing
  auto whole = ostrel_client::read_terrain_grid(stream.value());

  auto again = ZstdStream::over(as_file(data, size));
  if (!again.ok()) std::abort();
  Choppy choppy(again.value());
  auto pieces = ostrel_client::read_terrain_grid(choppy);

  if (whole.ok() != pieces.ok()) std::abort();
  if (whole.ok()) {
    if (whole->size() != ostrel_client::kTerrainGridBytes) std::abort();
    if (whole.value() != pieces.value()) std::abort();
  } else {
    // Both refuse the stream with a text. Which text may differ: the zstd
    // decoder notices some corrupt streams at another point (and names
    // another fault) when it is handed a small output buffer.
    if (whole.error().display().empty() || pieces.error().display().empty()) std::abort();
  }
  return 0;
}
