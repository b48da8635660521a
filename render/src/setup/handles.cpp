/*
 * Loads the Vulkan loader once per process and defines owners for the instance, device and surface
 * handles, each of which destroys its handle in its destructor. Device and Surface each hold an
 * InstanceRef, so the instance outlives them. The destroy_child overloads map each device-owned
 * handle type to its Vulkan destroy call.
 */
#include "ostrel/render/setup/handles.hpp"

#include <mutex>

namespace ostrel_render {

namespace {
// Guards g_loaded, so that concurrent callers initialise the loader at most once.
std::mutex g_load_lock;
bool g_loaded = false;
}  // namespace

ostrel::Result<void, std::string> load_vulkan() {
  std::lock_guard<std::mutex> guard(g_load_lock);
  if (g_loaded) return {};
  // On failure g_loaded stays false, so a later call tries to load again.
  VkResult r = volkInitialize();
  if (r != VK_SUCCESS) return ostrel::Err{std::string("the Vulkan loader library libvulkan.so.1 could not be loaded")};
  g_loaded = true;
  return {};
}

Instance::Instance(VkInstance handle) : handle_(handle) {
  // Instance-level and device-level entry points through this instance's
  // loader trampolines, so they serve every device made from it.
  volkLoadInstance(handle);
}

Instance::~Instance() {
  // A null handle is skipped, so an owner holding no real handle destroys nothing.
  if (handle_ != VK_NULL_HANDLE) vkDestroyInstance(handle_, nullptr);
}

Device::Device(VkDevice handle, VkPhysicalDevice physical, InstanceRef instance)
    : handle_(handle), physical_(physical), instance_(std::move(instance)) {}

Device::~Device() {
  if (handle_ != VK_NULL_HANDLE) vkDestroyDevice(handle_, nullptr);
}

Surface::Surface(VkSurfaceKHR handle, InstanceRef instance) : handle_(handle), instance_(std::move(instance)) {}

Surface::~Surface() {
  // The held instance is still alive here, because the surface owns a reference to it.
  if (handle_ != VK_NULL_HANDLE) vkDestroySurfaceKHR(instance_->handle(), handle_, nullptr);
}

// Each overload destroys through the given device and passes no allocator callbacks.
void destroy_child(VkDevice d, VkBuffer h) { vkDestroyBuffer(d, h, nullptr); }
void destroy_child(VkDevice d, VkBufferView h) { vkDestroyBufferView(d, h, nullptr); }
void destroy_child(VkDevice d, VkImage h) { vkDestroyImage(d, h, nullptr); }
void destroy_child(VkDevice d, VkImageView h) { vkDestroyImageView(d, h, nullptr); }
void destroy_child(VkDevice d, VkSampler h) { vkDestroySampler(d, h, nullptr); }
void destroy_child(VkDevice d, VkShaderModule h) { vkDestroyShaderModule(d, h, nullptr); }
void destroy_child(VkDevice d, VkPipeline h) { vkDestroyPipeline(d, h, nullptr); }
void destroy_child(VkDevice d, VkPipelineLayout h) { vkDestroyPipelineLayout(d, h, nullptr); }
void destroy_child(VkDevice d, VkDescriptorSetLayout h) { vkDestroyDescriptorSetLayout(d, h, nullptr); }
void destroy_child(VkDevice d, VkDescriptorPool h) { vkDestroyDescriptorPool(d, h, nullptr); }
void destroy_child(VkDevice d, VkRenderPass h) { vkDestroyRenderPass(d, h, nullptr); }
void destroy_child(VkDevice d, VkFramebuffer h) { vkDestroyFramebuffer(d, h, nullptr); }
void destroy_child(VkDevice d, VkCommandPool h) { vkDestroyCommandPool(d, h, nullptr); }
void destroy_child(VkDevice d, VkFence h) { vkDestroyFence(d, h, nullptr); }
void destroy_child(VkDevice d, VkSemaphore h) { vkDestroySemaphore(d, h, nullptr); }
void destroy_child(VkDevice d, VkQueryPool h) { vkDestroyQueryPool(d, h, nullptr); }
void destroy_child(VkDevice d, VkSwapchainKHR h) { vkDestroySwapchainKHR(d, h, nullptr); }

}  // namespace ostrel_render
