/*
 * Creates a pipeline layout and then a graphics pipeline from one PipelineSettings, returning both
 * as handles shared with the device. The layout comes first because the pipeline's create info
 * needs its handle.
 */
#include "ostrel/render/pipelines/pipeline.hpp"

namespace ostrel_render {

RenderResult<Pipeline> Pipeline::create(const DeviceRef& device, const PipelineSettings& settings) {
  const PipelineCreateInfo info(settings);
  const VkDevice dev = device->handle();

  VkPipelineLayout layout = VK_NULL_HANDLE;
  OSTREL_TRY(vk_check(vkCreatePipelineLayout(dev, &info.layout_info(), nullptr, &layout)));
  // Owned from here: a refused pipeline releases the layout.
  Shared<VkPipelineLayout> shared_layout = share(device, layout);

  const VkGraphicsPipelineCreateInfo create = info.pipeline_info(layout);
  VkPipeline pipeline = VK_NULL_HANDLE;
  OSTREL_TRY(vk_check(vkCreateGraphicsPipelines(dev, VK_NULL_HANDLE, 1, &create, nullptr, &pipeline)));
  return Pipeline{std::move(shared_layout), share(device, pipeline)};
}

}  // namespace ostrel_render
