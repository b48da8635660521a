/*
 * Replaces the global new and delete operators defined here so that, while a LargestAllocation
 * lives, each allocation size can raise a shared atomic maximum. Every block these operators hand
 * out comes from malloc and is returned through free.
 */
#include "alloc_tracker.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> g_tracking{false};
std::atomic<size_t> g_largest{0};

void* allocate(size_t n) {
  if (g_tracking.load(std::memory_order_relaxed)) {
    size_t prev = g_largest.load(std::memory_order_relaxed);
    // compare_exchange_weak reloads prev on failure, so the loop ends once the stored maximum is
    // at least n, even when threads race.
    while (n > prev && !g_largest.compare_exchange_weak(prev, n, std::memory_order_relaxed)) {
    }
  }
  // malloc(0) may return null, so a zero-size request takes one byte, and a null result then means
  // exhaustion.
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
}  // namespace

void* operator new(size_t n) { return allocate(n); }
void* operator new[](size_t n) { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace ostrel_net::testing {

LargestAllocation::LargestAllocation() {
  // The maximum is reset before tracking starts, so an earlier tracker's peak does not carry over.
  g_largest.store(0);
  g_tracking.store(true);
}
LargestAllocation::~LargestAllocation() { g_tracking.store(false); }
size_t LargestAllocation::bytes() const { return g_largest.load(); }

}  // namespace ostrel_net::testing
