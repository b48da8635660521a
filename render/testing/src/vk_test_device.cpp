/*
 * Builds a Vulkan device for tests with the Khronos validation layer. A debug-report callback
 * copies layer messages into a shared ValidationLog and echoes them to stderr. TestDevice::create
 * loads Vulkan and makes the instance and callback. It then takes the first physical device whose
 * queue families choose_queue_families accepts, and makes the logical device and command context
 * from it. The destructor releases these in reverse order. VulkanTest gives each test a new device
 * and, in TearDown, waits for it to go idle, destroys it and turns each error-level message into a
 * test failure. The log's mutex lets the callback and the readers run on different threads.
 */
#include "ostrel/render/testing/vk_test_device.hpp"

#include <cstdio>

#include "ostrel/render/setup/enumerate.hpp"

namespace ostrel_render::testing {

void ValidationLog::add(ValidationMessage m) {
  std::lock_guard<std::mutex> guard(lock_);
  messages_.push_back(std::move(m));
}

std::vector<ValidationMessage> ValidationLog::messages() const {
  std::lock_guard<std::mutex> guard(lock_);
  // Returns a copy taken under the lock.
  return messages_;
}

std::vector<ValidationMessage> ValidationLog::errors() const {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<ValidationMessage> out;
  for (const auto& m : messages_)
    if (m.is_error()) out.push_back(m);
  return out;
}

void ValidationLog::clear() {
  std::lock_guard<std::mutex> guard(lock_);
  messages_.clear();
}

VKAPI_ATTR VkBool32 VKAPI_CALL ValidationLog::entry(VkDebugReportFlagsEXT flags, VkDebugReportObjectTypeEXT,
                                                    uint64_t, size_t, int32_t, const char* layer_prefix,
                                                    const char* message, void* user_data) {
  // user_data is the log registered as pUserData, and a null log is tolerated.
  auto* log = static_cast<ValidationLog*>(user_data);
  // Null strings become empty, so the layer comparison and the print below always get valid
  // strings.
  ValidationMessage m{flags, layer_prefix ? layer_prefix : "", message ? message : ""};
  // The loader's notes (such as "env var 'VK_INSTANCE_LAYERS' defined") are
  // expected under the test environment; only its errors count.
  if (m.layer == "Loader Message" && !m.is_error()) return VK_FALSE;
  // Every message that gets past the loader filter is printed, even when there is no log.
  std::fprintf(stderr, "[vk %s] %s: %s\n", m.is_error() ? "error" : "warning", m.layer.c_str(), m.text.c_str());
  if (log != nullptr) log->add(std::move(m));
  // Returning VK_FALSE lets the Vulkan call that raised the message go on.
  return VK_FALSE;
}

ostrel::Result<std::unique_ptr<TestDevice>, std::string> TestDevice::create(uint32_t image_count) {
  using Fail = ostrel::Err<std::string>;
  if (auto loaded = load_vulkan(); !loaded.ok()) return Fail{loaded.error()};

  std::unique_ptr<TestDevice> d(new TestDevice());
  // The log exists before the callback info points at it. It is shared so TearDown can read it
  // after the device is gone.
  d->log = std::make_shared<ValidationLog>();

  VkDebugReportCallbackCreateInfoEXT report{};
  report.sType = VK_STRUCTURE_TYPE_DEBUG_REPORT_CALLBACK_CREATE_INFO_EXT;
  report.flags = kTestReportFlags;
  report.pfnCallback = &ValidationLog::entry;
  report.pUserData = d->log.get();

  const char* layers[] = {"VK_LAYER_KHRONOS_validation"};
  const char* extensions[] = {VK_KHR_SURFACE_EXTENSION_NAME, VK_EXT_DEBUG_REPORT_EXTENSION_NAME};
  VkApplicationInfo app{};
  app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  app.pApplicationName = "ostrel render tests";
  app.pEngineName = kVulkanEngineName;
  app.apiVersion = kVulkanApiVersion;
  VkInstanceCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  info.pNext = &report;  // also reports what happens during creation
  info.pApplicationInfo = &app;
  info.enabledLayerCount = 1;
  info.ppEnabledLayerNames = layers;
  // Both counts must match the lengths of the arrays above.
  info.enabledExtensionCount = 2;
  info.ppEnabledExtensionNames = extensions;
  VkInstance instance = VK_NULL_HANDLE;
  VkResult r = vkCreateInstance(&info, nullptr, &instance);
  if (r != VK_SUCCESS) return Fail{"vkCreateInstance with the validation layer: " + vk_result_name(r)};
  // From here on an early return destroys d. debug_report is still null at that point, so the
  // destructor only releases the instance.
  d->instance = std::make_shared<const Instance>(instance);

  // The callback chained in pNext covers only instance creation and destruction, so this one
  // reports everything in between.
  r = vkCreateDebugReportCallbackEXT(instance, &report, nullptr, &d->debug_report);
  if (r != VK_SUCCESS) return Fail{"vkCreateDebugReportCallbackEXT: " + vk_result_name(r)};

  auto physicals = enumerate<VkPhysicalDevice>(vkEnumeratePhysicalDevices, instance);
  if (!physicals.ok()) return Fail{"vkEnumeratePhysicalDevices: " + physicals.error().display()};

  std::string reasons;
  for (VkPhysicalDevice p : physicals.value()) {
    const auto props = enumerate_all<VkQueueFamilyProperties>(vkGetPhysicalDeviceQueueFamilyProperties, p);
    std::vector<physical::QueueFamilyFacts> facts;
    for (const auto& f : props)
      facts.push_back({f.queueFlags, f.queueCount, (f.queueFlags & VK_QUEUE_GRAPHICS_BIT) != 0});
    auto chosen = physical::choose_queue_families(facts);
    if (!chosen.ok()) {
      // Each rejected device adds its reason, and together they make the final error text.
      reasons += " " + chosen.error().display();
      continue;
    }
    d->physical_device = p;
    d->families = chosen.value();
    // The first device that passes is used, and the rest are not checked.
    break;
  }
  if (d->physical_device == VK_NULL_HANDLE)
    return Fail{"no usable physical device (is the queue layer enabled? see scripts/vk-env.sh):" + reasons};

  vkGetPhysicalDeviceProperties(d->physical_device, &d->properties);
  vkGetPhysicalDeviceMemoryProperties(d->physical_device, &d->memory_properties);
  vkGetPhysicalDeviceFeatures(d->physical_device, &d->features);

  // Only the swapchain extension is requested for the device.
  auto device = setup::create_device(d->instance, d->physical_device, {VK_KHR_SWAPCHAIN_EXTENSION_NAME}, d->families);
  if (!device.ok()) return Fail{"create_device: " + device.error().display()};
  d->device = std::move(device).value();

  auto commands = CommandContext::create(d->device, d->families, image_count);
  if (!commands.ok()) return Fail{"CommandContext::create: " + commands.error().display()};
  d->commands.emplace(std::move(commands).value());
  return d;
}

TestDevice::~TestDevice() {
  // Each object goes before the one it was made from: commands, then device, then callback, then
  // instance.
  commands.reset();
  device.reset();
  if (debug_report != VK_NULL_HANDLE && instance) vkDestroyDebugReportCallbackEXT(instance->handle(), debug_report, nullptr);
  instance.reset();
}

void VulkanTest::SetUp() {
  auto created = TestDevice::create();
  // On failure device_ stays null, which TearDown checks for.
  ASSERT_TRUE(created.ok()) << "no test device: " << created.error();
  device_ = std::move(created).value();
}

void VulkanTest::TearDown() {
  if (!device_) return;
  // The log is taken first so errors raised while the device and instance are destroyed can still
  // be read.
  std::shared_ptr<ValidationLog> log = device_->log;
  // Waiting idle keeps destruction from starting while submitted work is still running.
  if (device_->device) vkDeviceWaitIdle(device_->device->handle());
  // The device goes now unless the test still holds a reference to it.
  device_.reset();
  // Only errors fail the test; warnings are only printed.
  for (const ValidationMessage& m : log->errors()) ADD_FAILURE() << "validation error: " << m.text;
}

}  // namespace ostrel_render::testing
