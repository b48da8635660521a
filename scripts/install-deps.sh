#!/usr/bin/env bash
# Installs every system package the client, its asset tools and its tests need.
# Idempotent: packages already present are left as they are.
set -euo pipefail

packages=(
  # toolchain and test frameworks
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  # libraries the client links or opens
  libssl-dev libzstd-dev libfreetype-dev libsdl2-dev libx11-dev libwayland-dev
  libvulkan-dev libvulkan-volk-dev
  # shader compiler and SPIR-V validator
  glslc spirv-tools
  # software Vulkan driver and validation layer for headless runs
  mesa-vulkan-drivers vulkan-validationlayers vulkan-tools
  # headless display, input driving and screenshots
  xvfb xauth xdotool imagemagick weston
  fonts-dejavu-core
)

if [ "$(id -u)" -ne 0 ]; then
  sudo=sudo
else
  sudo=
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
