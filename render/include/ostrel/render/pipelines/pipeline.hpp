// The one graphics-pipeline builder of the program (see
// pipeline_create_info.hpp for the state it fixes).
#pragma once

#include "ostrel/render/error.hpp"
#include "ostrel/render/pipelines/pipeline_create_info.hpp"
#include "ostrel/render/vk.hpp"
#include "ostrel/render/setup/handles.hpp"

namespace ostrel_render {

// A graphics pipeline with its layout. Plug-ins bind `pipeline` and use
// `layout` when binding descriptor sets.
struct Pipeline {
  Shared<VkPipelineLayout> layout;
  Shared<VkPipeline> pipeline;

  static RenderResult<Pipeline> create(const DeviceRef& device, const PipelineSettings& settings);
};

}  // namespace ostrel_render
