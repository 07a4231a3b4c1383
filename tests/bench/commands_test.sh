#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# commands_test.sh dropbench|parallelbench|startup BUILD_DIR SOURCE_DIR: runs one bench
# command on tiny inputs with one run and checks the lines it promises (the numbers
# themselves are not judged), its exit status and its usage exit code.
set -u
what=$1 build=$2 src=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# has OUTPUT EXTENDED-REGEX: some line of OUTPUT matches
has() { printf '%s\n' "$1" | grep -Eq "$2" || fail "no line matching /$2/ in:
$1"; }
num='[0-9]+\.[0-9]+'

case $what in
dropbench)
  bench=$build/bench/dropbench
  "$bench" make "$work/d" 12 3K || fail "make exited $?"
  [ "$(ls "$work/d" | wc -l)" -eq 12 ] || fail "make wrote $(ls "$work/d" | wc -l) files, not 12"
  [ "$(wc -c < "$work/d/f00.bin")" -eq 3072 ] || fail "make wrote a file of $(wc -c < "$work/d/f00.bin") bytes"
  out=$("$bench" "$work/d" --runs 1 --drops 2)
  rc=$?
  [ $rc -eq 0 ] || fail "dropbench exited $rc"
  has "$out" "^dropbench: 12 files, $num MiB, [0-9]+ cores; 1 runs"
  has "$out" "^pindlow drop, fresh window +$num ms  \(drop handler $num ms; GUI thread CPU $num ms, [0-9]+ queued calls, [0-9]+ insertions\)$"
  has "$out" "^pindlow drop 2, same window +$num ms"
  has "$out" "^find \| xargs -0 -P[0-9]+ md5sum +$num ms  pindlow/this $num$"
  has "$out" "^find \| xargs -0 -P[0-9]+ -n 1 md5sum +$num ms"
  has "$out" "^ratio pindlow / find \| xargs -0 -P[0-9]+ md5sum = $num$"
  has "$out" "^ratio pindlow / best xargs form \(.*\) = $num$"
  mkdir "$work/empty"
  "$bench" "$work/empty" --runs 1 >/dev/null 2>&1
  [ $? -eq 1 ] || fail "an empty folder must exit 1"
  "$bench" "$work/d" --runs >/dev/null 2>&1
  [ $? -eq 2 ] || fail "a bad command line must exit 2"
  ;;
parallelbench)
  bench=$build/bench/parallelbench
  head -c 3000000 /dev/urandom > "$work/one.bin"
  out=$("$bench" onepass "$work/one.bin" --runs 1)
  rc=$?
  [ $rc -eq 0 ] || fail "onepass exited $rc"
  has "$out" "^MD5\+SHA1\+CRC32 +[0-9]+ MB/s  \| openssl -md5 alone +[0-9]+ MB/s, ours/peer time $num"
  has "$out" "^ratio MD5\+SHA1\+CRC32 / openssl -md5 alone = $num$"
  has "$out" "^ratio MD5\+SHA512\+CRC32 / openssl -md5 alone = $num$"
  mkdir "$work/d"
  for i in 1 2 3; do head -c 5000 /dev/urandom > "$work/d/f$i"; done
  out=$("$bench" batch "$work/d" --runs 1)
  rc=$?
  [ $rc -eq 0 ] || fail "batch exited $rc"
  has "$out" "^3 files, 0 MiB, [0-9]+ cores$"
  has "$out" "^pool, one per core +[0-9]+ MB/s  \| md5sum"
  : > "$work/empty.bin"
  "$bench" onepass "$work/empty.bin" >/dev/null 2>&1
  [ $? -eq 1 ] || fail "an empty file must exit 1"
  "$bench" nonsense x >/dev/null 2>&1
  [ $? -eq 2 ] || fail "a bad command line must exit 2"
  ;;
startup)
  if ! command -v Xvfb >/dev/null; then echo "SKIP: Xvfb is not installed"; exit 0; fi
  if [ ! -x "$build/bench/startwatch" ]; then echo "SKIP: startwatch was not built (no libxcb)"; exit 0; fi
  out=$(sh "$src/bench/startup.sh" "$build" 1)
  rc=$?
  [ $rc -eq 0 ] || fail "startup.sh exited $rc"
  has "$out" "^1 runs each after a warm-up round, interleaved; spawn to MapNotify"
  for p in hello_window kestrune pindlow x11-floor; do
    has "$out" "^$p +$num +$num +$num +$num +0$"
  done
  has "$out" "^ratio kestrune / hello_window = $num \(cpu $num\)$"
  has "$out" "^ratio pindlow / hello_window = $num \(cpu $num\)$"
  "$build/bench/startwatch" --runs 1 >/dev/null 2>&1
  [ $? -eq 2 ] || fail "startwatch without programs must exit 2"
  ;;
*)
  echo "usage: commands_test.sh dropbench|parallelbench|startup BUILD_DIR SOURCE_DIR" >&2
  exit 2
  ;;
esac

[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "all $what checks passed"
