// Hostile counts and lengths cost bounded memory: this executable replaces
// the global allocation functions to record every request made while a
// decode runs (which is why it is not part of ostrel_mesh_tests).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

#include "mesh_test_support.hpp"
#include "ostrel/mesh/loader.hpp"

namespace {

std::atomic<bool> g_armed{false};
std::atomic<size_t> g_largest{0};
std::atomic<size_t> g_total{0};

void note(size_t n) {
  if (!g_armed.load(std::memory_order_relaxed)) return;
  g_total.fetch_add(n, std::memory_order_relaxed);
  size_t seen = g_largest.load(std::memory_order_relaxed);
  while (n > seen && !g_largest.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
  }
}

void* allocate(size_t n) {
  note(n);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(size_t n) { return allocate(n); }
void* operator new[](size_t n) { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace ostrel_mesh {
namespace {

using namespace testing_support;

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

struct Usage {
  size_t largest;
  size_t total;
};

template <class V>
Usage measure_failed_decode(const Bytes& body) {
  g_largest = 0;
  g_total = 0;
  g_armed = true;
  const bool ok = read_mesh<V>(body).ok();
  g_armed = false;
  EXPECT_FALSE(ok);
  return {g_largest.load(), g_total.load()};
}

// What the failed decode may allocate besides the list it reserved: the
// error and its texts.
constexpr size_t kErrorAllowance = 4096;

TEST(BoundedMemory, HugeVertexCountReservesOnlyWhatTheBytesLeftCanFill) {
  const Usage u = measure_failed_decode<Vertex1>(cat({u64(kMax), Bytes(100, 0)}));
  // 100 bytes hold two 36-byte records: the list reserves exactly those two
  // (which also shows the recording hook is live), not 4096 records.
  EXPECT_EQ(u.largest, 2 * sizeof(Vertex1));
  EXPECT_LE(u.total, 2 * sizeof(Vertex1) + kErrorAllowance);
}

TEST(BoundedMemory, HugeTriangleCountReservesOnlyWhatTheBytesLeftCanFill) {
  const Usage u = measure_failed_decode<Vertex14>(cat({u64(0), u64(1ull << 62), Bytes(100, 0)}));
  // 100 bytes hold sixteen 6-byte triangles.
  EXPECT_LE(u.largest, 16 * sizeof(Triangle));
  EXPECT_LE(u.total, 16 * sizeof(Triangle) + kErrorAllowance);
}

TEST(BoundedMemory, HugeNamedValueCountsReserveOnlyWhatTheBytesLeftCanFill) {
  const Bytes no_geometry(18, 0);
  const size_t pair_size = sizeof(std::pair<std::string, std::string>);
  for (int list = 0; list < 3; ++list) {
    SCOPED_TRACE(list);
    Bytes body = no_geometry;
    for (int i = 0; i < list; ++i) body = cat({body, u64(0)});
    // 100 bytes after the count: at most six pairs of the smallest (12-byte) kind.
    body = cat({body, u64(kMax), Bytes(100, 0)});
    const Usage u = measure_failed_decode<Vertex14>(body);
    EXPECT_LE(u.largest, 8 * pair_size);
    EXPECT_LE(u.total, 8 * pair_size + kErrorAllowance);
  }
}

TEST(BoundedMemory, HugeTextLengthCopiesNothing) {
  const Usage u = measure_failed_decode<Vertex14>(cat({Bytes(18, 0), u64(1), u64(kMax), Bytes(64, 'a')}));
  EXPECT_LE(u.total, 4096u);
}

}  // namespace
}  // namespace ostrel_mesh
