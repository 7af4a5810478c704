#!/bin/sh
# Runs a test program on an Xvfb of its own (no window manager) with Qt's X11
# platform, inside a session bus of its own: the shell tests' one way to an X
# server (the Python tests and the benchmarks have tests/support/desktop.py).
# Usage: on_xvfb.sh PROGRAM [ARGS...]
set -eu
command -v Xvfb >/dev/null 2>&1 || { echo "on_xvfb: Xvfb is missing (scripts/setup test installs it)"; exit 77; }
# Qt looks for a session bus; without one it would start a stray daemon.
if [ -z "${ON_XVFB_IN_DBUS:-}" ] && command -v dbus-run-session >/dev/null 2>&1; then
  ON_XVFB_IN_DBUS=1 exec dbus-run-session -- sh "$0" "$@"
fi
work=$(mktemp -d)
xvfb=""
cleanup() {
  # Waited for, so the next test's server never meets this one's socket going away.
  [ -n "$xvfb" ] && { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; } || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
mkdir -m 0700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
unset WAYLAND_DISPLAY
# Xvfb picks a free display number and writes it to fd 3. -noreset: a server
# left without clients (a tool's query before the program connects) does not
# reset under the program's first request.
Xvfb -noreset -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
tries=0
until [ -s "$work/display" ]; do
  tries=$((tries + 1))
  [ "$tries" -le 100 ] || { echo "on_xvfb: Xvfb did not start: $(cat "$work/xvfb.log")"; exit 1; }
  sleep 0.1
done
DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb "$@"
