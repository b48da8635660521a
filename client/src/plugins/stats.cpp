#include "ostrel/client/plugins/stats.hpp"

#include "ostrel/client/plugins/stats_format.hpp"

namespace ostrel_client {

namespace {

struct Placement {
  float anchor_x;
  int32_t offset_x;
  int32_t offset_y;
  TextColour colour;
};

// Lines 1-15: the column at the top right, 18 pixels apart, with wider gaps
// (27) before the lighting values and before the server sync; line 16: the
// date at the top left.
constexpr std::array<Placement, StatsPlugin::kLineCount> kPlacements = {{
    {1.0f, -190, 22, TextColour::Palette5},   // frame rate
    {1.0f, -190, 40, TextColour::Palette3},   // geometry
    {1.0f, -190, 58, TextColour::Palette3},   // shading
    {1.0f, -190, 76, TextColour::Palette3},   // transparent
    {1.0f, -190, 94, TextColour::Palette3},   // first blur
    {1.0f, -190, 112, TextColour::Palette3},  // second blur
    {1.0f, -190, 130, TextColour::Palette3},  // post
    {1.0f, -190, 148, TextColour::Palette3},  // ui
    {1.0f, -190, 166, TextColour::Palette3},  // render time outside the passes
    {1.0f, -190, 184, TextColour::Palette5},  // whole command buffer
    {1.0f, -190, 202, TextColour::Palette5},  // processor time
    {1.0f, -190, 220, TextColour::Palette5},  // whole frame
    {1.0f, -190, 247, TextColour::Palette3},  // white level
    {1.0f, -190, 265, TextColour::Palette3},  // ambient
    {1.0f, -190, 292, TextColour::Palette4},  // server clock estimate
    {0.0f, 10, 55, TextColour::Palette1},     // calendar date
}};

}  // namespace

std::array<TextLine, StatsPlugin::kLineCount> StatsPlugin::initial_lines() {
  std::array<TextLine, kLineCount> out;
  for (size_t i = 0; i < kLineCount; ++i) {
    TextLine& l = out[i];
    l.text = " ";
    l.anchor_x = kPlacements[i].anchor_x;
    l.anchor_y = 0.0f;
    l.offset_x = kPlacements[i].offset_x;
    l.offset_y = kPlacements[i].offset_y;
    l.size = 18;
    l.colour = kPlacements[i].colour;
    l.second_colour = std::nullopt;
    l.font = Font::InconsolataRegular;
    l.alpha = 255;
  }
  return out;
}

std::unique_ptr<StatsPlugin> StatsPlugin::create(std::shared_ptr<const State> state) {
  std::unique_ptr<StatsPlugin> plugin(new StatsPlugin(state, ostrel_render::MonotonicClock::now()));
  auto lines = initial_lines();
  for (size_t i = 0; i < kLineCount; ++i) {
    plugin->lines_[i] = UiText::add_line(*state, std::move(lines[i]));
  }
  return plugin;
}

ostrel_render::RenderResult<bool> StatsPlugin::update(ostrel_render::ParamsUBO&,
                                                      const ostrel_render::TimingStats& stats) {
  if (stats.updated == last_published_) return false;
  last_published_ = stats.updated;

  const auto timing = stats_format::timing_texts(stats.sums60);
  for (size_t i = 0; i < timing.size(); ++i) lines_[i].second.text = timing[i];
  {
    const auto status = stats_format::status_texts(*state_->status.read());
    for (size_t i = 0; i < status.size(); ++i) lines_[timing.size() + i].second.text = status[i];
  }
  {
    auto table = state_->ui_text.write();
    for (const auto& [id, line] : lines_) table->set_line(id, line);
  }
  return false;
}

}  // namespace ostrel_client
