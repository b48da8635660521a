#!/usr/bin/env bash
# Sets up a fresh machine, builds the client and its generated assets, and
# starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
if [ ! -x build/client/ostrel-client ]; then
  echo "run: the client program is not built yet: the window, renderer and network arrive in later steps." >&2
  echo "run: the libraries and their tests are built; run scripts/test.sh to test them." >&2
  exit 1
fi
# Without a GPU, run on Mesa's software driver through our queue layer.
if ! ls /dev/dri/renderD* >/dev/null 2>&1; then
  . scripts/vk-env.sh build
fi
exec build/client/ostrel-client "$@"
