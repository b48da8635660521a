/*
 * Reads zstd-compressed files through the ByteSource interface. ZstdStream owns a file descriptor
 * and a decoder context. It refills its input buffer from the file and hands out decompressed
 * bytes across any number of concatenated frames. BoundedSource caps how much of another source
 * may be read, and fails if that source holds more. read_exact and read_to_end are built on
 * whichever read a subclass provides.
 */
#include "ostrel/render/assets/zstd_stream.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "ostrel/base/fdio.hpp"

namespace ostrel_render {

// Loops over short reads; a read of 0 before the span is full means the source ended early.
ostrel::Result<void, ostrel::IoError> ByteSource::read_exact(std::span<uint8_t> out) {
  size_t done = 0;
  while (done < out.size()) {
    size_t n = OSTREL_TRY(read(out.subspan(done)));
    if (n == 0) return ostrel::Err{ostrel::IoError::unexpected_eof("failed to fill whole buffer")};
    done += n;
  }
  return {};
}

// Grows by 64 KiB before each read and trims back to what arrived, so the vector ends exactly as
// long as the data.
ostrel::Result<std::vector<uint8_t>, ostrel::IoError> ByteSource::read_to_end() {
  std::vector<uint8_t> all;
  constexpr size_t kPiece = 64 * 1024;
  for (;;) {
    size_t old = all.size();
    all.resize(old + kPiece);
    auto n = read(std::span<uint8_t>(all).subspan(old));
    if (!n.ok()) return ostrel::Err{std::move(n).error()};
    all.resize(old + n.value());
    if (n.value() == 0) return all;
  }
}

// Hands the inner source at most left_ bytes per call and counts them off.
ostrel::Result<size_t, ostrel::IoError> BoundedSource::read(std::span<uint8_t> out) {
  if (out.empty()) return size_t{0};
  if (left_ == 0) {
    // Whether the other source ends here: one byte tells.
    uint8_t probe = 0;
    // The probed byte is consumed either way.
    const size_t n = OSTREL_TRY(inner_.read(std::span<uint8_t>(&probe, 1)));
    if (n == 0) return size_t{0};
    return ostrel::Err{ostrel::IoError::custom("InvalidData", too_long_)};
  }
  const size_t n = OSTREL_TRY(inner_.read(out.first(static_cast<size_t>(std::min<uint64_t>(out.size(), left_)))));
  left_ -= n;
  return n;
}

ostrel::Result<ZstdStream, ostrel::IoError> ZstdStream::open(const std::filesystem::path& path) {
  return over(OSTREL_TRY(ostrel::open_read(path)));
}

// Takes ownership of the descriptor; from here the stream closes fd and frees dctx.
ostrel::Result<ZstdStream, ostrel::IoError> ZstdStream::over(ostrel::UniqueFd fd) {
  ZSTD_DCtx* dctx = ZSTD_createDCtx();
  if (dctx == nullptr) return ostrel::Err{ostrel::IoError::custom("Other", "cannot create the zstd decoder")};
  // The input buffer uses zstd's recommended input size.
  return ZstdStream(fd.release(), dctx, ZSTD_DStreamInSize());
}

ZstdStream::ZstdStream(int fd, ZSTD_DCtx_s* dctx, size_t in_capacity) : fd_(fd), dctx_(dctx), in_(in_capacity) {}

// Leaves the source with no descriptor and no decoder, so its destructor closes nothing.
ZstdStream::ZstdStream(ZstdStream&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)),
      dctx_(std::exchange(o.dctx_, nullptr)),
      in_(std::move(o.in_)),
      in_pos_(o.in_pos_),
      in_size_(o.in_size_),
      file_ended_(o.file_ended_),
      inside_frame_(o.inside_frame_) {}

ZstdStream& ZstdStream::operator=(ZstdStream&& o) noexcept {
  if (this != &o) {
    // Releases this stream's own file and decoder before taking over the other's.
    close();
    fd_ = std::exchange(o.fd_, -1);
    dctx_ = std::exchange(o.dctx_, nullptr);
    in_ = std::move(o.in_);
    in_pos_ = o.in_pos_;
    in_size_ = o.in_size_;
    file_ended_ = o.file_ended_;
    inside_frame_ = o.inside_frame_;
  }
  return *this;
}

ZstdStream::~ZstdStream() { close(); }

// Resets both fields, so a later call from the destructor or a second explicit call does nothing.
void ZstdStream::close() {
  if (dctx_ != nullptr) ZSTD_freeDCtx(dctx_);
  if (fd_ >= 0) ::close(fd_);
  dctx_ = nullptr;
  fd_ = -1;
}

ostrel::Result<size_t, ostrel::IoError> ZstdStream::read(std::span<uint8_t> out) {
  if (out.empty()) return size_t{0};
  for (;;) {
    // Refills only after the decoder has taken all buffered input; an EINTR read is retried.
    if (in_pos_ == in_size_ && !file_ended_) {
      ssize_t n;
      do {
        n = ::read(fd_, in_.data(), in_.size());
      } while (n < 0 && errno == EINTR);
      if (n < 0) return ostrel::Err{ostrel::IoError::last_os_error()};
      if (n == 0) {
        file_ended_ = true;
      } else {
        in_pos_ = 0;
        in_size_ = static_cast<size_t>(n);
      }
    }
    // Clean end: no input left, the file is done, and no frame is half-read, so 0 bytes means end
    // of data.
    if (in_pos_ == in_size_ && file_ended_ && !inside_frame_) return size_t{0};

    // With no input left the call still hands out what the decoder holds.
    ZSTD_inBuffer in{in_.data(), in_size_, in_pos_};
    ZSTD_outBuffer o{out.data(), out.size(), 0};
    size_t ret = ZSTD_decompressStream(dctx_, &o, &in);
    in_pos_ = in.pos;
    if (ZSTD_isError(ret)) return ostrel::Err{ostrel::IoError::custom("Other", ZSTD_getErrorName(ret))};
    // A return of 0 means a frame ended with all its output flushed; any other non-error value
    // means this frame still has input or output pending.
    if (ret == 0) {
      // A frame is complete and flushed: start the next one afresh.
      inside_frame_ = false;
      ZSTD_DCtx_reset(dctx_, ZSTD_reset_session_only);
    } else {
      inside_frame_ = true;
    }
    // Returns as soon as anything was produced; a pass with no output loops back for more input.
    if (o.pos > 0) return o.pos;
    if (in_pos_ == in_size_ && file_ended_ && inside_frame_)
      return ostrel::Err{ostrel::IoError::unexpected_eof("incomplete frame")};
  }
}

}  // namespace ostrel_render
