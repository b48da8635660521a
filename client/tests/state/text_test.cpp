/*
 * Checks UiText. add_line, run against a State, takes each id from next_id under the ui_text lock,
 * overwrites any line already stored at that id, wraps the counter at UINT32_MAX and leaves the
 * dirty mark as it was. set_line stores under any id and marks the table dirty. line_width decodes
 * UTF-8 and adds each glyph's advance scaled by size over line height, and the last test applies
 * it to the generated atlases.
 */
#include "ostrel/client/state/text.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "ostrel/client/state/state.hpp"
#include "state/state_test_support.hpp"

namespace ostrel_client {
namespace {

using testing_support::make_state;

// Lines default to Inconsolata at size 18.
TextLine line(std::string text, Font font = Font::InconsolataRegular, uint8_t size = 18) {
  TextLine l;
  l.text = std::move(text);
  l.size = size;
  l.font = font;
  return l;
}

TEST(UiText, AddLineHandsOutConsecutiveIdsAndLeavesDirtyAlone) {
  auto state = make_state();
  ASSERT_TRUE(state);
  // dirty is cleared first, so the check at the end shows that add_line never set it.
  state->ui_text.write()->dirty = false;
  auto [a, la] = UiText::add_line(*state, line("first"));
  auto [b, lb] = UiText::add_line(*state, line("second"));
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 1u);
  EXPECT_EQ(la.text, "first");
  EXPECT_EQ(lb.text, "second");
  auto table = state->ui_text.read();
  EXPECT_EQ(table->next_id, 2u);
  EXPECT_EQ(table->lines.at(0).text, "first");  // not disturbed by the second
  EXPECT_EQ(table->lines.at(1).text, "second");
  EXPECT_FALSE(table->dirty);
}

TEST(UiText, AddLineReplacesAStoredLineAndWrapsTheId) {
  auto state = make_state();
  ASSERT_TRUE(state);
  {
    auto t = state->ui_text.write();
    // A line already sits at the highest id, so add_line has to overwrite it.
    t->lines[UINT32_MAX] = line("old");
    t->next_id = UINT32_MAX;
  }
  auto [id, l] = UiText::add_line(*state, line("new"));
  EXPECT_EQ(id, UINT32_MAX);
  auto t = state->ui_text.read();
  EXPECT_EQ(t->lines.at(UINT32_MAX).text, "new");
  // After the highest id is handed out, next_id wraps to 0.
  EXPECT_EQ(t->next_id, 0u);
}

// Two threads take 200 ids each from a fresh table, so together they must use each id from 0 to
// 399 exactly once.
TEST(UiText, IdsFromTwoThreadsAreEachUsedOnce) {
  auto state = make_state();
  ASSERT_TRUE(state);
  std::vector<uint32_t> ids_a, ids_b;
  std::thread ta([&] {
    for (int i = 0; i < 200; ++i) ids_a.push_back(UiText::add_line(*state, line("a")).first);
  });
  std::thread tb([&] {
    for (int i = 0; i < 200; ++i) ids_b.push_back(UiText::add_line(*state, line("b")).first);
  });
  ta.join();
  tb.join();
  std::vector<bool> seen(400, false);
  for (auto* ids : {&ids_a, &ids_b}) {
    for (size_t i = 0; i < ids->size(); ++i) {
      ASSERT_LT((*ids)[i], 400u);
      EXPECT_FALSE(seen[(*ids)[i]]);
      seen[(*ids)[i]] = true;
      if (i > 0) {
        EXPECT_GT((*ids)[i], (*ids)[i - 1]);  // in each thread's order
      }
    }
  }
  // The 400 ids are all different, so 400 separate lines are stored.
  EXPECT_EQ(state->ui_text.read()->lines.size(), 400u);
}

TEST(UiText, SetLineReplacesOrAddsAndMarksDirty) {
  UiText t;
  t.dirty = false;
  // The id here does not come from next_id, which stays at 0.
  t.set_line(7, line("never handed out"));
  EXPECT_TRUE(t.dirty);
  EXPECT_EQ(t.lines.at(7).text, "never handed out");
  EXPECT_EQ(t.next_id, 0u);
  t.dirty = false;
  t.set_line(7, line("changed"));
  EXPECT_TRUE(t.dirty);
  // Setting id 7 a second time replaces its line instead of adding another.
  EXPECT_EQ(t.lines.size(), 1u);
  EXPECT_EQ(t.lines.at(7).text, "changed");
}

// Width is the sum of advance × size / line_height over the glyphs found. For "ab" at size 20 with
// line height 40, the scale is 0.5, so 20 × 0.5 + 10 × 0.5 = 15; ten "b" at size 13 give 10 × 10 ×
// 13/40 = 32.5.
TEST(UiText, LineWidthTable) {
  UiText t;
  FontAtlas& f = t.fonts[static_cast<size_t>(Font::NotoSerifLightItalic)];
  f.line_height = 40.0f;
  f.margin = 4.0f;
  f.map[U'a'] = Glyph{{0, 0, 30, 30}, -5.0f, 20.0f, 7.0f};
  f.map[U'b'] = Glyph{{0, 0, 1, 1}, 0.0f, 10.0f, 0.0f};
  f.map[U'\u2021'] = Glyph{{0, 0, 1, 1}, 0.0f, 30.0f, 0.0f};
  f.map[U'\U0001F600'] = Glyph{{0, 0, 1, 1}, 0.0f, 50.0f, 0.0f};
  struct Case {
    std::string text;
    uint8_t size;
    float width;
  } cases[] = {
      {"", 20, 0.0f},
      {"zzz", 20, 0.0f},                             // nothing in the atlas
      {"ab", 0, 0.0f},                               // size 0
      {"a", 40, 20.0f},                              // size = line height: the advance itself
      {"a", 20, 10.0f},                              // offsets, rectangle and margin do not count
      {"ab", 20, 15.0f},
      {"azb", 20, 15.0f},                            // a missing character adds nothing
      {"a\xE2\x80\xA1", 20, 25.0f},                  // three-byte UTF-8
      {"\xF0\x9F\x98\x80", 20, 25.0f},               // four-byte UTF-8
      {"a\xFF" "b", 20, 15.0f},                      // a stray byte is skipped, the rest still counts
      {"b\xE2\x80", 20, 5.0f},                       // a cut-off sequence at the end
      {"bbbbbbbbbb", 13, 32.5f},
  };
  // In the multi-byte cases, the three-byte character adds 30 × 0.5 = 15 to the 10 from "a", and
  // the four-byte character alone adds 50 × 0.5 = 25.
  for (const Case& c : cases) {
    TextLine l = line(c.text, Font::NotoSerifLightItalic, c.size);
    EXPECT_FLOAT_EQ(t.line_width(l), c.width) << c.text << " at " << int{c.size};
  }
  // The sum runs in f32, glyph by glyph, each advance scaled first.
  const float s = 13.0f / 40.0f;
  // 13/40 has no exact binary value, so the float sum can differ from 32.5 in its last bits.
  // Adding the glyphs in the same order, as float, lets EXPECT_EQ match exactly.
  float sum = 0;
  for (int i = 0; i < 10; ++i) sum += 10.0f * s;
  EXPECT_EQ(t.line_width(line("bbbbbbbbbb", Font::NotoSerifLightItalic, 13)), sum);
}

TEST(UiText, MeasuresTheGeneratedAtlases) {
  auto state = make_state();
  ASSERT_TRUE(state);
  auto t = state->ui_text.read();
  // Inconsolata is monospaced: ten characters are ten advances.
  const FontAtlas& mono = t->atlas(Font::InconsolataRegular);
  // One "P" at size 14 must measure between 3 and 14.
  const float one = t->line_width(line("P", Font::InconsolataRegular, 14));
  EXPECT_GT(one, 3.0f);
  EXPECT_LT(one, 14.0f);
  // All ten characters have the same advance, so the line is exactly ten times the width of one
  // "P".
  EXPECT_FLOAT_EQ(t->line_width(line("Pellimar> ", Font::InconsolataRegular, 14)), 10.0f * one);
  // A single glyph's width is exactly its advance scaled by 14 over the atlas's line height.
  EXPECT_EQ(one, mono.map.at(U'P').advance * (14.0f / mono.line_height));
}

}  // namespace
}  // namespace ostrel_client
