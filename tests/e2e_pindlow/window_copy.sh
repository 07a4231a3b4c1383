#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# pindlow <file> opens its window with the file's result block; a click on 复制 puts the
# results (CR LF lines) on the clipboard. Run under with-xvfb.sh.
set -eu
pindlow=$1
work=$(mktemp -d)
pid=
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
file="$work/结果 a.txt"
printf 'abc' >"$file"

"$pindlow" "$file" >"$work/out" 2>&1 &
pid=$!
wid=
i=0
while [ -z "$wid" ]; do
  [ "$i" -lt 100 ] || { echo "no window appeared" >&2; cat "$work/out" >&2; exit 1; }
  kill -0 "$pid" 2>/dev/null || { echo "pindlow ended" >&2; cat "$work/out" >&2; exit 1; }
  wid=$(xdotool search --onlyvisible --pid "$pid" --name '文件MD5计算工具' 2>/dev/null | head -n 1 || true)
  sleep 0.1; i=$((i + 1))
done
sleep 0.5
# cmdCopy: 3960,30 inside picMain at 1500,4080 twips; the centre of the button lies within
# it whether the strip sits there or is already centred by the first resize.
xdotool mousemove --window "$wid" 395 284 click 1

want=$(printf '900150983CD24FB0D6963F7D28E17F72  3字节  结果 a.txt\r\n_')
want=${want%_}
i=0
while :; do
  got=$(xclip -o -selection clipboard 2>/dev/null; printf _) || true
  got=${got%_}
  [ "$got" = "$want" ] && break
  [ "$i" -lt 50 ] || { echo "clipboard holds '$got'" >&2; exit 1; }
  sleep 0.1; i=$((i + 1))
done
echo ok
