#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Several pindlow "/COPY <file>" at once. Each one that loses the clipboard to another
# (or never gets it) ends by itself; the clipboard serves the digest of the one still
# running, which ends soon after some other program takes the clipboard; all exit with
# status 0. Which copy wins, and with which server time, is a race: many rounds.
# Run under with-xvfb.sh.
set -eu
pindlow=$1
work=$(mktemp -d)
pids=
trap 'for p in $pids; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
for i in 1 2 3 4; do printf 'file %s' "$i" >"$work/$i"; done

digest() { md5sum <"$work/$1" | cut -c1-32 | tr a-f A-F; }
# A reaped or zombie process has ended.
alive() { kill -0 "$1" 2>/dev/null && [ "$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)" != Z ]; }
running() { still=; for p in "$@"; do if alive "$p"; then still="$still $p"; fi; done; echo $still; }
count() { echo $#; }
# wait_until_at_most N TENTHS PIDS...: until at most N of PIDS run, or TENTHS/10 s passed.
wait_until_at_most() {
  most=$1 limit=$(($2 * 2)); shift 2
  t=0
  while [ "$(count $(running "$@"))" -gt "$most" ] && [ "$t" -lt "$limit" ]; do sleep 0.05; t=$((t + 1)); done
}
clip() { xclip -o -selection clipboard 2>/dev/null || true; }
take_clipboard() { printf 'taken by %s' "$1" | xclip -i -selection clipboard >/dev/null 2>&1; }

bad_rounds=0
round=0
bad=
fail() { echo "round $round: $*" >&2; bad=1; }
# finish PIDS...: ends whatever still runs, then checks every exit status.
finish() {
  for p in $(running "$@"); do kill "$p" 2>/dev/null || true; done
  for p in "$@"; do
    if [ -e "$work/killed.$p" ]; then wait "$p" 2>/dev/null || true; continue; fi
    st=0; wait "$p" || st=$?
    k=$(cat "$work/idx.$p")
    [ "$st" -eq 0 ] || { fail "copy of file $k exited with status $st"; cat "$work/out.$round.$k" >&2; }
  done
  pids=
  rm -f "$work"/killed.*
  [ -z "$bad" ] || bad_rounds=$((bad_rounds + 1))
  bad=
}
# linger_check LIMIT_TENTHS WHAT PIDS...: every one of PIDS has ended within the limit.
linger_check() {
  limit=$1 what=$2; shift 2
  wait_until_at_most 0 "$limit" "$@"
  left=$(running "$@")
  [ -z "$left" ] || { fail "$(count $left) copies still run $what"; for p in $left; do : >"$work/killed.$p"; done; }
}

# start K: one copy of file K in the background, its pid in $started.
start() {
  "$pindlow" "/COPY $work/$1" >"$work/out.$round.$1" 2>&1 &
  started=$!; pids="$pids $started"; echo "$1" >"$work/idx.$started"
}

# n copies started together.
together() {
  n=$1 round=$((round + 1)) pids=
  i=1
  while [ "$i" -le "$n" ]; do
    start "$i"
    i=$((i + 1))
  done
  # All but the final owner give up without anybody else touching the clipboard.
  wait_until_at_most 1 50 $pids
  left=$(running $pids)
  got=$(clip)
  case $(count $left) in
  1) want=$(digest "$(cat "$work/idx.$left")")
     [ "$got" = "$want" ] || fail "clipboard holds '$got', the copy still running placed $want" ;;
  0) fail "no copy holds the clipboard ('$got')" ;;
  *) fail "$(count $left) of $n copies still run after one of them took the clipboard"
     ok=
     i=1; while [ "$i" -le "$n" ]; do [ "$got" != "$(digest "$i")" ] || ok=1; i=$((i + 1)); done
     [ -n "$ok" ] || fail "clipboard holds '$got', no copy's digest" ;;
  esac
  take_clipboard "round $round"
  linger_check 20 "2 s after another program took the clipboard" $pids
  finish $pids
}

# One copy, then a second one, then another program.
one_after_another() {
  round=$((round + 1)) pids=
  start 1; first=$started
  i=0; while [ "$(clip)" != "$(digest 1)" ] && [ "$i" -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
  [ "$(clip)" = "$(digest 1)" ] || fail "first copy's digest never reached the clipboard"
  start 2; second=$started
  i=0; while [ "$(clip)" != "$(digest 2)" ] && [ "$i" -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
  [ "$(clip)" = "$(digest 2)" ] || fail "second copy's digest never reached the clipboard"
  linger_check 20 "2 s after the second copy took the clipboard" "$first"
  alive "$second" || fail "the second copy ended while it owned the clipboard"
  take_clipboard "round $round"
  linger_check 20 "2 s after another program took the clipboard" "$second"
  finish $pids
}

one_after_another
r=0; while [ "$r" -lt 10 ]; do together 2; r=$((r + 1)); done
r=0; while [ "$r" -lt 3 ]; do together 4; r=$((r + 1)); done

[ "$bad_rounds" -eq 0 ] || { echo "$bad_rounds of $round rounds failed" >&2; exit 1; }
echo "ok ($round rounds)"
