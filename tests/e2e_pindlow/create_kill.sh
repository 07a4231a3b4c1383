#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# pindlow /CREATE killed (SIGKILL) while it writes the new list of a big tree: the folder
# then holds the old list exactly, or none when there was none, and no temporary; a run
# that got to the end before the kill left a whole list that md5sum -c reads. Runs on
# the offscreen platform.
set -eu
pindlow=$1
work=$(mktemp -d)
pid=
trap 'if [ -n "$pid" ]; then kill -9 "$pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
tree=$work/tree
mkdir "$tree"
n=40000
i=0
while [ "$i" -lt "$n" ]; do
  : >"$tree/file $i"
  i=$((i + 1))
done
old='d41d8cd98f00b204e9800998ecf8427e  the old list'
caught=0
# Eight rounds at least, more (up to 24) until one was killed during the write: on a busy
# machine a write can end before the kill lands.
round=0
while [ "$round" -lt 24 ]; do
  round=$((round + 1))
  rm -f "$tree/MD5SUMS"
  had=$((round % 2))
  [ "$had" = 1 ] && printf '%s\n' "$old" >"$tree/MD5SUMS"
  QT_QPA_PLATFORM=offscreen "$pindlow" /CREATE "$tree" >"$work/out" 2>&1 &
  pid=$!
  # The unnamed new list shows among its descriptors as "$tree/#INODE (deleted)"; it is
  # killed once that has taken some lines.
  writing=
  i=0
  while [ -z "$writing" ] && [ "$i" -lt 4000 ] && kill -0 "$pid" 2>/dev/null; do
    for fd in /proc/"$pid"/fd/*; do
      case $(readlink "$fd" 2>/dev/null) in
        "$tree/#"*" (deleted)")
          size=$(stat -L -c %s "$fd" 2>/dev/null || echo 0)
          [ "$size" -gt 0 ] && writing=$fd
          ;;
      esac
    done
    i=$((i + 1))
  done
  # Every other round at once, the others a little later each time.
  [ -n "$writing" ] && [ $((round % 2)) = 0 ] && sleep "0.0$(((round * 3) % 10))"
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
  left=$(cd "$tree" && ls -A | grep -v '^file ' || true)
  if [ -e "$tree/MD5SUMS" ] && [ "$(cat "$tree/MD5SUMS")" != "$old" ]; then
    # It got there first: the whole list, nothing else.
    [ "$(wc -l <"$tree/MD5SUMS")" = "$n" ] || { echo "round $round: a partial list" >&2; exit 1; }
    (cd "$tree" && md5sum -c --quiet MD5SUMS) || { echo "round $round: a broken list" >&2; exit 1; }
  else
    [ -n "$writing" ] && caught=$((caught + 1))
    if [ "$had" = 1 ]; then
      [ "$(cat "$tree/MD5SUMS")" = "$old" ] || { echo "round $round: old list changed" >&2; exit 1; }
    else
      [ ! -e "$tree/MD5SUMS" ] || { echo "round $round: a list where there was none" >&2; exit 1; }
    fi
  fi
  case $left in ''|MD5SUMS) ;; *) echo "round $round: left behind: $left" >&2; exit 1 ;; esac
  if [ "$round" -ge 8 ] && [ "$caught" -gt 0 ]; then break; fi
done
[ "$caught" -gt 0 ] || { echo "never killed during the write" >&2; exit 1; }
echo "ok: killed during the write in $caught of $round rounds"
