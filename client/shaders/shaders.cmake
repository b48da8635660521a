# The scene's shader modules: every *.vert and *.frag in this folder is
# compiled by glslc for Vulkan 1.0, checked with spirv-val and written to
# ${OSTREL_ASSET_DIR}/shaders/<file name>.spv, where the renderer's shader
# cache finds it by name ("stars.vert" -> shaders/stars.vert.spv).
# Shared GLSL blocks live in include/ and are pulled in with #include.
find_program(OSTREL_GLSLC glslc REQUIRED)
find_program(OSTREL_SPIRV_VAL spirv-val REQUIRED)

set(ostrel_client_shader_dir ${CMAKE_CURRENT_LIST_DIR})
set(ostrel_client_shader_out ${OSTREL_ASSET_DIR}/shaders)
file(MAKE_DIRECTORY ${ostrel_client_shader_out})
file(GLOB ostrel_client_shader_sources CONFIGURE_DEPENDS
  ${ostrel_client_shader_dir}/*.vert ${ostrel_client_shader_dir}/*.frag)
file(GLOB ostrel_client_shader_includes CONFIGURE_DEPENDS ${ostrel_client_shader_dir}/include/*.glsl)

set(ostrel_client_spv_files "")
foreach(src IN LISTS ostrel_client_shader_sources)
  get_filename_component(name ${src} NAME)
  set(spv ${ostrel_client_shader_out}/${name}.spv)
  add_custom_command(
    OUTPUT ${spv}
    COMMAND ${OSTREL_GLSLC} --target-env=vulkan1.0 -Werror -I ${ostrel_client_shader_dir}/include -o ${spv} ${src}
    COMMAND ${OSTREL_SPIRV_VAL} --target-env vulkan1.0 ${spv}
    DEPENDS ${src} ${ostrel_client_shader_includes}
    COMMENT "Compiling and validating scene shader ${name}"
    VERBATIM)
  list(APPEND ostrel_client_spv_files ${spv})
endforeach()
add_custom_target(ostrel_client_shaders ALL DEPENDS ${ostrel_client_spv_files})
