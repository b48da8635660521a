// VK_LAYER_OSTREL_queue_split: a small Vulkan layer for machines whose only
// device has a single queue in its graphics family (the software rasteriser
// used by the tests). The renderer wants its uploads and its frames on two
// different queues of that family, so this layer reports every one-queue
// family as a two-queue family, creates the device with the real count and
// hands out the one real queue for both indices. Submissions to the shared
// queue are serialised here, since two callers may believe they own different
// queues.
//
// The client never enables this layer itself; the test rig and the run script
// for machines without a GPU do, through VK_LAYER_PATH and VK_INSTANCE_LAYERS.
//
// For the client's end-to-end tests the layer can also inject one fault,
// chosen by the environment variable OSTREL_QUEUE_LAYER_FAULT:
//   create_device  vkCreateDevice fails with VK_ERROR_INITIALIZATION_FAILED;
//   present:N      from the N-th vkQueuePresentKHR on, the present is made
//                  and then reported as VK_ERROR_DEVICE_LOST.
//
// With OSTREL_QUEUE_LAYER_PRESENTS naming a file, the layer keeps the number of
// successful presents of the process in that file (decimal, rewritten in
// place after each one), so that a test can count the frames a program shows
// without asking the program.
#include <vulkan/vk_layer.h>
#include <vulkan/vulkan.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr uint32_t kReportedCount = 2;

// The injected fault (see the file comment), read once.
struct Fault {
  bool create_device = false;
  uint64_t present_from = 0;  // 0: none
};
const Fault& fault() {
  static const Fault f = [] {
    Fault out;
    const char* v = std::getenv("OSTREL_QUEUE_LAYER_FAULT");
    if (v == nullptr) return out;
    if (std::strcmp(v, "create_device") == 0) out.create_device = true;
    if (std::strncmp(v, "present:", 8) == 0) out.present_from = std::strtoull(v + 8, nullptr, 10);
    return out;
  }();
  return f;
}

// The file of the present count, opened once; -1 when none is asked for.
int presents_file() {
  static const int fd = [] {
    const char* path = std::getenv("OSTREL_QUEUE_LAYER_PRESENTS");
    if (path == nullptr || *path == '\0') return -1;
    return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }();
  return fd;
}

// Fixed width, so that each rewrite covers the one before.
void publish_presents(uint64_t count) {
  const int fd = presents_file();
  if (fd < 0) return;
  char text[24];
  const int n = std::snprintf(text, sizeof text, "%20llu\n", static_cast<unsigned long long>(count));
  if (n > 0) (void)!::pwrite(fd, text, static_cast<size_t>(n), 0);
}

using DispatchKey = void*;
template <class H>
DispatchKey key_of(H handle) {
  return *reinterpret_cast<DispatchKey*>(handle);
}

struct InstanceData {
  VkInstance instance = VK_NULL_HANDLE;
  PFN_vkGetInstanceProcAddr gipa = nullptr;
  PFN_vkDestroyInstance destroy = nullptr;
  PFN_vkGetPhysicalDeviceQueueFamilyProperties family_props = nullptr;
  PFN_vkGetPhysicalDeviceQueueFamilyProperties2 family_props2 = nullptr;
  PFN_vkGetPhysicalDeviceQueueFamilyProperties2KHR family_props2_khr = nullptr;
};

struct DeviceData {
  VkDevice device = VK_NULL_HANDLE;
  PFN_vkGetDeviceProcAddr gdpa = nullptr;
  PFN_vkDestroyDevice destroy = nullptr;
  PFN_vkGetDeviceQueue get_queue = nullptr;
  PFN_vkGetDeviceQueue2 get_queue2 = nullptr;
  PFN_vkQueueSubmit submit = nullptr;
  PFN_vkQueueWaitIdle wait_idle = nullptr;
  PFN_vkQueueBindSparse bind_sparse = nullptr;
  PFN_vkQueuePresentKHR present = nullptr;
  // Real queue count of each family of the device's physical device.
  std::vector<uint32_t> real_counts;
  // One lock for all queue operations of the device: a caller's two queues
  // may be one real queue, which Vulkan requires to be used by one thread at
  // a time.
  std::mutex queue_lock;
  // Presents made so far (for the injected present fault).
  uint64_t presents = 0;
  // Successful presents so far (for the published count).
  uint64_t shown = 0;
};

std::mutex g_lock;
std::map<DispatchKey, std::unique_ptr<InstanceData>>& instances() {
  static std::map<DispatchKey, std::unique_ptr<InstanceData>> m;
  return m;
}
std::map<DispatchKey, std::unique_ptr<DeviceData>>& devices() {
  static std::map<DispatchKey, std::unique_ptr<DeviceData>> m;
  return m;
}

InstanceData* instance_data(DispatchKey key) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = instances().find(key);
  return it == instances().end() ? nullptr : it->second.get();
}
DeviceData* device_data(DispatchKey key) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = devices().find(key);
  return it == devices().end() ? nullptr : it->second.get();
}

void inflate(uint32_t& count) {
  if (count == 1) count = kReportedCount;
}

// The index the driver knows for a queue the caller asked for.
uint32_t real_index(const DeviceData& d, uint32_t family, uint32_t index) {
  if (family < d.real_counts.size() && d.real_counts[family] == 1 && index < kReportedCount) return 0;
  return index;
}

std::vector<uint32_t> real_family_counts(InstanceData& inst, VkPhysicalDevice physical) {
  uint32_t n = 0;
  inst.family_props(physical, &n, nullptr);
  std::vector<VkQueueFamilyProperties> props(n);
  inst.family_props(physical, &n, props.data());
  std::vector<uint32_t> counts;
  for (uint32_t i = 0; i < n; ++i) counts.push_back(props[i].queueCount);
  return counts;
}

VKAPI_ATTR VkResult VKAPI_CALL CreateInstance(const VkInstanceCreateInfo* info, const VkAllocationCallbacks* alloc,
                                              VkInstance* out) {
  auto* chain = reinterpret_cast<VkLayerInstanceCreateInfo*>(const_cast<void*>(info->pNext));
  while (chain && !(chain->sType == VK_STRUCTURE_TYPE_LOADER_INSTANCE_CREATE_INFO && chain->function == VK_LAYER_LINK_INFO))
    chain = reinterpret_cast<VkLayerInstanceCreateInfo*>(const_cast<void*>(chain->pNext));
  if (!chain || !chain->u.pLayerInfo) return VK_ERROR_INITIALIZATION_FAILED;
  PFN_vkGetInstanceProcAddr next_gipa = chain->u.pLayerInfo->pfnNextGetInstanceProcAddr;
  chain->u.pLayerInfo = chain->u.pLayerInfo->pNext;
  auto next_create = reinterpret_cast<PFN_vkCreateInstance>(next_gipa(VK_NULL_HANDLE, "vkCreateInstance"));
  if (!next_create) return VK_ERROR_INITIALIZATION_FAILED;
  VkResult r = next_create(info, alloc, out);
  if (r != VK_SUCCESS) return r;

  auto d = std::make_unique<InstanceData>();
  d->instance = *out;
  d->gipa = next_gipa;
  d->destroy = reinterpret_cast<PFN_vkDestroyInstance>(next_gipa(*out, "vkDestroyInstance"));
  d->family_props = reinterpret_cast<PFN_vkGetPhysicalDeviceQueueFamilyProperties>(
      next_gipa(*out, "vkGetPhysicalDeviceQueueFamilyProperties"));
  d->family_props2 = reinterpret_cast<PFN_vkGetPhysicalDeviceQueueFamilyProperties2>(
      next_gipa(*out, "vkGetPhysicalDeviceQueueFamilyProperties2"));
  d->family_props2_khr = reinterpret_cast<PFN_vkGetPhysicalDeviceQueueFamilyProperties2KHR>(
      next_gipa(*out, "vkGetPhysicalDeviceQueueFamilyProperties2KHR"));
  std::lock_guard<std::mutex> guard(g_lock);
  instances()[key_of(*out)] = std::move(d);
  return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL DestroyInstance(VkInstance instance, const VkAllocationCallbacks* alloc) {
  if (!instance) return;
  std::unique_ptr<InstanceData> d;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = instances().find(key_of(instance));
    if (it == instances().end()) return;
    d = std::move(it->second);
    instances().erase(it);
  }
  d->destroy(instance, alloc);
}

VKAPI_ATTR void VKAPI_CALL GetPhysicalDeviceQueueFamilyProperties(VkPhysicalDevice physical, uint32_t* count,
                                                                  VkQueueFamilyProperties* props) {
  InstanceData* d = instance_data(key_of(physical));
  d->family_props(physical, count, props);
  if (props)
    for (uint32_t i = 0; i < *count; ++i) inflate(props[i].queueCount);
}

VKAPI_ATTR void VKAPI_CALL GetPhysicalDeviceQueueFamilyProperties2(VkPhysicalDevice physical, uint32_t* count,
                                                                   VkQueueFamilyProperties2* props) {
  InstanceData* d = instance_data(key_of(physical));
  auto next = d->family_props2 ? d->family_props2 : d->family_props2_khr;
  next(physical, count, props);
  if (props)
    for (uint32_t i = 0; i < *count; ++i) inflate(props[i].queueFamilyProperties.queueCount);
}

VKAPI_ATTR VkResult VKAPI_CALL CreateDevice(VkPhysicalDevice physical, const VkDeviceCreateInfo* info,
                                            const VkAllocationCallbacks* alloc, VkDevice* out) {
  InstanceData* inst = instance_data(key_of(physical));
  auto* chain = reinterpret_cast<VkLayerDeviceCreateInfo*>(const_cast<void*>(info->pNext));
  while (chain && !(chain->sType == VK_STRUCTURE_TYPE_LOADER_DEVICE_CREATE_INFO && chain->function == VK_LAYER_LINK_INFO))
    chain = reinterpret_cast<VkLayerDeviceCreateInfo*>(const_cast<void*>(chain->pNext));
  if (!inst || !chain || !chain->u.pLayerInfo) return VK_ERROR_INITIALIZATION_FAILED;
  if (fault().create_device) return VK_ERROR_INITIALIZATION_FAILED;
  PFN_vkGetInstanceProcAddr next_gipa = chain->u.pLayerInfo->pfnNextGetInstanceProcAddr;
  PFN_vkGetDeviceProcAddr next_gdpa = chain->u.pLayerInfo->pfnNextGetDeviceProcAddr;
  chain->u.pLayerInfo = chain->u.pLayerInfo->pNext;
  auto next_create = reinterpret_cast<PFN_vkCreateDevice>(next_gipa(inst->instance, "vkCreateDevice"));
  if (!next_create) return VK_ERROR_INITIALIZATION_FAILED;

  // Ask the driver only for the queues it really has.
  std::vector<uint32_t> counts = real_family_counts(*inst, physical);
  std::vector<VkDeviceQueueCreateInfo> queues(info->pQueueCreateInfos, info->pQueueCreateInfos + info->queueCreateInfoCount);
  for (auto& q : queues)
    if (q.queueFamilyIndex < counts.size() && counts[q.queueFamilyIndex] == 1 && q.queueCount > 1) q.queueCount = 1;
  VkDeviceCreateInfo real = *info;
  real.pQueueCreateInfos = queues.data();
  VkResult r = next_create(physical, &real, alloc, out);
  if (r != VK_SUCCESS) return r;

  auto d = std::make_unique<DeviceData>();
  d->device = *out;
  d->gdpa = next_gdpa;
  d->destroy = reinterpret_cast<PFN_vkDestroyDevice>(next_gdpa(*out, "vkDestroyDevice"));
  d->get_queue = reinterpret_cast<PFN_vkGetDeviceQueue>(next_gdpa(*out, "vkGetDeviceQueue"));
  d->get_queue2 = reinterpret_cast<PFN_vkGetDeviceQueue2>(next_gdpa(*out, "vkGetDeviceQueue2"));
  d->submit = reinterpret_cast<PFN_vkQueueSubmit>(next_gdpa(*out, "vkQueueSubmit"));
  d->wait_idle = reinterpret_cast<PFN_vkQueueWaitIdle>(next_gdpa(*out, "vkQueueWaitIdle"));
  d->bind_sparse = reinterpret_cast<PFN_vkQueueBindSparse>(next_gdpa(*out, "vkQueueBindSparse"));
  d->present = reinterpret_cast<PFN_vkQueuePresentKHR>(next_gdpa(*out, "vkQueuePresentKHR"));
  d->real_counts = std::move(counts);
  std::lock_guard<std::mutex> guard(g_lock);
  devices()[key_of(*out)] = std::move(d);
  return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL DestroyDevice(VkDevice device, const VkAllocationCallbacks* alloc) {
  if (!device) return;
  std::unique_ptr<DeviceData> d;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = devices().find(key_of(device));
    if (it == devices().end()) return;
    d = std::move(it->second);
    devices().erase(it);
  }
  d->destroy(device, alloc);
}

VKAPI_ATTR void VKAPI_CALL GetDeviceQueue(VkDevice device, uint32_t family, uint32_t index, VkQueue* out) {
  DeviceData* d = device_data(key_of(device));
  d->get_queue(device, family, real_index(*d, family, index), out);
}

VKAPI_ATTR void VKAPI_CALL GetDeviceQueue2(VkDevice device, const VkDeviceQueueInfo2* info, VkQueue* out) {
  DeviceData* d = device_data(key_of(device));
  VkDeviceQueueInfo2 real = *info;
  real.queueIndex = real_index(*d, info->queueFamilyIndex, info->queueIndex);
  d->get_queue2(device, &real, out);
}

VKAPI_ATTR VkResult VKAPI_CALL QueueSubmit(VkQueue queue, uint32_t n, const VkSubmitInfo* submits, VkFence fence) {
  DeviceData* d = device_data(key_of(queue));
  std::lock_guard<std::mutex> guard(d->queue_lock);
  return d->submit(queue, n, submits, fence);
}

VKAPI_ATTR VkResult VKAPI_CALL QueueWaitIdle(VkQueue queue) {
  DeviceData* d = device_data(key_of(queue));
  std::lock_guard<std::mutex> guard(d->queue_lock);
  return d->wait_idle(queue);
}

VKAPI_ATTR VkResult VKAPI_CALL QueueBindSparse(VkQueue queue, uint32_t n, const VkBindSparseInfo* info, VkFence fence) {
  DeviceData* d = device_data(key_of(queue));
  std::lock_guard<std::mutex> guard(d->queue_lock);
  return d->bind_sparse(queue, n, info, fence);
}

VKAPI_ATTR VkResult VKAPI_CALL QueuePresentKHR(VkQueue queue, const VkPresentInfoKHR* info) {
  DeviceData* d = device_data(key_of(queue));
  std::lock_guard<std::mutex> guard(d->queue_lock);
  const VkResult r = d->present(queue, info);
  if (r >= VK_SUCCESS) publish_presents(++d->shown);
  if (fault().present_from != 0 && ++d->presents >= fault().present_from && r >= VK_SUCCESS) {
    return VK_ERROR_DEVICE_LOST;
  }
  return r;
}

PFN_vkVoidFunction device_hook(const char* name) {
  struct Hook {
    const char* name;
    PFN_vkVoidFunction fn;
  };
  static const Hook hooks[] = {
      {"vkDestroyDevice", reinterpret_cast<PFN_vkVoidFunction>(&DestroyDevice)},
      {"vkGetDeviceQueue", reinterpret_cast<PFN_vkVoidFunction>(&GetDeviceQueue)},
      {"vkGetDeviceQueue2", reinterpret_cast<PFN_vkVoidFunction>(&GetDeviceQueue2)},
      {"vkQueueSubmit", reinterpret_cast<PFN_vkVoidFunction>(&QueueSubmit)},
      {"vkQueueWaitIdle", reinterpret_cast<PFN_vkVoidFunction>(&QueueWaitIdle)},
      {"vkQueueBindSparse", reinterpret_cast<PFN_vkVoidFunction>(&QueueBindSparse)},
      {"vkQueuePresentKHR", reinterpret_cast<PFN_vkVoidFunction>(&QueuePresentKHR)},
  };
  for (const auto& h : hooks)
    if (std::strcmp(name, h.name) == 0) return h.fn;
  return nullptr;
}

VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL GetDeviceProcAddr(VkDevice device, const char* name);

PFN_vkVoidFunction instance_hook(const char* name) {
  struct Hook {
    const char* name;
    PFN_vkVoidFunction fn;
  };
  static const Hook hooks[] = {
      {"vkCreateInstance", reinterpret_cast<PFN_vkVoidFunction>(&CreateInstance)},
      {"vkDestroyInstance", reinterpret_cast<PFN_vkVoidFunction>(&DestroyInstance)},
      {"vkCreateDevice", reinterpret_cast<PFN_vkVoidFunction>(&CreateDevice)},
      {"vkGetDeviceProcAddr", reinterpret_cast<PFN_vkVoidFunction>(&GetDeviceProcAddr)},
      {"vkGetPhysicalDeviceQueueFamilyProperties",
       reinterpret_cast<PFN_vkVoidFunction>(&GetPhysicalDeviceQueueFamilyProperties)},
      {"vkGetPhysicalDeviceQueueFamilyProperties2",
       reinterpret_cast<PFN_vkVoidFunction>(&GetPhysicalDeviceQueueFamilyProperties2)},
      {"vkGetPhysicalDeviceQueueFamilyProperties2KHR",
       reinterpret_cast<PFN_vkVoidFunction>(&GetPhysicalDeviceQueueFamilyProperties2)},
  };
  for (const auto& h : hooks)
    if (std::strcmp(name, h.name) == 0) return h.fn;
  return device_hook(name);
}

VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL GetDeviceProcAddr(VkDevice device, const char* name) {
  if (PFN_vkVoidFunction f = device_hook(name)) return f;
  DeviceData* d = device ? device_data(key_of(device)) : nullptr;
  return d ? d->gdpa(device, name) : nullptr;
}

VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL GetInstanceProcAddr(VkInstance instance, const char* name) {
  if (PFN_vkVoidFunction f = instance_hook(name)) return f;
  InstanceData* d = instance ? instance_data(key_of(instance)) : nullptr;
  return d ? d->gipa(instance, name) : nullptr;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) VKAPI_ATTR VkResult VKAPI_CALL
vkNegotiateLoaderLayerInterfaceVersion(VkNegotiateLayerInterface* iface) {
  if (!iface || iface->sType != LAYER_NEGOTIATE_INTERFACE_STRUCT) return VK_ERROR_INITIALIZATION_FAILED;
  if (iface->loaderLayerInterfaceVersion < 2) return VK_ERROR_INITIALIZATION_FAILED;
  iface->loaderLayerInterfaceVersion = 2;
  iface->pfnGetInstanceProcAddr = &GetInstanceProcAddr;
  iface->pfnGetDeviceProcAddr = &GetDeviceProcAddr;
  iface->pfnGetPhysicalDeviceProcAddr = nullptr;
  return VK_SUCCESS;
}
