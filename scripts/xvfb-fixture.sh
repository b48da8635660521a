#!/usr/bin/env bash
# Headless display for the Vulkan and window tests, used as CTest fixtures.
#
#   xvfb-fixture.sh start-x <display-number> <state-dir>
#       starts Xvfb :N (24-bit depth) in the background and waits until it
#       accepts connections; its pid goes to <state-dir>/xvfb.pid.
#   xvfb-fixture.sh start-weston <display-number> <state-dir> <socket-name> [<outputs> <width>x<height>]
#       starts weston with its x11 back end inside that Xvfb (SDL cannot use
#       weston's headless back end: it has no seat), serving the Wayland
#       socket <socket-name> under <state-dir>/xdg; pid in weston.pid. One
#       1024x768 output unless told otherwise; several outputs are laid side
#       by side from the display's top left corner, as they lie on weston's
#       desktop, so that a screenshot of the display shows them all. The
#       first output holds the X focus from then on (keys typed through the
#       X server reach weston there).
#   xvfb-fixture.sh stop-x <state-dir> / stop-weston <state-dir>
#       ends what the matching start began (only that process, by its pid).
set -euo pipefail

cmd=${1:-}

wait_gone() {  # wait_gone <pid>
  local pid=$1 i
  for i in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
}

stop_pidfile() {  # stop_pidfile <file>
  local file=$1
  [ -f "$file" ] || return 0
  local pid
  pid=$(cat "$file")
  rm -f "$file"
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null || true
    wait_gone "$pid"
  fi
}

# Waits until the server just started (pid in <pidfile>) has made <socket>,
# for <tries> tenths of a second at most: exits 0 saying "<started> (pid N)",
# or 1 with "<server> did not start" and the server's log when it ended or
# ran out of time.
wait_for_socket() {  # wait_for_socket <socket> <pidfile> <log> <tries> <started> <server>
  local socket=$1 pidfile=$2 log=$3 tries=$4 started=$5 server=$6
  for _ in $(seq 1 "$tries"); do
    if [ -S "$socket" ]; then
      echo "xvfb-fixture: $started (pid $(cat "$pidfile"))"
      exit 0
    fi
    if ! kill -0 "$(cat "$pidfile")" 2>/dev/null; then break; fi
    sleep 0.1
  done
  echo "xvfb-fixture: $server did not start" >&2
  cat "$log" >&2 || true
  exit 1
}

# The X window of weston's output <name> on display :<num> (its title, set
# as _NET_WM_NAME only, is not found by `xdotool search --name`).
output_window() {  # output_window <num> <name>
  local num=$1 name=$2 id
  for id in $(DISPLAY=":$num" xdotool search --classname weston 2>/dev/null || true); do
    if [ "$(DISPLAY=":$num" xdotool getwindowname "$id" 2>/dev/null)" = "Weston Compositor - $name" ]; then
      echo "$id"
      return 0
    fi
  done
}

case "$cmd" in
  start-x)
    num=$2 dir=$3
    mkdir -p "$dir"
    stop_pidfile "$dir/xvfb.pid"
    if [ -e "/tmp/.X11-unix/X$num" ] || [ -e "/tmp/.X$num-lock" ]; then
      lockpid=$(tr -d ' ' <"/tmp/.X$num-lock" 2>/dev/null || true)
      if [ -n "$lockpid" ] && kill -0 "$lockpid" 2>/dev/null; then
        echo "xvfb-fixture: display :$num is already in use (pid $lockpid)" >&2
        exit 1
      fi
      rm -f "/tmp/.X11-unix/X$num" "/tmp/.X$num-lock"
    fi
    Xvfb ":$num" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$dir/xvfb.log" 2>&1 &
    echo $! >"$dir/xvfb.pid"
    wait_for_socket "/tmp/.X11-unix/X$num" "$dir/xvfb.pid" "$dir/xvfb.log" 100 "Xvfb on :$num" "Xvfb :$num"
    ;;
  start-weston)
    num=$2 dir=$3 socket=$4 outputs=${5:-1} size=${6:-1024x768}
    width=${size%x*} height=${size#*x}
    mkdir -p "$dir/xdg"
    chmod 700 "$dir/xdg"
    stop_pidfile "$dir/weston.pid"
    rm -f "$dir/xdg/$socket" "$dir/xdg/$socket.lock"
    DISPLAY=":$num" XDG_RUNTIME_DIR="$dir/xdg" \
      weston --backend=x11-backend.so --socket="$socket" --width="$width" --height="$height" \
      --output-count="$outputs" --idle-time=0 --no-config >"$dir/weston.log" 2>&1 &
    echo $! >"$dir/weston.pid"
    # (wait_for_socket ends the script: lay the outputs out in a subshell.)
    (wait_for_socket "$dir/xdg/$socket" "$dir/weston.pid" "$dir/weston.log" 150 "weston on $socket" weston)
    # weston opens one X window per output, all at the display's origin.
    for i in $(seq 1 $((outputs - 1))); do
      moved=
      for _ in $(seq 1 50); do
        id=$(output_window "$num" "screen$i")
        if [ -n "$id" ] && DISPLAY=":$num" xdotool windowmove "$id" $((i * width)) 0; then
          moved=1
          break
        fi
        sleep 0.1
      done
      if [ -z "$moved" ]; then
        echo "xvfb-fixture: weston's output $i has no window to move" >&2
        exit 1
      fi
    done
    # The keyboard: weston's x11 back end handles the X focus arriving at an
    # output (FocusIn) only together with the KeymapNotify that follows it;
    # when the two come in separate reads it drops the FocusIn, and the
    # keyboard focus its FocusOut took from the Wayland window is never
    # given back: keys then reach no window until the X focus moves again.
    # So the first output takes the X focus once, now, while there is no
    # Wayland window to lose it, and keeps it: the tests type through it and
    # never move the focus (pointer motion does not move a focus set on a
    # window).
    focused=
    for _ in $(seq 1 50); do
      id=$(output_window "$num" screen0)
      if [ -n "$id" ]; then
        DISPLAY=":$num" xdotool windowfocus "$id" 2>/dev/null || true
        if [ "$(DISPLAY=":$num" xdotool getwindowfocus 2>/dev/null)" = "$id" ]; then
          focused=1
          break
        fi
      fi
      sleep 0.1
    done
    if [ -z "$focused" ]; then
      echo "xvfb-fixture: weston's first output did not take the X focus" >&2
      exit 1
    fi
    ;;
  stop-x)
    stop_pidfile "$2/xvfb.pid"
    ;;
  stop-weston)
    stop_pidfile "$2/weston.pid"
    ;;
  *)
    echo "usage: $0 start-x N DIR | start-weston N DIR SOCKET [OUTPUTS WxH] | stop-x DIR | stop-weston DIR" >&2
    exit 2
    ;;
esac
