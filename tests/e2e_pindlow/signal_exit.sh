#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# pindlow <6 GiB file> is hashing it when SIGTERM, SIGINT or SIGHUP comes: it ends as a
# close would, with status 0, within 0.3 s, abandoning the file.
set -eu
pindlow=$1
work=$(mktemp -d)
pid=
trap 'if [ -n "$pid" ]; then kill -9 "$pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
file="$work/six.img"
truncate -s 6G "$file"
now_ms() { echo $(($(date +%s%N) / 1000000)); }

for sig in TERM INT HUP; do
  "$pindlow" "$file" >"$work/out" 2>&1 &
  pid=$!
  sleep 0.7 # the window is up and the file half a second into its MD5
  kill -0 "$pid" 2>/dev/null || { echo "pindlow ended before SIG$sig" >&2; cat "$work/out" >&2; exit 1; }
  t0=$(now_ms)
  kill -"$sig" "$pid"
  st=0; wait "$pid" || st=$?
  t1=$(now_ms)
  pid=
  [ "$st" -eq 0 ] || { echo "SIG$sig: exit status $st, want 0" >&2; cat "$work/out" >&2; exit 1; }
  [ $((t1 - t0)) -lt 300 ] || { echo "SIG$sig: took $((t1 - t0)) ms to exit" >&2; exit 1; }
  echo "SIG$sig: exited in $((t1 - t0)) ms"
done
echo ok
