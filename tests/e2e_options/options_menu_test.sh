#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# options_menu_test.sh KESTRUNE: in the checker's main window press 选项, tick
# 添加到右键菜单, press 保存, and check that the context-menu entry files appear and
# start this very program. Needs DISPLAY (with-xvfb.sh), xdotool.
set -eu
exe=$1
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

command -v xdotool >/dev/null || skip "xdotool is not installed"
# A main window that does not have its Options button yet cannot be driven.
grep -qa cmdSet "$exe" || skip "the main window has no cmdSet yet"

tmp=$(mktemp -d)
pid=
# SIGTERM makes kestrune save Set.ini on its way out: wait for it before removing the folder.
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; rm -rf "$tmp"' EXIT INT TERM
mkdir -p "$tmp/data" "$tmp/config" "$tmp/home"
export XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" HOME="$tmp/home"

# wait_window NAME: id of the first visible window whose title is exactly NAME.
wait_window() {
  i=0
  while [ "$i" -lt 100 ]; do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    kill -0 "$pid" 2>/dev/null || fail "kestrune ended before \"$1\" showed"
    i=$((i + 1))
    sleep 0.1
  done
  fail "no window \"$1\""
}
# gone ID: wait until the window is no longer mapped.
gone() {
  i=0
  while xdotool search --onlyvisible --name "^$2\$" 2>/dev/null | grep -qx "$1"; do
    i=$((i + 1))
    [ "$i" -lt 100 ] || fail "window \"$2\" stayed open"
    sleep 0.1
  done
}
# click ID X Y: left click at X,Y pixels in the window's client area.
click() { xdotool mousemove --window "$1" "$2" "$3" sleep 0.2 click 1; }

"$exe" &
pid=$!
main=$(wait_window 'Kestrune [0-9.]*')
sleep 0.3
# cmdSet: 3300,3600 twips, 975x315 -> its middle at 252,250 pixels.
click "$main" 252 250
options=$(wait_window '选项')
sleep 0.3
# chkAddMenu: 240,600 twips, 1875x255 -> 30,48 is on its box and caption.
click "$options" 30 48
# cmdSave: 720,1860 twips, 975x285 -> middle at 80,133.
click "$options" 80 133
gone "$options" '选项'

entry="$XDG_DATA_HOME/kio/servicemenus/Kestrune.desktop"
i=0
while [ ! -s "$entry" ]; do
  i=$((i + 1))
  [ "$i" -lt 50 ] || { find "$tmp" -type f >&2; fail "no $entry after Save"; }
  sleep 0.1
done
real=$(readlink -f "$exe")
grep -qF "$real" "$entry" || { cat "$entry" >&2; fail "the entry does not start $real"; }
for other in "$XDG_DATA_HOME/nemo/actions/Kestrune.nemo_action" "$XDG_DATA_HOME/file-manager/actions/Kestrune.desktop"; do
  [ -s "$other" ] || fail "no $other after Save"
done
# Settings reach the disk only when the main window closes.
[ ! -e "$XDG_CONFIG_HOME/Kestrune/Set.ini" ] || fail "Set.ini written before the main window closed"
echo "PASS: context-menu entries written by the options dialog"
