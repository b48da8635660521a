// Laying out the whole text overlay once per update: the five fixed lines
// and the statistics overlay's sixteen, with the generated atlases, written
// into host memory the size of the glyph vertex buffer. This is the work the
// text plug-in does on the graphics thread after every statistics
// publication and every resize.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "ostrel/client/state/fonts.hpp"
#include "ostrel/client/plugins/stats_format.hpp"
#include "ostrel/client/plugins/text_layout.hpp"

namespace {

using namespace ostrel_client;

// Plain host memory in place of the mapped buffer.
class MemorySink final : public TextVertexSink {
 public:
  ostrel_render::RenderResult<void> write(std::span<const TextVertex> v, uint64_t offset) override {
    std::memcpy(buffer_.data() + offset, v.data(), v.size_bytes());
    return {};
  }

 private:
  std::vector<TextVertex> buffer_ = std::vector<TextVertex>(kTextVertexCapacity);
};

TextLine line(std::string text, float ax, float ay, int32_t ox, int32_t oy, uint8_t size, Font font) {
  TextLine l;
  l.text = std::move(text);
  l.anchor_x = ax;
  l.anchor_y = ay;
  l.offset_x = ox;
  l.offset_y = oy;
  l.size = size;
  l.font = font;
  return l;
}

// The client's twenty-one lines with texts as long as they get.
UiText overlay(UiText table) {
  uint32_t id = 0;
  auto add = [&](TextLine l) { table.lines[id++] = std::move(l); };
  add(line("The Veshmir", 0.0f, 0.0f, 8, 28, 32, Font::Planewalker));
  add(line("0.9.0-0123abcd", 1.0f, 1.0f, -115, -5, 10, Font::GudeaRegular));
  add(line("Pellimar> ", 0.02f, 0.98f, 10, -10, 14, Font::InconsolataRegular));
  add(line("Chat might go down here somewhere", 0.02f, 0.98f, 80, -10, 14, Font::InconsolataRegular));
  add(line("This is a technology demo only.  See https://example.invalid/", 0.5f, 0.0f, -180, 20, 12,
           Font::NotoSerifLightItalic));
  ostrel_render::TimingValues sums{};
  for (size_t i = 0; i < sums.size(); ++i) sums[i] = 100.0f + 37.0f * static_cast<float>(i);
  StatusValues status;
  status.date = ostrel_orbit::AlbednaDate{251, 3, 12.5f};
  int32_t y = 22;
  for (const std::string& text : stats_format::timing_texts(sums)) {
    add(line(text, 1.0f, 0.0f, -190, y, 18, Font::InconsolataRegular));
    y += 18;
  }
  const auto status_texts = stats_format::status_texts(status);
  for (size_t i = 0; i < 3; ++i) add(line(status_texts[i], 1.0f, 0.0f, -190, 247 + 18 * static_cast<int32_t>(i), 18,
                                          Font::InconsolataRegular));
  add(line(status_texts[3], 0.0f, 0.0f, 10, 55, 18, Font::InconsolataRegular));
  return table;
}

void BM_LayOutWholeOverlay(benchmark::State& state) {
  auto atlases = fonts::load_atlases(OSTREL_CLIENT_ASSET_DIR);
  if (!atlases.ok()) {
    state.SkipWithError(atlases.error().display().c_str());
    return;
  }
  const std::array<FontAtlas, kFontCount> fonts = atlases.value().fonts;
  Locked<UiText> table("State::ui_text", overlay(std::move(atlases).value()));
  TextLayout layout(fonts, 1920, 1080);
  MemorySink sink;
  for (auto _ : state) {
    table.write()->dirty = true;
    auto r = layout.update(table, sink);
    benchmark::DoNotOptimize(r);
  }
  state.counters["vertices"] = layout.vertex_count();
}
BENCHMARK(BM_LayOutWholeOverlay);

}  // namespace

BENCHMARK_MAIN();
