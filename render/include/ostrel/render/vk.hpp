// Vulkan for the whole library: prototypes-free headers plus volk's global
// function pointers (loaded at run time from "libvulkan.so.1").
#pragma once

#include <volk.h>
