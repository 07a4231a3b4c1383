#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# with-weston.sh [--qpa NAME] COMMAND [ARGS...]: runs COMMAND in a private Wayland session
# and stops it after. A private Xvfb holds weston's X11 backend (Debian 12's headless
# backend has no seat, so no keyboard focus and no clipboard); weston runs with Xwayland,
# its socket in a private XDG_RUNTIME_DIR (0700). COMMAND gets WAYLAND_DISPLAY,
# XDG_RUNTIME_DIR, XDG_SESSION_TYPE=wayland, DISPLAY naming weston's Xwayland (never the
# Xvfb below it), QT_QPA_PLATFORM=NAME (wayland by default; --qpa '' leaves it unset) and
# WESTON_HOST_DISPLAY naming that Xvfb, where weston's output can be read back and where
# pointer and keys reach weston as if from its own seat.
# Exits 77 (skipped) when weston or Xwayland is not installed.
#   --idle-time=0: weston locks the screen after 5 idle minutes by default, and a locked
#   desktop gives no client the keyboard focus, so the clipboard stops working.
#   --no-config: no weston.ini of the user's changes the session.
set -eu
qpa=wayland
if [ "${1-}" = "--qpa" ]; then
  [ "$#" -ge 2 ] || { echo "with-weston: --qpa needs a value" >&2; exit 2; }
  qpa=$2; shift 2
fi
[ "$#" -ge 1 ] || { echo "usage: with-weston.sh [--qpa NAME] COMMAND [ARGS...]" >&2; exit 2; }
for tool in weston Xwayland; do
  command -v "$tool" >/dev/null || { echo "with-weston: $tool is not installed, skipped" >&2; exit 77; }
done
command -v Xvfb >/dev/null || { echo "with-weston: Xvfb is not installed" >&2; exit 1; }

dir=$(mktemp -d)
xvfb=
weston=
watchdog=
stop() {
  if [ -n "$watchdog" ]; then kill "$watchdog" 2>/dev/null || true; fi
  if [ -n "$weston" ]; then kill "$weston" 2>/dev/null || true; wait "$weston" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap stop EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP
trap 'exit 141' PIPE
die() {
  echo "with-weston: $1" >&2
  for log in "$dir/xvfb.log" "$dir/weston.log" "$dir/weston.out"; do
    [ -s "$log" ] && tail -n 20 "$log" >&2
  done
  exit 1
}
# Waits up to 10 s until the shell command $1 succeeds, while the process $2 lives.
await() {
  i=0
  until eval "$1"; do
    i=$((i + 1))
    [ "$i" -le 100 ] && kill -0 "$2" 2>/dev/null || return 1
    sleep 0.1
  done
}

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset -auth /dev/null 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
await '[ -s "$dir/display" ]' "$xvfb" || die "Xvfb did not start"

runtime="$dir/runtime"
mkdir -m 0700 "$runtime"
socket=wayland-kest
XDG_RUNTIME_DIR=$runtime DISPLAY=":$(cat "$dir/display")" \
  weston --backend=x11-backend.so --xwayland --use-pixman --no-config --idle-time=0 \
  --socket="$socket" --width=1024 --height=768 --log="$dir/weston.log" >"$dir/weston.out" 2>&1 &
weston=$!
# Should this script be killed outright (a test's time-out), the servers go too.
shell=$$
(while kill -0 "$shell" 2>/dev/null; do sleep 1; done; kill "$weston" "$xvfb" 2>/dev/null) \
  </dev/null >/dev/null 2>&1 &
watchdog=$!
# Weston listens for X clients itself and starts Xwayland at the first one; the display
# it took is only in its log ("xserver listening on display :N").
await '[ -S "$runtime/$socket" ] && grep -q "xserver listening on display :" "$dir/weston.log" 2>/dev/null' "$weston" ||
  die "weston did not start with Xwayland"
xdisplay=$(sed -n 's/.*xserver listening on display \(:[0-9][0-9]*\).*/\1/p' "$dir/weston.log" | head -n 1)
[ -n "$xdisplay" ] || die "no Xwayland display in weston's log"
# One X client now, so Xwayland is known to start; it ends again when the client goes.
if command -v xdpyinfo >/dev/null; then
  timeout 20 xdpyinfo -display "$xdisplay" >/dev/null 2>&1 || die "Xwayland on $xdisplay does not answer"
fi

export XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" DISPLAY="$xdisplay" XDG_SESSION_TYPE=wayland
export WESTON_HOST_DISPLAY=":$(cat "$dir/display")"
if [ -n "$qpa" ]; then export QT_QPA_PLATFORM="$qpa"; else unset QT_QPA_PLATFORM; fi
status=0
"$@" || status=$?
if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
  echo "with-weston: '$1' ended with status $status; weston's log ends:" >&2
  tail -n 20 "$dir/weston.log" >&2 || true
fi
exit "$status"
