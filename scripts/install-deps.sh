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
  libssl-dev openssl libzstd-dev libfreetype-dev libsdl2-dev libx11-dev libwayland-dev
  libvulkan-dev libvulkan-volk-dev
  # shader compiler and SPIR-V validator
  glslc spirv-tools
  # software Vulkan driver and validation layer for headless runs
  mesa-vulkan-drivers vulkan-validationlayers vulkan-tools
  # headless display, input driving and screenshots
  xvfb xauth xdotool imagemagick weston
  # the title bar (with its close button) of the window on Wayland desktops
  # that leave decorations to the program, as weston does: SDL draws it
  # through libdecor, whose plug-in this is (a recommendation of libdecor
  # that --no-install-recommends leaves out; without it the window has no
  # title bar and cannot be closed or moved with the pointer)
  libdecor-0-plugin-1-cairo
  # the wall clock pinned for the end-to-end tests and scripts/run.sh (libfaketime)
  faketime
  fonts-dejavu-core
  # faces of the font atlases (tools/fontgen); Klaudia stands in for Planewalker
  fonts-inconsolata fonts-klaudia-berenika
  # profiler for the frame-time and start-up benchmarks (perf record -g)
  linux-perf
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

if ! command -v npm >/dev/null 2>&1; then
  missing+=(npm)
fi

if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: all packages present"
else
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Faces that no Debian package carries, from the npm registry's @fontsource
# packages at pinned versions, checked against their published sha512 before
# one file of each is taken. They land outside the source tree; the build
# reads them from here (OSTREL_FONT_DIR).
font_dir=/usr/local/share/ostrel/fonts
npm_fonts=(
  # package@version  integrity  file inside the package
  "@fontsource/gudea@5.3.0 sha512-zQ+KAa/wJy3CA/bN+yynyCeK3VHZHohKAXG4+5GeQ3CKP0bFXZFg7+StMnU9NIOHgyDpxUmiy0LPkaSxCGMgxQ== files/gudea-latin-400-normal.woff"
  "@fontsource/noto-serif@5.3.0 sha512-ZrMzjuQlBIcw+qma1slZQdU3YDJvrjLG+9CWU1bxSf3YTkucwqd3EYa/Kfo4Ts19w8IMTGAmtOE3d6wWlgnBtA== files/noto-serif-latin-300-italic.woff"
)
for entry in "${npm_fonts[@]}"; do
  read -r spec integrity file <<<"$entry"
  target="$font_dir/$(basename "$file")"
  [ -f "$target" ] && continue
  echo "install-deps: fetching $spec"
  work=$(mktemp -d)
  ( cd "$work" && npm pack --silent --ignore-scripts --cache "$work/npm-cache" "$spec" >/dev/null ) || { rm -rf "$work"; echo "install-deps: npm pack $spec failed" >&2; exit 1; }
  tarball=$(ls "$work"/*.tgz)
  got="sha512-$(openssl dgst -sha512 -binary "$tarball" | base64 -w0)"
  if [ "$got" != "$integrity" ]; then
    rm -rf "$work"
    echo "install-deps: $spec does not match its pinned checksum" >&2
    exit 1
  fi
  tar -xzf "$tarball" -C "$work" "package/$file"
  $sudo install -D -m 0644 "$work/package/$file" "$target"
  rm -rf "$work"
done
