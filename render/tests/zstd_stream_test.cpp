/*
 * Tests ZstdStream, which reads a file of zstd frames laid end to end as one decompressed byte
 * stream, and BoundedSource, which stops a ByteSource past a byte limit. Inputs come from pattern,
 * which gives repeatable bytes for a seed, and frame, which compresses them into one zstd frame.
 * The fixture writes them into a temporary directory made per process in SetUp and deleted in
 * TearDown. Failures are checked through the error's display and debug text or its OS error code.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ostrel/render/assets/zstd_stream.hpp"

namespace ostrel_render {
namespace {

namespace fs = std::filesystem;

// The same seed always yields the same bytes, so each test can rebuild the expected output from
// scratch.
std::vector<uint8_t> pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed;
  for (auto& b : v) {
    // A linear congruential step; uint32_t arithmetic wraps modulo 2^32.
    x = x * 1664525u + 1013904223u;
    // The top eight bits modulo 23 give byte values from 0 to 22.
    b = static_cast<uint8_t>((x >> 24) % 23);  // compressible but not trivial
  }
  return v;
}

// The whole input becomes a single frame at level 3. Because the function returns a value, it uses
// EXPECT rather than ASSERT.
std::vector<uint8_t> frame(const std::vector<uint8_t>& data) {
  // ZSTD_compressBound sizes the buffer for the worst case, so compression cannot run out of room.
  std::vector<uint8_t> out(ZSTD_compressBound(data.size()));
  size_t n = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3);
  EXPECT_FALSE(ZSTD_isError(n));
  // Trimming to the real frame length lets frames be joined byte for byte into one multi-frame
  // file.
  out.resize(n);
  return out;
}

class ZstdStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs that happen at the same time out of each other's files.
    dir_ = fs::temp_directory_path() / ("ostrel_zstd_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path write(const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::path p = dir_ / name;
    // The temporary stream closes at the end of this statement, so the bytes are on disk before a
    // test opens the file. An existing file of the same name is truncated.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p;
  }
  fs::path dir_;
};

// Hands out a fixed number of bytes and counts what was taken.
class CountingSource final : public ByteSource {
 public:
  explicit CountingSource(uint64_t size) : left_(size) {}
  ostrel::Result<size_t, ostrel::IoError> read(std::span<uint8_t> out) override {
    // Gives the smaller of the buffer size and what is left, so once the budget is used up every
    // read returns 0, the end signal.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(out.size(), left_));
    std::fill_n(out.data(), n, uint8_t{7});
    left_ -= n;
    // Counts every byte handed out, so a test can see exactly how far a reader pulled.
    taken += n;
    return n;
  }
  uint64_t taken = 0;

 private:
  uint64_t left_;
};

// The limit is inclusive: a source of exactly 1000 bytes passes a limit of 1000.
TEST(BoundedSourceTest, YieldsUpToTheLimitAndRefusesOneByteMore) {
  CountingSource exact(1000);
  BoundedSource within(exact, 1000, "too long");
  auto all = within.read_to_end();
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(all->size(), 1000u);

  // A source that would go on for a gigabyte is read one byte past the
  // limit, no further.
  CountingSource huge(uint64_t{1} << 30);
  BoundedSource bounded(huge, 4096, "file x decompresses to more than 4096 bytes");
  auto r = bounded.read_to_end();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(), "file x decompresses to more than 4096 bytes");
  // 4097 is the limit plus one. The bound reads one byte past the limit to detect the overflow and
  // then stops.
  EXPECT_EQ(huge.taken, 4097u);
}

// Frames of 300000 and 1000 bytes must decode to their concatenation with no seam.
TEST_F(ZstdStreamTest, TwoFramesReadAsOneStream) {
  auto a = pattern(300000, 1), b = pattern(1000, 2);
  auto file = frame(a);
  auto fb = frame(b);
  file.insert(file.end(), fb.begin(), fb.end());
  auto s = ZstdStream::open(write("two.zst", file));
  ASSERT_TRUE(s.ok());
  auto all = s->read_to_end();
  ASSERT_TRUE(all.ok()) << all.error().display();
  auto expected = a;
  expected.insert(expected.end(), b.begin(), b.end());
  EXPECT_EQ(all.value(), expected);
  // The end stays the end.
  uint8_t one;
  // Reading again after the end still gives 0 bytes and no error.
  auto again = s->read({&one, 1});
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value(), 0u);
}

TEST_F(ZstdStreamTest, SmallReadsGiveTheSameBytes) {
  auto data = pattern(200000, 7);
  auto s = ZstdStream::open(write("small.zst", frame(data)));
  ASSERT_TRUE(s.ok());
  std::vector<uint8_t> got;
  // An odd seven-byte buffer makes reads end at arbitrary points in the decompressed data.
  uint8_t piece[7];
  for (;;) {
    auto n = s->read(piece);
    ASSERT_TRUE(n.ok());
    if (n.value() == 0) break;
    got.insert(got.end(), piece, piece + n.value());
  }
  EXPECT_EQ(got, data);
}

// A zero-byte file holds zero frames and reads as an empty stream, not an error.
TEST_F(ZstdStreamTest, EmptyFileIsAnEmptyStream) {
  auto s = ZstdStream::open(write("empty.zst", {}));
  ASSERT_TRUE(s.ok());
  auto all = s->read_to_end();
  ASSERT_TRUE(all.ok());
  EXPECT_TRUE(all.value().empty());
}

TEST_F(ZstdStreamTest, FileCutInsideAFrameIsAnIncompleteFrame) {
  auto data = pattern(100000, 3);
  auto whole = frame(data);
  auto second = frame(pattern(500, 4));
  // Cut within the first frame, and within a second frame after a whole one.
  std::vector<uint8_t> cut_first(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2));
  // Holds one whole frame followed by a second frame missing its last 3 bytes, so the cut falls
  // after a frame boundary.
  std::vector<uint8_t> cut_second = whole;
  cut_second.insert(cut_second.end(), second.begin(), second.end() - 3);
  for (const auto& bytes : {cut_first, cut_second}) {
    auto s = ZstdStream::open(write("cut.zst", bytes));
    ASSERT_TRUE(s.ok());
    auto all = s->read_to_end();
    ASSERT_FALSE(all.ok());
    EXPECT_EQ(all.error().display(), "incomplete frame");
    // The debug text carries the UnexpectedEof kind as well as the message.
    EXPECT_EQ(all.error().debug(), "Custom { kind: UnexpectedEof, error: \"incomplete frame\" }");
  }
}

// Opening succeeds; the bad header shows up only on the first read, as zstd's own error string.
TEST_F(ZstdStreamTest, CorruptDataCarriesZstdsErrorName) {
  std::vector<uint8_t> junk = {'n', 'o', 't', ' ', 'z', 's', 't', 'd', 0, 1, 2, 3};
  auto s = ZstdStream::open(write("junk.zst", junk));
  ASSERT_TRUE(s.ok());
  auto all = s->read_to_end();
  ASSERT_FALSE(all.ok());
  EXPECT_EQ(all.error().display(), std::string(ZSTD_getErrorString(ZSTD_error_prefix_unknown)));
}

TEST_F(ZstdStreamTest, MissingFileIsTheSystemError) {
  // Unlike corrupt data, a missing file fails at open with ENOENT.
  auto s = ZstdStream::open(dir_ / "absent.zst");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().os_code(), ENOENT);
}

TEST_F(ZstdStreamTest, ReadExactStopsShortWithFillError) {
  auto s = ZstdStream::open(write("short.zst", frame(pattern(10, 5))));
  ASSERT_TRUE(s.ok());
  // The frame decodes to 10 bytes, one short of this 11-byte buffer.
  uint8_t buf[11];
  auto r = s->read_exact(buf);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(), "failed to fill whole buffer");
}

}  // namespace
}  // namespace ostrel_render
