/*
 * Checks each of the five built-in SPIR-V modules. For each one it verifies the recorded name, the
 * magic and version 1.0 header words, and that size_bytes is four bytes per word. It then walks
 * the instruction stream to find an OpEntryPoint named main for the expected stage, using
 * literal_at to read the packed string operand.
 */
#include <gtest/gtest.h>

#include <string>

#include "ostrel/render/pipelines/builtin_spirv.hpp"

namespace ostrel_render::builtin_spirv {
namespace {

// Decodes the literal string starting at word i.
std::string literal_at(std::span<const uint32_t> words, size_t i) {
  // SPIR-V packs four characters per word, lowest byte first. Reading stops at the first zero
  // byte, or returns what was read if the words run out.
  std::string s;
  for (; i < words.size(); ++i)
    for (int b = 0; b < 4; ++b) {
      const char c = static_cast<char>((words[i] >> (8 * b)) & 0xff);
      if (c == '\0') return s;
      s += c;
    }
  return s;
}

struct ModuleCase {
  const ShaderWords* module;
  const char* name;
  uint32_t execution_model;  // 0 vertex, 4 fragment
};

class BuiltinModuleTest : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(BuiltinModuleTest, IsASpirv10ModuleWithEntryPointMain) {
  const ModuleCase& c = GetParam();
  const std::span<const uint32_t> w = c.module->words;
  EXPECT_STREQ(c.module->name, c.name);
  ASSERT_GT(w.size(), 5u);
  EXPECT_EQ(w[0], 0x07230203u);  // magic
  EXPECT_EQ(w[1], 0x00010000u);  // version 1.0
  EXPECT_EQ(c.module->size_bytes(), w.size() * 4);

  bool found = false;
  // Instructions start after the five header words. Each instruction's first word holds its word
  // count in the high 16 bits and its opcode in the low 16.
  for (size_t i = 5; i < w.size();) {
    const uint32_t count = w[i] >> 16;
    const uint32_t opcode = w[i] & 0xffff;
    // A zero count would leave i unchanged and loop forever, so it is asserted before advancing.
    ASSERT_GT(count, 0u);
    if (opcode == 15 /* OpEntryPoint */) {
      // OpEntryPoint operands are the execution model, the entry point id, then the name string at
      // word i + 3.
      EXPECT_EQ(w[i + 1], c.execution_model);
      EXPECT_EQ(literal_at(w, i + 3), "main");
      found = true;
    }
    i += count;
  }
  EXPECT_TRUE(found);
}

INSTANTIATE_TEST_SUITE_P(FiveModules, BuiltinModuleTest,
                         ::testing::Values(ModuleCase{&fullscreen_vert, "fullscreen.vert", 0},
                                           ModuleCase{&shading_frag, "shading.frag", 4},
                                           ModuleCase{&blur1_frag, "blur1.frag", 4},
                                           ModuleCase{&blur2_frag, "blur2.frag", 4},
                                           ModuleCase{&post_frag, "post.frag", 4}));

}  // namespace
}  // namespace ostrel_render::builtin_spirv
