#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# In a Wayland session with no X display to reach (DISPLAY unset, or naming a display
# nobody serves), pindlow "/COPY <file>" cannot serve the clipboard: it says so in one
# line and exits with status 1 at once, and the clipboard keeps what it held.
# Run under with-weston.sh.
set -eu
pindlow=$1
command -v wl-copy >/dev/null && command -v wl-paste >/dev/null || { echo "wl-clipboard is not installed, skipped"; exit 77; }
work=$(mktemp -d)
copier=
trap 'if [ -n "$copier" ]; then kill "$copier" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
printf 'abc' >"$work/f.txt"
printf 'kept' | wl-copy --foreground &
copier=$!
i=0
until [ "$(timeout 5 wl-paste -n 2>/dev/null)" = kept ]; do
  [ "$i" -lt 30 ] || { echo "wl-copy did not take the clipboard" >&2; exit 1; }
  sleep 0.1; i=$((i + 1))
done
want="pindlow: cannot put the digest on the clipboard in this Wayland session: no X display (Xwayland) is reachable"

n=200
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
for display in unset ":$n"; do
  status=0
  if [ "$display" = unset ]; then
    env -u DISPLAY timeout 10 "$pindlow" "/COPY $work/f.txt" >"$work/out" 2>"$work/err" || status=$?
  else
    DISPLAY=$display timeout 10 "$pindlow" "/COPY $work/f.txt" >"$work/out" 2>"$work/err" || status=$?
  fi
  [ "$status" -ne 124 ] || { echo "DISPLAY $display: pindlow still ran after 10 s" >&2; exit 1; }
  [ "$status" -eq 1 ] || { echo "DISPLAY $display: status $status, want 1" >&2; cat "$work/err" >&2; exit 1; }
  [ "$(cat "$work/err")" = "$want" ] && [ "$(wc -l <"$work/err")" -eq 1 ] ||
    { echo "DISPLAY $display: stderr is:" >&2; cat "$work/err" >&2; exit 1; }
  [ ! -s "$work/out" ] || { echo "DISPLAY $display: stdout is not empty" >&2; exit 1; }
done
[ "$(timeout 5 wl-paste -n)" = kept ] || { echo "the clipboard changed" >&2; exit 1; }
echo ok
