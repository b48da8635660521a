#!/usr/bin/env bash
# Sets up a fresh machine and runs every test: installs the packages, builds
# the normal tree and the AddressSanitizer+UndefinedBehaviorSanitizer tree,
# generates the assets, and runs CTest in both (the normal tree last, so the
# run ends with its summary). Exits non-zero when anything fails.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh || exit 1

jobs=$(nproc)
status=0

build() {  # build <dir> <extra cmake args...>
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DOSTREL_WERROR=ON "$@" && cmake --build "$dir" -j "$jobs"
}

# The fuzz targets carry their own sanitizers; the sanitizer tree skips them.
# Line tables are enough for sanitizer reports; the normal tree needs none.
build build-asan -DOSTREL_SANITIZE=ON -DOSTREL_FUZZ=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" || exit 1
build build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" || exit 1

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

echo "=== tests: sanitizer build ==="
ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 900 || status=1
echo "=== tests: normal build ==="
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 900 || status=1
exit $status
