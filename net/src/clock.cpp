/*
 * Converts a process-local steady clock into 32-bit millisecond wire stamps, and from each request
 * and reply round trip narrows the interval in which the local-minus-remote clock offset lies.
 * clock_step is pure: it takes the previous bounds and three stamps, and returns the new bounds
 * plus the log records to emit. Storing the bounds and printing the records are left to the
 * caller.
 */
#include "ostrel/net/clock.hpp"

#include "ostrel/base/text.hpp"

namespace ostrel_net {

namespace {

int32_t as_signed(uint32_t v) { return static_cast<int32_t>(v); }
// Sums and differences go through unsigned arithmetic so that wrap-around is defined; for example,
// wrap_add(INT32_MAX, 1) gives INT32_MIN.
int32_t wrap_sub(int32_t a, int32_t b) { return as_signed(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
int32_t wrap_add(int32_t a, int32_t b) { return as_signed(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

std::chrono::steady_clock::time_point time_base() {
  // Fixed at the first call, so wire time counts from the first stamp taken, not from process
  // start.
  static const std::chrono::steady_clock::time_point base = std::chrono::steady_clock::now();
  return base;
}

}  // namespace

uint32_t wire_ms_of(std::chrono::nanoseconds elapsed) {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  auto sub_nanos = (elapsed - secs).count();
  uint64_t ms = static_cast<uint64_t>(secs.count()) * 1000u + static_cast<uint64_t>(sub_nanos / 1000000);
  // Truncated to 32 bits, so stamps wrap after about 49.7 days; clock_step compares them only
  // through signed differences.
  return static_cast<uint32_t>(ms);
}

uint32_t wire_time_ms() { return wire_ms_of(std::chrono::steady_clock::now() - time_base()); }

std::string clock_sync_text(int32_t lower, int32_t upper) {
  return ostrel::cat("CLOCK-SYNC: within ", wrap_sub(upper, lower), "ms [offset is between ", lower, "..", upper,
                     "]");
}

ClockStepResult clock_step(ClockBounds bounds, uint32_t t0, uint32_t tr, uint32_t t1) {
  using ostrel::log::Level;
  ClockStepResult out{bounds, {}};
  // The offset is local minus remote. A packet sent at t0=1000, stamped tr=400 and answered at
  // t1=1010 gives d0=600 and d1=610, hence bounds 599..611.
  const int32_t d0 = as_signed(t0 - tr);
  const int32_t d1 = as_signed(t1 - tr);
  // One millisecond of margin on each side for whole-millisecond clocks.
  const int32_t cl = wrap_sub(d0, 1);
  const int32_t cu = wrap_add(d1, 1);
  auto sync = [&] { out.records.push_back({Level::Debug, clock_sync_text(*out.bounds.lower, *out.bounds.upper)}); };

  if (!bounds.lower.has_value() || !bounds.upper.has_value()) {
    out.bounds = {cl, cu};
    sync();
    return out;
  }
  const int32_t lo = *bounds.lower;
  const int32_t hi = *bounds.upper;
  auto shift = [&] { return wrap_sub(wrap_add(d0, d1) / 2, wrap_add(lo, hi) / 2); };
  // The new interval lies wholly above or below the old one, so the old bounds are dropped and the
  // shift between midpoints is logged; old 0..10 and new 599..611 give 605-5=600.
  if (cl > hi) {
    out.bounds = {cl, cu};
    out.records.push_back({Level::Warn, ostrel::cat("Clock drift: offset shifted by +", shift())});
    sync();
  } else if (cu < lo) {
    out.bounds = {cl, cu};
    out.records.push_back({Level::Warn, ostrel::cat("Clock drift: offset shifted by ", shift())});
    sync();
  } else {
    // Overlapping intervals only tighten: each side can move inward, never outward, and each move
    // emits its own sync record.
    if (cl > lo) {
      out.bounds.lower = cl;
      sync();
    }
    if (cu < hi) {
      out.bounds.upper = cu;
      sync();
    }
  }
  return out;
}

}  // namespace ostrel_net
