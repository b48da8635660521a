// The texts of the statistics overlay, as pure functions of the frame
// statistics and the status values. Numbers are written with std::to_chars
// (no locale): round-to-nearest at the stated decimals, "inf", "-inf" and
// "NaN" for the special values.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "ostrel/client/state/state.hpp"
#include "ostrel/render/renderer/timing.hpp"

namespace ostrel_client::stats_format {

inline constexpr size_t kTimingLines = 12;
inline constexpr size_t kStatusLines = 4;

// v with `decimals` digits after the point.
std::string fixed(float v, int decimals);

// fixed(v, decimals), padded on the left with spaces to at least `width`.
std::string space_padded(float v, int width, int decimals);

// fixed(v, decimals), padded with zeros to at least `width`, placed after
// the minus sign when there is one ("-0.50", "01.00").
std::string zero_padded(float v, int width, int decimals);

// Lines 1 to 12 from the 60-frame sums: the frame rate 60000 / frame sum,
// then the average milliseconds per frame of each pass, of the render time
// outside the passes, of the whole command buffer, the processor and the
// whole frame. f32 arithmetic throughout.
std::array<std::string, kTimingLines> timing_texts(const ostrel_render::TimingValues& sums60);

// Lines 13 to 16: white level, ambient, server clock estimate width, date.
std::array<std::string, kStatusLines> status_texts(const StatusValues& status);

}  // namespace ostrel_client::stats_format
