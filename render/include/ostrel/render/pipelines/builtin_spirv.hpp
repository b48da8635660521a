// The built-in full-screen shader modules, compiled from render/shaders at
// build time and carried inside the library as SPIR-V words.
#pragma once

#include <cstdint>
#include <span>

namespace ostrel_render::builtin_spirv {

struct ShaderWords {
  const char* name;  // the source file name, such as "post.frag"
  std::span<const uint32_t> words;

  std::size_t size_bytes() const { return words.size_bytes(); }
};

extern const ShaderWords fullscreen_vert;  // vertex stage of all four full-screen pipelines
extern const ShaderWords shading_frag;
extern const ShaderWords blur1_frag;
extern const ShaderWords blur2_frag;
extern const ShaderWords post_frag;

}  // namespace ostrel_render::builtin_spirv
