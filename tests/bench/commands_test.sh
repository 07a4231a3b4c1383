#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# commands_test.sh dropbench|parallelbench|listbench|startup|createbench|scale BUILD_DIR SOURCE_DIR: runs one bench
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
# exits CODE WHY COMMAND...: COMMAND, its output dropped, must exit CODE
exits() {
  code=$1 why=$2
  shift 2
  "$@" >/dev/null 2>&1
  [ $? -eq "$code" ] || fail "$why"
}

case $what in
dropbench)
  bench=$build/bench/dropbench
  "$bench" make "$work/d" 12 3K || fail "make exited $?"
  [ "$(ls "$work/d" | wc -l)" -eq 12 ] || fail "make wrote $(ls "$work/d" | wc -l) files, not 12"
  [ "$(wc -c < "$work/d/f00.bin")" -eq 3072 ] || fail "make wrote a file of $(wc -c < "$work/d/f00.bin") bytes"
  out=$("$bench" "$work/d" --runs 1 --drops 2) || fail "dropbench exited $?"
  has "$out" "^dropbench: 12 files, $num MiB, [0-9]+ cores; 1 runs"
  has "$out" "^pindlow drop, fresh window +$num ms  \(drop handler $num ms; GUI thread CPU $num ms, [0-9]+ queued calls, [0-9]+ insertions\)$"
  has "$out" "^pindlow drop 2, same window +$num ms"
  has "$out" "^find \| xargs -0 -P[0-9]+ md5sum +$num ms  pindlow/this $num$"
  has "$out" "^find \| xargs -0 -P[0-9]+ -n 1 md5sum +$num ms"
  has "$out" "^ratio pindlow / find \| xargs -0 -P[0-9]+ md5sum = $num$"
  has "$out" "^ratio pindlow / best xargs form \(.*\) = $num$"
  has "$out" "^pindlow peak RSS +$num MiB  \($num MiB before the drop\)$"
  # The table over folder sizes (the benchmark's own runs go to 1,000,000).
  out=$("$bench" scale "$work/s" --counts 1000,10000 --size 1K --runs 1) || fail "dropbench scale exited $?"
  [ "$(ls "$work/s/n10000" | wc -l)" -eq 10000 ] || fail "scale made $(ls "$work/s/n10000" | wc -l) files, not 10000"
  has "$out" "^ +files +pindlow ms +best xargs +\(form\) +ratio +peak RSS MiB$"
  for n in 1000 10000; do
    has "$out" "^ +$n +$num +$num +\(find \| xargs -0 -P[0-9]+( -n [0-9]+)? md5sum\) +$num +$num \($num before\)$"
  done
  exits 2 "a bad count must exit 2" "$bench" scale "$work/s" --counts 10000,x
  # How the window answers during a batch, from outside under a private X server.
  if command -v Xvfb >/dev/null && command -v python3 >/dev/null; then
    out=$(sh "$src/tests/e2e/with-xvfb.sh" python3 "$src/bench/busy_window.py" "$work/s/n10000" --runs 1 --delay 30 \
      --pindlow "$build/md5tool/pindlow" --driver "$build/bench/libdropdriver.so") || fail "busy_window.py exited $?: $out"
    has "$out" "^busy_window: 10000 files in .*; 1 runs each, 30 ms into the batch$"
    has "$out" "^click on 关于 -> About box mapped +median +$num ms  max +$num ms  \(batch running in [01] of 1 runs\)$"
    has "$out" "^Ctrl\+A, Ctrl\+C -> CLIPBOARD owned +median +$num ms"
    has "$out" "^WM_DELETE_WINDOW -> process ended +median +$num ms"
  else
    echo "SKIP: busy_window.py needs Xvfb and python3"
  fi
  mkdir "$work/empty"
  exits 1 "an empty folder must exit 1" "$bench" "$work/empty" --runs 1
  exits 2 "a bad command line must exit 2" "$bench" "$work/d" --runs
  out=$("$bench" lookup --counts 30,5000 --runs 1 --dir "$work/lookup") || fail "dropbench lookup exited $?"
  has "$out" "^dropbench lookup: kestrune on a 64-byte file, spawn to the result painted; 1 runs"
  for f in "own folder" "30 entries" "5000 entries"; do
    has "$out" "^$f +none +$num +- +$num +$num$"
    has "$out" "^$f +SHA256SUMS +$num +$num +$num +$num$"
    has "$out" "^$f +release-CHECKSUM +$num +$num +$num +$num$"
  done
  has "$out" "^ratio shown, 5000 entries / own folder, no list = $num$"
  [ "$(ls -f "$work/lookup/lookup-5000" | wc -l)" -eq 5002 ] || fail "lookup-5000 does not hold 5000 entries"
  exits 2 "a count of 0 must exit 2" "$bench" lookup --counts 0
  ;;
parallelbench)
  bench=$build/bench/parallelbench
  head -c 3000000 /dev/urandom > "$work/one.bin"
  out=$("$bench" onepass "$work/one.bin" --runs 1) || fail "onepass exited $?"
  has "$out" "^MD5\+SHA1\+CRC32 +[0-9]+ MB/s  \| openssl -md5 alone +[0-9]+ MB/s, ours/peer time $num"
  has "$out" "^ratio MD5\+SHA1\+CRC32 / openssl -md5 alone = $num$"
  has "$out" "^ratio MD5\+SHA512\+CRC32 / openssl -md5 alone = $num$"
  mkdir "$work/d"
  for i in 1 2 3; do head -c 5000 /dev/urandom > "$work/d/f$i"; done
  out=$("$bench" batch "$work/d" --runs 1) || fail "batch exited $?"
  has "$out" "^3 files, 0 MiB, [0-9]+ cores$"
  has "$out" "^pool, one per core +[0-9]+ MB/s  \| md5sum"
  : > "$work/empty.bin"
  exits 1 "an empty file must exit 1" "$bench" onepass "$work/empty.bin"
  exits 2 "a bad command line must exit 2" "$bench" nonsense x
  ;;
listbench)
  bench=$build/bench/listbench
  out=$("$bench" --entries 300,1000 --files 200 --large 0 --runs 1 --dir "$work") || fail "listbench exited $?"
  has "$out" "^[0-9]+ cores, load $num, medians of 1 runs$"
  for set in "300 x 4 KiB \\(200 files\\)" "1000 x 4 KiB \\(200 files\\)"; do
    has "$out" "^$set +ours +$num s  md5sum -c +$num s  ours/md5sum +$num  our peak RSS +$num MiB  box +$num MiB$"
  done
  [ -z "$(ls "$work")" ] || fail "listbench left $(ls "$work") behind"
  exits 2 "a bad command line must exit 2" "$bench" --entries 0
  ;;
startup)
  if ! command -v Xvfb >/dev/null; then echo "SKIP: Xvfb is not installed"; exit 0; fi
  if ! command -v dbus-daemon >/dev/null; then echo "SKIP: dbus-daemon is not installed"; exit 0; fi
  if [ ! -x "$build/bench/startwatch" ]; then echo "SKIP: startwatch was not built (no libxcb)"; exit 0; fi
  # Without at-spi2-core there is no accessibility bus to start: the session bus alone.
  a11y=1
  [ -x /usr/libexec/at-spi-bus-launcher ] || { a11y=0; echo "note: no at-spi-bus-launcher, no accessibility bus"; }
  out=$(STARTUP_A11Y=$a11y sh "$src/bench/startup.sh" "$build" 1) || fail "startup.sh exited $?"
  has "$out" "^1 runs each after a warm-up round, interleaved; spawn to MapNotify"
  if [ $a11y = 1 ]; then
    has "$out" "^session bus: private dbus-daemon, with the accessibility bus"
  else
    has "$out" "^session bus: private dbus-daemon, no accessibility bus"
  fi
  for p in hello_window hello_chinese kestrune pindlow x11-floor; do
    has "$out" "^$p +$num +$num +$num +$num +$num +0$"
  done
  for p in kestrune pindlow; do
    for ref in hello_window hello_chinese; do
      has "$out" "^ratio $p / $ref = $num \(painted $num, cpu $num\)$"
    done
  done
  has "$out" "^ratio hello_chinese / hello_window = $num"
  # Every first frame came (a painted time of -1 would be a run without one).
  printf '%s\n' "$out" | grep -Eq "^[a-z0-9_-]+ +$num +$num +$num +-1" && fail "a program drew nothing:
$out"
  exits 2 "startwatch without programs must exit 2" "$build/bench/startwatch" --runs 1
  exits 2 "more references than programs must exit 2" "$build/bench/startwatch" --refs 3 a=true b=true
  ;;
scale)
  # The table of how cost grows, at the two smallest counts.
  out=$(sh "$src/bench/scale.sh" --counts 1000,10000 --runs 1 --no-big --dir "$work/scale" "$build" 2>/dev/null) ||
    fail "scale.sh exited $?"
  has "$out" "^work +size +ours +peer +ratio +peak RSS MiB$"
  for n in 1000 10000; do
    has "$out" "^drop +$n +$num ms +$num ms +$num +$num$"
    has "$out" "^/CHECK +$n +$num s +$num s +$num +$num$"
    for list in none SHA256SUMS release-CHECKSUM; do
      has "$out" "^lookup +$n $list +$num ms +$num ms +$num +$num$"
    done
  done
  has "$out" "^load $num $num $num, [0-9]+ cores, medians of 1 runs"
  exits 2 "an unknown option must exit 2" sh "$src/bench/scale.sh" --nonsense
  ;;
createbench)
  bench=$build/bench/createbench
  "$bench" make "$work/t" 25 2K --per-folder 10 || fail "make exited $?"
  [ "$(find "$work/t" -type f | wc -l)" -eq 25 ] || fail "make wrote $(find "$work/t" -type f | wc -l) files, not 25"
  [ "$(find "$work/t" -type d | wc -l)" -eq 4 ] || fail "make wrote $(find "$work/t" -type d | wc -l) folders, not 4"
  out=$("$bench" "$work/t" --runs 1) || fail "createbench exited $?"
  has "$out" "^createbench: 25 files, $num MiB, [0-9]+ cores; 1 runs"
  has "$out" "^pindlow /CREATE, window +$num ms  \(peak RSS [0-9]+ MiB\)$"
  has "$out" "^pindlow /CREATE, no window +$num ms  \(peak RSS [0-9]+ MiB\)$"
  has "$out" "^find \| xargs -0 -P[0-9]+ md5sum > LIST +$num ms"
  has "$out" "^ratio pindlow /CREATE, window / find \| xargs -0 -P[0-9]+ md5sum > LIST = $num$"
  has "$out" "^ratio pindlow /CREATE, no window / find \| xargs -0 -P[0-9]+ md5sum > LIST = $num$"
  [ ! -e "$work/t/MD5SUMS" ] || fail "a list was left in the tree"
  out=$("$bench" "$work/t" --runs 1 --algorithm sha256 --no-window)
  has "$out" "^pindlow /CREATE:SHA256, no window +$num ms"
  has "$out" "^ratio pindlow /CREATE:SHA256, no window / find \| xargs -0 -P[0-9]+ sha256sum > LIST = $num$"
  mkdir "$work/none"
  exits 1 "an empty folder must exit 1" "$bench" "$work/none" --runs 1
  exits 2 "an algorithm without a coreutils peer must exit 2" "$bench" "$work/t" --algorithm crc32
  ;;
*)
  echo "usage: commands_test.sh dropbench|parallelbench|listbench|startup|createbench|scale BUILD_DIR SOURCE_DIR" >&2
  exit 2
  ;;
esac

[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "all $what checks passed"
