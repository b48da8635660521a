// Owning, reference-counted Vulkan handles: an object is destroyed with its
// last owner, and every object keeps alive what it was made from (a device
// holds its instance, a surface its instance), so release order follows.
#pragma once

#include <memory>
#include <string>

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

}  // namespace ostrel_render
