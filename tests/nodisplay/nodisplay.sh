#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# nodisplay.sh KESTRUNE PINDLOW: without a reachable X server or Wayland compositor each
# way of starting either program prints one line on stderr and exits with status 1
# (no abort, no core dump); with QT_QPA_PLATFORM=offscreen both still start.
set -u
kestrune=$1
pindlow=$2
work=$(mktemp -d)
pid=
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
file="$work/a b.bin"
printf abc >"$file"
# The test runner picks offscreen for window tests; this one chooses for itself.
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_SESSION_TYPE
# A display number with no server behind it.
n=93
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
failures=0

# check LABEL ENV-ASSIGNMENT... -- PROGRAM ARGS...
check() {
  label=$1; shift
  timeout 30 env "$@" >"$work/out" 2>"$work/err" </dev/null
  rc=$?
  lines=$(wc -l <"$work/err")
  if [ "$rc" -ne 1 ] || [ "$lines" -ne 1 ] || ! grep -q 'no display' "$work/err" || [ -s "$work/out" ]; then
    echo "FAIL $label: status $rc, $lines stderr line(s):" >&2
    sed 's/^/  | /' "$work/err" "$work/out" >&2
    failures=$((failures + 1))
  else
    echo "ok   $label: $(cat "$work/err")"
  fi
}

for name in unset dead-display xcb wayland; do
  case $name in
    # env needs an assignment; a harmless one stands in for "nothing set".
    unset) assign=NODISPLAY_TEST=1 ;;
    dead-display) assign=DISPLAY=:$n ;;
    *) assign=QT_QPA_PLATFORM=$name ;;
  esac
  check "$name kestrune" "$assign" "$kestrune"
  check "$name kestrune FILE" "$assign" "$kestrune" "$file"
  check "$name pindlow" "$assign" "$pindlow"
  check "$name pindlow FILE" "$assign" "$pindlow" "$file"
  check "$name pindlow /COPY FILE" "$assign" "$pindlow" /COPY "$file"
  check "$name pindlow \"/COPY FILE\"" "$assign" "$pindlow" "/COPY $file"
done

# A platform that works when asked for by name: the program stays up with its window.
for program in "$kestrune" "$pindlow"; do
  QT_QPA_PLATFORM=offscreen "$program" "$file" >"$work/out" 2>"$work/err" </dev/null &
  pid=$!
  sleep 1
  if kill -0 "$pid" 2>/dev/null && ! grep -q 'no display' "$work/err"; then
    echo "ok   offscreen $(basename "$program") keeps running"
  else
    echo "FAIL offscreen $(basename "$program") ended or complained:" >&2
    sed 's/^/  | /' "$work/err" >&2
    failures=$((failures + 1))
  fi
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=
done

[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo ok
