/*
 * Builds and draws the sky background: a galaxy cubemap on a cube mesh, then a point list of
 * stars, both in the transparent pass with depth testing but no depth writes. create gathers every
 * resource into a Parts value and hands it to the constructor only at the end, so any failure
 * returns before a plug-in exists. Both pipelines share one descriptor set, with the uniform
 * record at binding 0 and the galaxy texture at binding 1, next to the camera set. update rewrites
 * the host-mapped uniform record from the orbit state.
 */
#include "ostrel/client/plugins/stars.hpp"

#include <array>
#include <cstring>
#include <span>
#include <utility>
#include <variant>

#include "ostrel/client/files.hpp"
#include "ostrel/render/sampler_info.hpp"

namespace ostrel_client {

using ostrel_render::Buffer;
using ostrel_render::Pipeline;
using ostrel_render::RenderResult;
using ostrel_render::Shared;

namespace {

constexpr const char* kStarFile = "meshes/star/star_vertices.bin";
constexpr const char* kGalaxyTexture = "milkyway_cubemap_BC1";

// Linear filtering within the one level; the level-of-detail range stays
// near the base level.
VkSamplerCreateInfo galaxy_sampler_info() {
  return ostrel_render::sampler_create_info({.max_lod = 0.25f});
}

// Makes a single-descriptor layout binding with the given number, type and shader stages.
VkDescriptorSetLayoutBinding binding(uint32_t number, VkDescriptorType type, VkShaderStageFlags stages) {
  VkDescriptorSetLayoutBinding b{};
  b.binding = number;
  b.descriptorType = type;
  b.descriptorCount = 1;
  b.stageFlags = stages;
  return b;
}

// Render-library failures become the client's Render kind.
template <class T>
ClientResult<T> render(RenderResult<T> r) {
  if (!r.ok()) return ostrel::Err{ClientError(std::move(r).error())};
  // The void case has no value to move, so it returns an empty success.
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(r).value();
  }
}

}  // namespace

// Holds create's intermediate resources; the two buffers are optional so create can fill them in
// later, and uniform_buffer must be set before the constructor dereferences it.
struct StarsPlugin::Parts {
  Pipeline galaxy_pipeline;
  Pipeline stars_pipeline;
  VkDescriptorSet set = VK_NULL_HANDLE;
  Shared<VkDescriptorSetLayout> set_layout;
  std::optional<Buffer> uniform_buffer;
  std::optional<Buffer> vertex_buffer;
  uint32_t star_count = 0;
  Shared<VkImageView> galaxy_view;
  ostrel_render::SharedImage galaxy_texture;
  ostrel_render::MeshBuffers cube;
  Shared<VkSampler> sampler;
  VkDescriptorSet camera_set = VK_NULL_HANDLE;
  std::shared_ptr<const State> state;
};

// Moves each resource out of Parts; *p.uniform_buffer requires that create has set it, while
// vertex_buffer may stay empty when the star file lists no stars.
StarsPlugin::StarsPlugin(Parts&& p)
    : galaxy_pipeline_(std::move(p.galaxy_pipeline)),
      stars_pipeline_(std::move(p.stars_pipeline)),
      set_(p.set),
      set_layout_(std::move(p.set_layout)),
      uniform_buffer_(std::move(*p.uniform_buffer)),
      vertex_buffer_(std::move(p.vertex_buffer)),
      star_count_(p.star_count),
      galaxy_view_(std::move(p.galaxy_view)),
      galaxy_texture_(std::move(p.galaxy_texture)),
      cube_(std::move(p.cube)),
      sampler_(std::move(p.sampler)),
      camera_set_(p.camera_set),
      state_(std::move(p.state)) {}

// std::visit turns whichever alternative the read error holds into a ClientError.
ClientResult<std::vector<StarVertex>> StarsPlugin::decode_star_vertices(ByteInput& input) {
  auto stars = read_star_vertices(input);
  if (!stars.ok()) {
    return std::visit([](auto&& e) { return ostrel::Err{ClientError(std::move(e))}; }, std::move(stars).error());
  }
  return std::move(stars).value();
}

// The descriptor stays open until decoding returns, because the input reads straight from it.
ClientResult<std::vector<StarVertex>> StarsPlugin::read_star_file(const std::filesystem::path& path) {
  ostrel::UniqueFd fd = OSTREL_TRY(open_for_reading(path));
  FdInput input(fd.get());
  return decode_star_vertices(input);
}

ostrel_math::Mat4d StarsPlugin::galaxy_matrix(const ostrel_orbit::OrbitalSystem& system) {
  return stars::galaxy_rotation_for(system.sky_orientation());
}

ClientResult<std::unique_ptr<StarsPlugin>> StarsPlugin::create(ostrel_render::Renderer& renderer,
                                                               const ClientConfig& config,
                                                               std::shared_ptr<const State> state,
                                                               Shared<VkDescriptorSetLayout> camera_layout,
                                                               VkDescriptorSet camera_set) {
  Parts p;
  p.sampler = OSTREL_TRY(render(renderer.create_sampler(galaxy_sampler_info())));
  p.cube = OSTREL_TRY(render(renderer.load_mesh("cubemap", "cubemap")));
  p.galaxy_texture = OSTREL_TRY(render(renderer.load_texture(kGalaxyTexture)));
  // The image view is created from the texture loaded on the previous line, so the two stay in
  // this order.
  p.galaxy_view = OSTREL_TRY(render(renderer.create_image_view(*p.galaxy_texture)));

  // An empty star list creates no vertex buffer, and record_transparent then draws only the
  // galaxy.
  const std::vector<StarVertex> stars = OSTREL_TRY(read_star_file(renderer.asset_path() / kStarFile));
  if (!stars.empty()) {
    p.vertex_buffer.emplace(OSTREL_TRY(render(Buffer::new_with_data(
        renderer.device(), renderer.memory(), renderer.commands(), renderer.staging_buffer(), stars,
        VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, true, "Star Vertex Buffer"))));
  }

  p.uniform_buffer.emplace(OSTREL_TRY(render(Buffer::create_host<StarsUniforms>(
      renderer.device(), renderer.memory(), 1, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, true, "Stars Uniforms"))));
  // The record is filled from the orbit state under its read lock before the descriptor set points
  // at the buffer.
  StarsUniforms first;
  {
    auto sky = state->orbit.read();
    first = stars::uniforms_of(sky->orbit);
  }
  OSTREL_TRY(render(p.uniform_buffer->block().write(first, 0)));

  auto [layout, set] = OSTREL_TRY(render(renderer.create_descriptor_set(
      0, {binding(0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT),
          binding(1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_SHADER_STAGE_FRAGMENT_BIT)})));
  p.set_layout = std::move(layout);
  p.set = set;
  // The descriptor covers exactly one StarsUniforms record from offset 0.
  VkDescriptorBufferInfo buffer_info{p.uniform_buffer->handle(), 0, sizeof(StarsUniforms)};
  // The galaxy image is described in the shader-read-only layout for sampling at binding 1.
  VkDescriptorImageInfo image_info{p.sampler->handle(), p.galaxy_view->handle(),
                                   VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
  std::array<VkWriteDescriptorSet, 2> writes{};
  // The fields both writes share are set once, then each write gets its own binding and type.
  for (VkWriteDescriptorSet& w : writes) {
    w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    w.dstSet = p.set;
    w.descriptorCount = 1;
  }
  writes[0].dstBinding = 0;
  writes[0].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
  writes[0].pBufferInfo = &buffer_info;
  writes[1].dstBinding = 1;
  writes[1].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
  writes[1].pImageInfo = &image_info;
  vkUpdateDescriptorSets(renderer.device()->handle(), static_cast<uint32_t>(writes.size()), writes.data(), 0,
                         nullptr);

  // The star pixelation setting from the config becomes a specialization constant of the star
  // vertex shader, fixed when the pipeline is built.
  const ostrel_render::Specialization pixelation =
      stars::star_pixelation_constant(config.graphics.star_pixelation);
  // Stars add their light onto what is already drawn and test depth without writing it, so
  // geometry still hides them and overlapping stars do not block each other.
  p.stars_pipeline = OSTREL_TRY(render(renderer.create_pipeline(
      {.set_layouts = {camera_layout, p.set_layout},
       .vertex_shader = "stars.vert",
       .vertex_specialization = pixelation,
       .fragment_shader = "stars.frag",
       .vertex_input = ostrel_render::vertex::layout_vec3_vec3(),
       .topology = VK_PRIMITIVE_TOPOLOGY_POINT_LIST,
       .cull_mode = VK_CULL_MODE_BACK_BIT,
       .front_face = VK_FRONT_FACE_COUNTER_CLOCKWISE,
       .depth = ostrel_render::DepthTestWrite{.test = true, .write = false},
       .blend = {ostrel_render::BlendMode::Additive},
       .pass = ostrel_render::PluginPass::Transparent})));
  // Unlike the star pipeline, this one counts clockwise winding as front-facing, so back-face
  // culling keeps the cube faces that appear clockwise to the viewer.
  p.galaxy_pipeline = OSTREL_TRY(render(renderer.create_pipeline(
      {.set_layouts = {camera_layout, p.set_layout},
       .vertex_shader = "galaxy.vert",
       .fragment_shader = "galaxy.frag",
       .vertex_input = ostrel_render::vertex::layout_vec3(),
       .topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST,
       .cull_mode = VK_CULL_MODE_BACK_BIT,
       .front_face = VK_FRONT_FACE_CLOCKWISE,
       .depth = ostrel_render::DepthTestWrite{.test = true, .write = false},
       .blend = {ostrel_render::BlendMode::Off},
       .pass = ostrel_render::PluginPass::Transparent})));

  // The count is narrowed to 32 bits for vkCmdDraw.
  p.star_count = static_cast<uint32_t>(stars.size());
  p.camera_set = camera_set;
  p.state = std::move(state);
  return std::unique_ptr<StarsPlugin>(new StarsPlugin(std::move(p)));
}

// The galaxy is drawn first and the stars are blended additively over it; both pipelines bind the
// same two sets as set 0 and set 1.
void StarsPlugin::record_transparent(VkCommandBuffer cmd) {
  const std::array<VkDescriptorSet, 2> sets = {camera_set_, set_};
  const VkDeviceSize zero = 0;

  vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, galaxy_pipeline_.pipeline->handle());
  vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, galaxy_pipeline_.layout->handle(), 0,
                          static_cast<uint32_t>(sets.size()), sets.data(), 0, nullptr);
  const VkBuffer cube_vertices = cube_.vertex_buffer->handle();
  vkCmdBindVertexBuffers(cmd, 0, 1, &cube_vertices, &zero);
  vkCmdBindIndexBuffer(cmd, cube_.index_buffer->handle(), 0, VK_INDEX_TYPE_UINT16);
  vkCmdDrawIndexed(cmd, cube_.index_count, 1, 0, 0, 0);

  // Without a vertex buffer no stars were read, so only the galaxy is drawn.
  if (!vertex_buffer_) return;
  vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, stars_pipeline_.pipeline->handle());
  vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, stars_pipeline_.layout->handle(), 0,
                          static_cast<uint32_t>(sets.size()), sets.data(), 0, nullptr);
  const VkBuffer star_vertices = vertex_buffer_->handle();
  vkCmdBindVertexBuffers(cmd, 0, 1, &star_vertices, &zero);
  vkCmdDraw(cmd, star_count_, 1, 0, 0);
}

// Marks the block dirty, then has stars::write_uniforms write through the raw mapped pointer; it
// returns false on every call.
ostrel_render::RenderResult<bool> StarsPlugin::update(ostrel_render::ParamsUBO&, const ostrel_render::TimingStats&) {
  ostrel_render::Block& block = uniform_buffer_.block();
  block.set_dirty();
  stars::write_uniforms(state_->orbit, block.host_ptr());
  return false;
}

// Returns a copy read back from the mapped memory, so later updates do not change the returned
// value.
StarsUniforms StarsPlugin::mapped_uniforms() const {
  StarsUniforms u;
  std::memcpy(&u, uniform_buffer_.block().host_ptr(), sizeof u);
  return u;
}

}  // namespace ostrel_client
