#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# pindlow /CREATE TREE on a real X server: once the caption loses its busy suffix, a click
# on 复制 puts every file's block in list order and the summary line on the clipboard, and
# md5sum -c in the tree reads the list it wrote. Run under with-xvfb.sh.
set -eu
pindlow=$1
. "$(dirname "$0")/window_lib.sh"
tree="$work/列表 tree"
mkdir -p "$tree/sub" "$tree/.hidden"
printf 'abc' >"$tree/a.txt"
printf 'b' >"$tree/sub/b c.txt"
printf 'h' >"$tree/.hidden/h"
printf 'dash' >"$tree/a-b"
ln -s a.txt "$tree/link"
printf 'stale\n' >"$tree/MD5SUMS"
upper() { printf '%s' "$1" | md5sum | cut -c1-32 | tr a-f A-F; }

start_window /CREATE "$tree"
wait_idle
sleep 0.5
# cmdCopy, as in window_copy.sh.
xdotool mousemove --window "$wid" 395 284 click 1

want=$(printf '%s  1字节  h\r\n%s  4字节  a-b\r\n%s  3字节  a.txt\r\n%s  3字节  link\r\n%s  1字节  b c.txt\r\n已生成校验列表: %s/MD5SUMS (5 个文件, 已替换原有的校验列表)\r\n_' \
  "$(upper h)" "$(upper dash)" "$(upper abc)" "$(upper abc)" "$(upper b)" "$tree")
want=${want%_}
i=0
while :; do
  got=$(xclip -o -selection clipboard 2>/dev/null; printf _) || true
  got=${got%_}
  [ "$got" = "$want" ] && break
  [ "$i" -lt 50 ] || { echo "clipboard holds '$got'" >&2; echo "wanted '$want'" >&2; exit 1; }
  sleep 0.1; i=$((i + 1))
done
(cd "$tree" && md5sum -c MD5SUMS) >"$work/check"
[ "$(cat "$work/check")" = "$(printf '.hidden/h: OK\na-b: OK\na.txt: OK\nlink: OK\nsub/b c.txt: OK')" ] ||
  { echo "md5sum -c says:" >&2; cat "$work/check" >&2; exit 1; }
echo ok
