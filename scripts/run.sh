#!/usr/bin/env bash
# Sets up a fresh machine, builds the client and its generated assets, and
# runs it against a local test server (build/client/ostrel-test-server).
#
#   bash scripts/run.sh              # the client with build/run/ostrel.toml
#   bash scripts/run.sh my.toml      # the client with your configuration (no local server)
#
# With a display (DISPLAY or WAYLAND_DISPLAY set) the client opens its window
# and runs until you quit it (logo+Escape, or close the window). Without one
# it starts a private Xvfb with the software Vulkan driver, runs the client
# there for about half a minute, saves a screenshot, says where, and ends.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"

client=$root/build/client/ostrel-client
run_dir=$root/build/run
mkdir -p "$run_dir"

pids=()
cleanup() {  # ends what this script started, by pid, newest first
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[$i]}" 2>/dev/null || true
    wait "${pids[$i]}" 2>/dev/null || true
  done
}
trap cleanup EXIT

# The configuration: the generated assets, and the local test server.
config=${1:-}
if [ -z "$config" ]; then
  "$root/build/client/ostrel-test-server" 600 >"$run_dir/network.toml" 2>"$run_dir/server.log" &
  pids+=($!)
  for _ in $(seq 1 100); do
    grep -q server_public_key "$run_dir/network.toml" 2>/dev/null && break
    sleep 0.1
  done
  grep -q server_public_key "$run_dir/network.toml" || { echo "run: the test server did not start" >&2; exit 1; }
  config=$run_dir/ostrel.toml
  {
    echo 'code_log_level = "info"'
    echo '[window]'
    echo 'width = 960'
    echo 'height = 540'
    echo '[graphics.renderer]'
    echo "asset_path = \"$root/build/assets\""
    cat "$run_dir/network.toml"
  } >"$config"
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # Without a GPU, run on Mesa's software driver through our queue layer.
  if ! ls /dev/dri/renderD* >/dev/null 2>&1; then
    . scripts/vk-env.sh build
  fi
  "$client" "$config"
  exit $?
fi

# No display: a private Xvfb and the software driver.
. scripts/vk-env.sh build
num=$((90 + RANDOM % 400))
while [ -e "/tmp/.X11-unix/X$num" ] || [ -e "/tmp/.X$num-lock" ]; do num=$((num + 1)); done
Xvfb ":$num" -screen 0 1280x720x24 -nolisten tcp >"$run_dir/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do [ -S "/tmp/.X11-unix/X$num" ] && break; sleep 0.1; done
export DISPLAY=":$num" SDL_VIDEODRIVER=x11
unset WAYLAND_DISPLAY

echo "run: no display here: running the client on a private Xvfb ($DISPLAY) with the software driver"
"$client" "$config" >"$run_dir/client.out" 2>"$run_dir/client.err" &
client_pid=$!
pids+=($client_pid)

window=
for _ in $(seq 1 600); do
  window=$(xdotool search --onlyvisible --pid "$client_pid" 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  kill -0 "$client_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "run: the client did not open its window; its output:" >&2
  cat "$run_dir/client.out" "$run_dir/client.err" >&2
  exit 1
fi

# Let it draw for a while: the software driver takes up to a second or more
# a frame on a busy machine, and the text comes with the first updates.
sleep 30
shot=$run_dir/screenshot.png
import -window root "$shot"

# Quit as a player does: release Escape with the logo key held.
xdotool keydown --window "$window" super key --window "$window" Escape keyup --window "$window" super
status=
for _ in $(seq 1 300); do
  if ! kill -0 "$client_pid" 2>/dev/null; then
    wait "$client_pid" && status=0 || status=$?
    break
  fi
  sleep 0.1
done
cat "$run_dir/client.out"
if [ -z "$status" ]; then
  echo "run: the client did not quit in time; see $run_dir/client.err" >&2
  exit 1
fi
echo "run: the client ran and quit with status $status (its log: $run_dir/client.err)"
echo "run: screenshot saved to $shot"
exit "$status"
