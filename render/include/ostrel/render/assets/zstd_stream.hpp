// Decompressed reading of a zstd file, as a stream: the file is read in
// pieces of the decoder's recommended input size and bytes are handed out on
// demand. Several frames one after another read as one continuous stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "ostrel/base/error.hpp"
#include "ostrel/base/fdio.hpp"
#include "ostrel/base/result.hpp"

struct ZSTD_DCtx_s;

namespace ostrel_render {

// Anything that yields bytes until it reports its end.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to out.size() bytes; 0 only at the end (or for an empty `out`).
  virtual ostrel::Result<size_t, ostrel::IoError> read(std::span<uint8_t> out) = 0;

  // Exactly out.size() bytes, or the UnexpectedEof error
  // "failed to fill whole buffer".
  ostrel::Result<void, ostrel::IoError> read_exact(std::span<uint8_t> out);
  // Everything up to the end.
  ostrel::Result<std::vector<uint8_t>, ostrel::IoError> read_to_end();
};

// At most `limit` bytes of another source, so that a small compressed file
// cannot make a reader hold more than it could ever use. When the other
// source has more, the read that reaches beyond the limit fails with the
// InvalidData error `too_long`; no more than one byte past the limit is taken
// from the other source.
class BoundedSource final : public ByteSource {
 public:
  BoundedSource(ByteSource& inner, uint64_t limit, std::string too_long)
      : inner_(inner), left_(limit), too_long_(std::move(too_long)) {}
  ostrel::Result<size_t, ostrel::IoError> read(std::span<uint8_t> out) override;

 private:
  ByteSource& inner_;
  uint64_t left_;
  std::string too_long_;
};

class ZstdStream final : public ByteSource {
 public:
  // Opens the file read-only and creates the decoder; nothing is read yet.
  // Either failure is an I/O error.
  static ostrel::Result<ZstdStream, ostrel::IoError> open(const std::filesystem::path& path);
  // The same over a file already open for reading.
  static ostrel::Result<ZstdStream, ostrel::IoError> over(ostrel::UniqueFd fd);

  ZstdStream(ZstdStream&& other) noexcept;
  ZstdStream& operator=(ZstdStream&& other) noexcept;
  ZstdStream(const ZstdStream&) = delete;
  ZstdStream& operator=(const ZstdStream&) = delete;
  ~ZstdStream() override;

  // End of file at a frame boundary (or an empty file) ends the stream;
  // end of file inside a frame is the UnexpectedEof error "incomplete
  // frame"; a decoding error carries zstd's name for it.
  ostrel::Result<size_t, ostrel::IoError> read(std::span<uint8_t> out) override;

 private:
  ZstdStream(int fd, ZSTD_DCtx_s* dctx, size_t in_capacity);
  void close();

  int fd_ = -1;
  ZSTD_DCtx_s* dctx_ = nullptr;
  std::vector<uint8_t> in_;
  size_t in_pos_ = 0;
  size_t in_size_ = 0;
  bool file_ended_ = false;
  bool inside_frame_ = false;
};

}  // namespace ostrel_render
