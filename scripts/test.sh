#!/usr/bin/env bash
# Sets up a fresh machine and runs every test: installs the packages, builds
# the normal tree, the AddressSanitizer+UndefinedBehaviorSanitizer tree and
# the ThreadSanitizer tree, generates the assets, and runs CTest in each (the
# normal tree last, so the run ends with its summary). Exits non-zero when
# anything fails.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh || exit 1

jobs=$(nproc)
status=0

configure() {  # configure <dir> <extra cmake args...>
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DOSTREL_WERROR=ON "$@"
}
build() {  # build <dir> <extra cmake args...>
  local dir=$1
  configure "$@" && cmake --build "$dir" -j "$jobs"
}

# The fuzz targets carry their own sanitizers; the sanitizer tree skips them.
# Line tables are enough for sanitizer reports; the normal tree needs none.
build build-asan -DOSTREL_SANITIZE=ON -DOSTREL_FUZZ=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" || exit 1
build build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" || exit 1
# The ThreadSanitizer tree builds only the test programs whose tests run
# under it (OSTREL_TSAN_TEST_TARGETS in CMakeLists.txt, gathered by the target
# ostrel_tsan_tests): those of base, orbit, net and the client's device-free
# tests, and the end-to-end test program with the client itself, whose
# whole-session scenario (keys, resize, heartbeats, checkpoints, quit) runs
# the TSan-built client on its private display. The device tests are left
# out: the Vulkan driver (lavapipe) and the validation layer are not
# instrumented, so ThreadSanitizer cannot follow their synchronisation (the
# few reports they still raise inside themselves are suppressed by library
# name in scripts/tsan.supp).
configure build-tsan -DOSTREL_TSAN=ON -DOSTREL_FUZZ=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" &&
  cmake --build build-tsan -j "$jobs" --target ostrel_tsan_tests || exit 1

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

echo "=== tests: sanitizer build ==="
ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 900 || status=1
# Lock-order inversions are reported too (detect_deadlocks), with the stacks
# of both acquisitions. Suppressions name third-party libraries only.
export TSAN_OPTIONS=${TSAN_OPTIONS:-detect_deadlocks=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp}

echo "=== tests: ThreadSanitizer build ==="
ctest --test-dir build-tsan -L tsan --output-on-failure -j "$jobs" --timeout 900 || status=1
echo "=== tests: normal build ==="
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 900 || status=1
exit $status
