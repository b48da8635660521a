// The ownership vocabulary of the render library. Every Vulkan object has
// one owner that destroys it: the instance, the device and the surface are
// reference-counted (InstanceRef, DeviceRef, SurfaceRef); every object made
// from the device is owned by a DeviceChild<H>, which keeps its device alive
// and destroys the handle with the call its handle type calls for; objects
// that several holders keep (a render pass and the pipelines built against
// it, a sampler and the plug-in that binds it) are Shared<H>. So an object
// always goes before what it was made from.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "ostrel/base/result.hpp"
#include "ostrel/render/vk.hpp"

namespace ostrel_render {

// Opens the Vulkan loader library ("libvulkan.so.1") once per process and
// fetches the global entry points. Later calls return the first outcome; a
// failure is retried. The text of a failure names what went wrong.
ostrel::Result<void, std::string> load_vulkan();

class Instance {
 public:
  // Takes ownership of `handle` and points the global entry points at it.
  explicit Instance(VkInstance handle);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  VkInstance handle() const { return handle_; }

 private:
  VkInstance handle_;
};
using InstanceRef = std::shared_ptr<const Instance>;

class Device {
 public:
  Device(VkDevice handle, VkPhysicalDevice physical, InstanceRef instance);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  VkDevice handle() const { return handle_; }
  VkPhysicalDevice physical() const { return physical_; }
  const InstanceRef& instance() const { return instance_; }

 private:
  VkDevice handle_;
  VkPhysicalDevice physical_;
  InstanceRef instance_;
};
using DeviceRef = std::shared_ptr<const Device>;

class Surface {
 public:
  Surface(VkSurfaceKHR handle, InstanceRef instance);
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  VkSurfaceKHR handle() const { return handle_; }
  const InstanceRef& instance() const { return instance_; }

 private:
  VkSurfaceKHR handle_;
  InstanceRef instance_;
};
using SurfaceRef = std::shared_ptr<const Surface>;

// How each kind of object made from a device is destroyed: one overload per
// handle type (non-dispatchable handles are distinct pointer types on the
// 64-bit targets this library builds for).
static_assert(sizeof(void*) == 8, "handle types must be distinct types for the destroyer overloads");
void destroy_child(VkDevice device, VkBuffer handle);
void destroy_child(VkDevice device, VkBufferView handle);
void destroy_child(VkDevice device, VkImage handle);
void destroy_child(VkDevice device, VkImageView handle);
void destroy_child(VkDevice device, VkSampler handle);
void destroy_child(VkDevice device, VkShaderModule handle);
void destroy_child(VkDevice device, VkPipeline handle);
void destroy_child(VkDevice device, VkPipelineLayout handle);
void destroy_child(VkDevice device, VkDescriptorSetLayout handle);
void destroy_child(VkDevice device, VkDescriptorPool handle);
void destroy_child(VkDevice device, VkRenderPass handle);
void destroy_child(VkDevice device, VkFramebuffer handle);
void destroy_child(VkDevice device, VkCommandPool handle);
void destroy_child(VkDevice device, VkFence handle);
void destroy_child(VkDevice device, VkSemaphore handle);
void destroy_child(VkDevice device, VkQueryPool handle);
void destroy_child(VkDevice device, VkSwapchainKHR handle);

// The owner of one object made from a device: move-only, destroys the object
// (before the device it keeps alive) when it goes or is reset.
template <class H>
class DeviceChild {
 public:
  DeviceChild() = default;
  DeviceChild(DeviceRef device, H handle) : device_(std::move(device)), handle_(handle) {}
  ~DeviceChild() { reset(); }
  DeviceChild(DeviceChild&& o) noexcept : device_(std::move(o.device_)), handle_(std::exchange(o.handle_, H{})) {}
  DeviceChild& operator=(DeviceChild&& o) noexcept {
    if (this != &o) {
      reset();
      device_ = std::move(o.device_);
      handle_ = std::exchange(o.handle_, H{});
    }
    return *this;
  }
  DeviceChild(const DeviceChild&) = delete;
  DeviceChild& operator=(const DeviceChild&) = delete;

  H handle() const { return handle_; }
  const DeviceRef& device() const { return device_; }
  explicit operator bool() const { return handle_ != H{}; }

  void reset() {
    if (handle_ != H{} && device_) destroy_child(device_->handle(), handle_);
    handle_ = H{};
    device_.reset();
  }

 private:
  DeviceRef device_;
  H handle_{};
};

// An object made from a device that several holders keep alive; destroyed
// with its last holder.
template <class H>
using Shared = std::shared_ptr<const DeviceChild<H>>;

// Takes ownership of `handle` as a shared object.
template <class H>
Shared<H> share(DeviceRef device, H handle) {
  return std::make_shared<const DeviceChild<H>>(std::move(device), handle);
}

}  // namespace ostrel_render
