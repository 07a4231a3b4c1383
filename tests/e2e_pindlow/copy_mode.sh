#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# pindlow "/COPY <file>" leaves the file's MD5 on the clipboard while no other program
# has taken it, and exits soon after one does. Run under with-xvfb.sh.
set -eu
pindlow=$1
work=$(mktemp -d)
pid=
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
file="$work/a b 中文.bin"
printf 'The quick brown fox jumps over the lazy dog' >"$file"
want=9E107D9D372BB6826BD81D3542A419D6

"$pindlow" "/COPY $file" >"$work/out" 2>&1 &
pid=$!
got=
i=0
while [ "$i" -lt 50 ]; do
  got=$(xclip -o -selection clipboard 2>/dev/null || true)
  [ "$got" = "$want" ] && break
  kill -0 "$pid" 2>/dev/null || { echo "pindlow ended before its digest was read" >&2; cat "$work/out" >&2; exit 1; }
  sleep 0.1; i=$((i + 1))
done
[ "$got" = "$want" ] || { echo "clipboard holds '$got', want $want" >&2; exit 1; }

# Still there a while later: the digest must not vanish on its own.
sleep 1
kill -0 "$pid" 2>/dev/null || { echo "pindlow ended while it still owned the clipboard" >&2; exit 1; }
[ "$(xclip -o -selection clipboard)" = "$want" ] || { echo "digest gone from the clipboard" >&2; exit 1; }

printf 'something else' | xclip -i -selection clipboard >/dev/null 2>&1
i=0
while kill -0 "$pid" 2>/dev/null; do
  [ "$i" -lt 50 ] || { echo "pindlow still runs after losing the clipboard" >&2; exit 1; }
  sleep 0.1; i=$((i + 1))
done
wait "$pid" || { echo "pindlow exited with a failure" >&2; exit 1; }
pid=
[ "$(xclip -o -selection clipboard)" = "something else" ]
echo ok
