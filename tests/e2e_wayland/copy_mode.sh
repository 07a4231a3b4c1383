#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# In a Wayland session, pindlow "/COPY <file>" puts the file's MD5 on the clipboard for
# Wayland programs (wl-paste) and X programs (xclip, through Xwayland) alike, and ends
# as soon as a Wayland program copies something else. Run under with-weston.sh.
set -eu
pindlow=$1
for tool in wl-copy wl-paste xclip; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed, skipped"; exit 77; }
done
work=$(mktemp -d)
pid=
copiers=
# wl-copy serves its text until another copy replaces it: started here in the
# foreground of a background job, so the test knows its pid and ends it before weston.
copy() { printf '%s' "$1" | wl-copy --foreground & copiers="$copiers $!"; }
trap 'for p in $pid $copiers; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
file="$work/a b 中文.bin"
printf 'The quick brown fox jumps over the lazy dog' >"$file"
want=9E107D9D372BB6826BD81D3542A419D6

wlread() { timeout 5 wl-paste -n 2>/dev/null || true; }
xread() { timeout 5 xclip -o -selection clipboard 2>/dev/null || true; }
# Whatever a program copied before: the digest must replace it on both sides.
copy 'what was copied before'
i=0
until [ "$(wlread)" = 'what was copied before' ]; do
  [ "$i" -lt 30 ] || { echo "wl-copy did not take the clipboard" >&2; exit 1; }
  sleep 0.1; i=$((i + 1))
done

"$pindlow" "/COPY $file" >"$work/out" 2>&1 &
pid=$!
i=0
while :; do
  wl=$(wlread); x=$(xread)
  [ "$wl" = "$want" ] && [ "$x" = "$want" ] && break
  kill -0 "$pid" 2>/dev/null || { echo "pindlow ended before its digest was read" >&2; cat "$work/out" >&2; exit 1; }
  [ "$i" -lt 30 ] || { echo "after 3 s wl-paste reads '$wl', xclip '$x'; want $want" >&2; cat "$work/out" >&2; exit 1; }
  sleep 0.1; i=$((i + 1))
done
sleep 0.5
kill -0 "$pid" 2>/dev/null || { echo "pindlow ended while it still owned the clipboard" >&2; exit 1; }
[ "$(wlread)" = "$want" ] || { echo "digest gone from the clipboard" >&2; exit 1; }

copy 'something else'
# Reading the new text also makes weston 10 send its claim on the X clipboard, which it
# otherwise holds back until its next X request; the hold sees the loss from that claim.
i=0
while kill -0 "$pid" 2>/dev/null; do
  [ "$i" -lt 20 ] || { echo "pindlow still runs 2 s after 'wl-copy' (wl-paste reads '$(wlread)')" >&2; exit 1; }
  [ "$(wlread)" = 'something else' ] || [ "$i" -lt 10 ] || { echo "wl-copy did not take the clipboard from pindlow" >&2; exit 1; }
  sleep 0.1; i=$((i + 1))
done
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || { echo "pindlow exited with status $status" >&2; cat "$work/out" >&2; exit 1; }
[ "$(xread)" = 'something else' ] || { echo "X programs do not see the new text" >&2; exit 1; }
[ ! -s "$work/out" ] || { echo "pindlow printed:" >&2; cat "$work/out" >&2; exit 1; }
echo ok
