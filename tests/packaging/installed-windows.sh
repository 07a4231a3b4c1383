#!/bin/sh
# installed-windows.sh FILE: runs inside with-xvfb.sh. Starts /usr/bin/kestrune on FILE
# and /usr/bin/pindlow with no argument, waits for each window by its title, closes it.
set -eu
file=$1
show() { # title program [args]: start, wait for the window, close it
  title=$1
  shift
  "$@" &
  pid=$!
  if ! timeout 30 xdotool search --sync --onlyvisible --name "$title" >/dev/null; then
    kill "$pid" 2>/dev/null || true
    echo "no window titled '$title' from $*" >&2
    return 1
  fi
  kill -0 "$pid" || { echo "$* ended after showing its window" >&2; return 1; }
  kill "$pid"
  wait "$pid" || true
}
show '^Kestrune 0\.1$' /usr/bin/kestrune "$file"
show '^文件MD5计算工具 1\.0$' /usr/bin/pindlow
