/*
 * Turns the timing sums and status values into the text lines shown by the statistics overlay.
 * timing_texts averages each sum over 60 frames and derives the frame rate. status_texts formats
 * the lighting values, the server sync and the date. Both go through fixed and its two padding
 * helpers. The stats plug-in writes the timing lines first and the status lines after them, so the
 * order of each returned array decides which screen line each value lands on.
 */
#include "ostrel/client/plugins/stats_format.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace ostrel_client::stats_format {

namespace {

using ostrel_render::TimingValue;

float at(const ostrel_render::TimingValues& sums, TimingValue v) { return sums[static_cast<size_t>(v)]; }

}  // namespace

// Prints NaN itself, because a NaN would otherwise go through to_chars and come out as that
// library's own spelling.
std::string fixed(float v, int decimals) {
  if (std::isnan(v)) return "NaN";
  // Enough for the largest f32 (39 integer digits) with any decimals used here.
  char buf[128];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return "NaN";  // not reached: the buffer holds every f32
  return std::string(buf, end);
}

std::string space_padded(float v, int width, int decimals) {
  std::string s = fixed(v, decimals);
  // Pads on the left only and never truncates: 59.94 with width 4 and one decimal is already
  // "59.9", while 5.0 becomes " 5.0".
  if (s.size() < static_cast<size_t>(width)) s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
  return s;
}

std::string zero_padded(float v, int width, int decimals) {
  std::string s = fixed(v, decimals);
  if (s.size() < static_cast<size_t>(width)) {
    // Zeros go after a leading minus sign so the sign stays first: 1.5 with width 5 gives "01.50";
    // a negative value such as -0.05 already fills the width as "-0.05".
    const size_t at_digit = (!s.empty() && s[0] == '-') ? 1 : 0;
    s.insert(at_digit, static_cast<size_t>(width) - s.size(), '0');
  }
  return s;
}

std::array<std::string, kTimingLines> timing_texts(const ostrel_render::TimingValues& sums60) {
  const float frame = at(sums60, TimingValue::Frame);
  const float geometry = at(sums60, TimingValue::Geometry);
  const float shading = at(sums60, TimingValue::Shading);
  const float trans = at(sums60, TimingValue::Trans);
  const float blur1 = at(sums60, TimingValue::Blur1);
  const float blur2 = at(sums60, TimingValue::Blur2);
  const float post = at(sums60, TimingValue::Post);
  const float ui = at(sums60, TimingValue::Ui);
  const float render = at(sums60, TimingValue::Render);
  const float cpu = at(sums60, TimingValue::Cpu);
  // The sum of the seven pass timings, so the "over" line is the render time not covered by any
  // pass, and it can be negative.
  const float passes = geometry + shading + trans + blur1 + blur2 + post + ui;

  // Each value is a sum over 60 frames, so dividing by 60 gives the per-frame average: a sum of 90
  // prints as "01.50".
  auto avg = [](float sum) { return zero_padded(sum / 60.0f, 5, 2); };
  // The frame rate is 60000 divided by the 60-frame sum: a sum of 1000 gives "60.0".
  return {
      "FPS: " + space_padded(60000.0f / frame, 4, 1),
      "    geometry: " + avg(geometry),
      "    shading:  " + avg(shading),
      "    trans:    " + avg(trans),
      "    blur1:    " + avg(blur1),
      "    blur2:    " + avg(blur2),
      "    post:     " + avg(post),
      "    ui:       " + avg(ui),
      "    over:     " + avg(render - passes),
      "  ||render:   " + avg(render),
      "  ||cpu:      " + avg(cpu),
      "frame:        " + avg(frame),
  };
}

// Decimals differ per value (four for white, six for ambient); the date supplies its own text.
std::array<std::string, kStatusLines> status_texts(const StatusValues& status) {
  return {
      "white:      " + fixed(status.white_level, 4),
      "ambient:    " + fixed(status.ambient, 6),
      "svr sync:   " + std::to_string(status.server_sync_ms) + "ms",
      status.date.to_text(),
  };
}

}  // namespace ostrel_client::stats_format
