#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# pindlow /CHECK LIST with a list md5sum wrote: a file that still matches, one changed
# since and one removed. Once the caption loses its busy suffix, a click on 复制 puts the
# three blocks and the summary on the clipboard. Run under with-xvfb.sh.
set -eu
pindlow=$1
work=$(mktemp -d)
pid=
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
printf 'abc' >"$work/a.txt"
printf 'before' >"$work/b c.txt"
printf 'gone' >"$work/gone.txt"
(cd "$work" && md5sum a.txt "b c.txt" gone.txt >"校验 列表.md5")
printf 'changed' >"$work/b c.txt"
rm "$work/gone.txt"
changed=$(printf 'changed' | md5sum | cut -c1-32 | tr a-f A-F)

"$pindlow" /CHECK "$work/校验 列表.md5" >"$work/out" 2>&1 &
pid=$!
wid=
i=0
while [ -z "$wid" ]; do
  [ "$i" -lt 100 ] || { echo "no window appeared" >&2; cat "$work/out" >&2; exit 1; }
  kill -0 "$pid" 2>/dev/null || { echo "pindlow ended" >&2; cat "$work/out" >&2; exit 1; }
  wid=$(xdotool search --onlyvisible --pid "$pid" --name '文件MD5计算工具' 2>/dev/null | head -n 1 || true)
  sleep 0.1; i=$((i + 1))
done
i=0
while :; do
  name=$(xdotool getwindowname "$wid")
  case $name in *正在计算MD5*) ;; *) break ;; esac
  [ "$i" -lt 100 ] || { echo "still busy: $name" >&2; exit 1; }
  sleep 0.1; i=$((i + 1))
done
sleep 0.5
# cmdCopy, as in window_copy.sh.
xdotool mousemove --window "$wid" 395 284 click 1

want=$(printf '正确      900150983CD24FB0D6963F7D28E17F72  a.txt\r\n错误      %s  b c.txt\r\n无法读取  无法获取这个文件的MD5值。         gone.txt\r\n校验完成: 正确 1 个, 错误 1 个, 无法读取 1 个\r\n_' "$changed")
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
