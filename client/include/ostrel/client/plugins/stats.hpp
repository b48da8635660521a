// The statistics overlay: sixteen lines of the shared text table showing the
// frame rate, the average time of each render pass and of the whole frame,
// the white level and ambient value of the sky lighting, the width of the
// server clock estimate and the home world's date. It draws nothing itself;
// whenever the renderer has published new frame statistics it rewrites its
// lines, which the text plug-in (added after it) lays out and draws.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

#include "ostrel/client/state/state.hpp"
#include "ostrel/client/state/text.hpp"
#include "ostrel/render/plugin.hpp"
#include "ostrel/render/renderer/timing.hpp"

namespace ostrel_client {

class StatsPlugin final : public ostrel_render::RenderPlugin {
 public:
  static constexpr size_t kLineCount = 16;
  using Entry = std::pair<uint32_t, TextLine>;

  // The sixteen lines as they are added: one space each, size 18, font 1,
  // no second colour, alpha 255; lines 1-15 a column 190 pixels in from the
  // top right corner, line 16 at the top left.
  static std::array<TextLine, kLineCount> initial_lines();

  // Adds the sixteen lines through UiText::add_line (one write lock each)
  // and keeps their ids. Never fails.
  static std::unique_ptr<StatsPlugin> create(std::shared_ptr<const State> state);

  void record_geometry(VkCommandBuffer) override {}
  void record_transparent(VkCommandBuffer) override {}
  void record_ui(VkCommandBuffer) override {}

  // When the statistics' publication instant differs from the one shown
  // last: formats the timing lines, then the status lines under the read
  // lock of State::status, then sets all sixteen lines under one write lock
  // of State::ui_text (the two locks are never held together). Never asks
  // for re-recording; leaves the parameters alone.
  ostrel_render::RenderResult<bool> update(ostrel_render::ParamsUBO& params,
                                           const ostrel_render::TimingStats& stats) override;
  ostrel_render::RenderResult<void> rebuild(uint32_t, uint32_t) override { return {}; }

  const std::array<Entry, kLineCount>& lines() const { return lines_; }
  ostrel_render::MonotonicClock::time_point last_published() const { return last_published_; }

 private:
  StatsPlugin(std::shared_ptr<const State> state, ostrel_render::MonotonicClock::time_point now)
      : state_(std::move(state)), last_published_(now) {}

  std::shared_ptr<const State> state_;
  ostrel_render::MonotonicClock::time_point last_published_;
  std::array<Entry, kLineCount> lines_;
};

}  // namespace ostrel_client
