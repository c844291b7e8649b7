#!/usr/bin/env bash
# Runs a command on a display of its own with a real window manager: Xvfb on a free display
# number, openbox on it, then the command with DISPLAY set and Qt on X11; both are stopped when
# it ends. Exit code 77 (skipped) when Xvfb or openbox is not installed.
set -u
for tool in Xvfb openbox xprop; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (scripts/install-deps installs it)"
    exit 77
  fi
done
work=$(mktemp -d)
XVFB_PID=""
WM_PID=""
cleanup() {
  [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display number itself and writes it once it accepts connections. Each start
# is waited for until it is done or its program has ended (at most a minute on a loaded machine).
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
XVFB_PID=$!
for _ in $(seq 1200); do
  [ -s "$work/display" ] && break
  kill -0 "$XVFB_PID" 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$work/display" ]; then
  echo "Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"

# openbox is ready once it has claimed the screen as its own.
HOME="$work" openbox --sm-disable >"$work/openbox.log" 2>&1 &
WM_PID=$!
ready=""
for _ in $(seq 1200); do
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
    ready=1
    break
  fi
  kill -0 "$WM_PID" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$ready" ]; then
  echo "openbox did not start:" >&2
  cat "$work/openbox.log" >&2
  exit 1
fi

export QT_QPA_PLATFORM=xcb
"$@"
