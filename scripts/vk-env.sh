# Vulkan environment for a machine without a GPU: Mesa's software rasteriser
# (lavapipe) as the only driver, and our queue layer, which presents its
# one-queue graphics family as two queues so that the renderer accepts it.
# With --validation the Khronos validation layer is enabled above it, with its
# synchronisation checks on (as in the device tests).
#
# Source it:   . scripts/vk-env.sh <build dir> [--validation]
# The client never loads the queue layer by itself; only this script does.

_ostrel_build=${1:-build}
_ostrel_build=$(cd "$_ostrel_build" 2>/dev/null && pwd || echo "$_ostrel_build")
_ostrel_icd=$(ls /usr/share/vulkan/icd.d/lvp_icd*.json 2>/dev/null | head -n 1)
if [ -z "$_ostrel_icd" ]; then
  echo "vk-env: lavapipe (mesa-vulkan-drivers) is not installed" >&2
else
  export VK_DRIVER_FILES="$_ostrel_icd"
  export VK_ICD_FILENAMES="$_ostrel_icd"
fi
if [ ! -f "$_ostrel_build/tools/queue_layer/ostrel_queue_layer.json" ]; then
  echo "vk-env: $_ostrel_build/tools/queue_layer has no layer manifest; build the target ostrel_queue_layer" >&2
fi
export VK_LAYER_PATH="/usr/share/vulkan/explicit_layer.d:$_ostrel_build/tools/queue_layer"
if [ "${2:-}" = "--validation" ]; then
  export VK_INSTANCE_LAYERS="VK_LAYER_KHRONOS_validation:VK_LAYER_OSTREL_queue_split"
  export VK_LAYER_ENABLES="VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT"
else
  export VK_INSTANCE_LAYERS="VK_LAYER_OSTREL_queue_split"
  unset VK_LAYER_ENABLES
fi
unset _ostrel_build _ostrel_icd
