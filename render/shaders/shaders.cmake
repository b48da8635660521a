# Built-in full-screen shader modules: compiled from GLSL with glslc for
# Vulkan 1.0 (SPIR-V 1.0), checked with spirv-val, and embedded into
# ostrel_render as word arrays generated in the build tree.
find_program(OSTREL_GLSLC glslc REQUIRED)
find_program(OSTREL_SPIRV_VAL spirv-val REQUIRED)

set(ostrel_shader_src_dir ${CMAKE_CURRENT_LIST_DIR})
set(ostrel_shader_out_dir ${CMAKE_CURRENT_BINARY_DIR}/shaders)
file(MAKE_DIRECTORY ${ostrel_shader_out_dir})

# <source file>:<C++ symbol>
set(ostrel_builtin_shaders
  fullscreen.vert:fullscreen_vert
  shading.frag:shading_frag
  blur1.frag:blur1_frag
  blur2.frag:blur2_frag
  post.frag:post_frag)

set(ostrel_spv_files "")
set(ostrel_spv_modules "")
foreach(entry IN LISTS ostrel_builtin_shaders)
  string(REPLACE ":" ";" parts "${entry}")
  list(GET parts 0 src)
  list(GET parts 1 symbol)
  set(spv ${ostrel_shader_out_dir}/${src}.spv)
  add_custom_command(
    OUTPUT ${spv}
    COMMAND ${OSTREL_GLSLC} --target-env=vulkan1.0 -Werror -o ${spv} ${ostrel_shader_src_dir}/${src}
    COMMAND ${OSTREL_SPIRV_VAL} --target-env vulkan1.0 ${spv}
    DEPENDS ${ostrel_shader_src_dir}/${src}
    COMMENT "Compiling and validating built-in shader ${src}"
    VERBATIM)
  list(APPEND ostrel_spv_files ${spv})
  list(APPEND ostrel_spv_modules "${symbol}=${spv}=${src}")
endforeach()

set(ostrel_spv_cpp ${ostrel_shader_out_dir}/builtin_spirv.cpp)
add_custom_command(
  OUTPUT ${ostrel_spv_cpp}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${ostrel_spv_cpp} "-DMODULES=${ostrel_spv_modules}"
          -P ${ostrel_shader_src_dir}/embed_spirv.cmake
  DEPENDS ${ostrel_spv_files} ${ostrel_shader_src_dir}/embed_spirv.cmake
  COMMENT "Embedding built-in SPIR-V modules"
  VERBATIM)
target_sources(ostrel_render PRIVATE ${ostrel_spv_cpp})
