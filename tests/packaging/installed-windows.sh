#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# installed-windows.sh FILE: runs inside with-xvfb.sh. Starts /usr/bin/kestrune on FILE
# and /usr/bin/pindlow with no argument, waits for each window by its title, checks that
# it carries the program's icon (compiled into the installed binary), closes it.
set -eu
file=$1
show() { # title program [args]: start, wait for the window, close it
  title=$1
  shift
  "$@" &
  pid=$!
  # A refused connection fails at once rather than timing out: try again a few times.
  tries=0
  until wid=$(timeout 30 xdotool search --sync --onlyvisible --name "$title"); do
    tries=$((tries + 1))
    [ "$tries" -lt 5 ] && kill -0 "$pid" 2>/dev/null || break
    sleep 1
  done
  if [ -z "${wid:-}" ]; then
    kill "$pid" 2>/dev/null || true
    echo "no window titled '$title' from $*" >&2
    return 1
  fi
  wid=$(printf '%s\n' "$wid" | head -n 1)
  kill -0 "$pid" || { echo "$* ended after showing its window" >&2; return 1; }
  # The icon is set right after the window is first shown: give it a moment.
  tries=0
  until xprop -id "$wid" _NET_WM_ICON | grep -q 'Icon (32 x 32)' || [ "$tries" -ge 20 ]; do
    tries=$((tries + 1))
    sleep 0.1
  done
  if ! xprop -id "$wid" _NET_WM_ICON | grep -q 'Icon (32 x 32)'; then
    kill "$pid"
    echo "the window of $* has no 32x32 icon" >&2
    return 1
  fi
  kill "$pid"
  wait "$pid" || true
}
show '^Kestrune 0\.1$' /usr/bin/kestrune "$file"
show '^文件MD5计算工具 1\.0$' /usr/bin/pindlow
