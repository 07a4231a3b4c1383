#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# How cost grows: for trees and lists of each count, and for 16 files of 64 MiB, a drop on
# Pindlow against the best `find | xargs -P<cores> md5sum` form, `pindlow /CHECK` against
# `md5sum -c`, and Kestrune's list lookup in a folder of that many entries against the same
# file in a folder of its own; then one table of our time, the peer's, the ratio and our
# peak RSS.
#   bench/scale.sh [--counts 1000,10000,100000,1000000] [--runs N] [--dir ROOT] [--no-big] [BUILD]
# ROOT (default: a temporary folder, removed at the end) keeps the trees between runs; a
# million files take some 40 s to make and 4 GiB of disk. --no-big leaves out the 16 files
# of 64 MiB (1 GiB of disk). BUILD defaults to build/.
set -eu
counts=1000,10000,100000,1000000 runs=3 root="" big=16
while [ $# -gt 0 ]; do
  case $1 in
    --counts) counts=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --dir) root=$2; shift 2 ;;
    --no-big) big=0; shift ;;
    -*) echo "scale.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
bench=$build/bench
for b in dropbench listbench; do
  [ -x "$bench/$b" ] || { echo "scale.sh: $bench/$b is not built" >&2; exit 1; }
done
if [ -z "$root" ]; then
  root=$(mktemp -d)
  trap 'rm -rf "$root"' EXIT
fi
mkdir -p "$root"
logs=$root/logs
mkdir -p "$logs"

echo "== drop: dropbench scale" >&2
"$bench/dropbench" scale "$root" --counts "$counts" --runs "$runs" | tee "$logs/drop" >&2
: > "$logs/drop16"
if [ "$big" -gt 0 ]; then
  [ -d "$root/big16" ] || "$bench/dropbench" make "$root/big16" 16 64M >/dev/null
  echo "== drop: 16 x 64 MiB" >&2
  "$bench/dropbench" "$root/big16" --runs "$runs" | tee "$logs/drop16" >&2
fi
echo "== /CHECK: listbench" >&2
"$bench/listbench" --entries "$counts" --large "$big" --runs "$runs" --dir "$root" | tee "$logs/check" >&2
echo "== lookup: dropbench lookup" >&2
"$bench/dropbench" lookup --counts "$counts" --runs "$runs" --dir "$root" | tee "$logs/lookup" >&2

echo
printf '%-10s %-28s %12s %12s %8s %14s\n' work size ours peer ratio "peak RSS MiB"
# dropbench scale's table: files, ours ms, best xargs ms, (form), ratio, RSS.
awk '$1 ~ /^[0-9]+$/ && $NF ~ /before\)$/ {
  printf "%-10s %-28s %9.1f ms %9.1f ms %8s %14s\n", "drop", $1, $2, $3, $(NF-3), $(NF-2) }' "$logs/drop"
awk '/^pindlow drop, fresh window/ { ours = $5 }
     /^pindlow peak RSS/ { rss = $4 }
     /^ratio pindlow \/ best xargs form/ { ratio = $NF }
     /^find \| xargs/ && (best == "" || $(NF-3) + 0 < best + 0) { best = $(NF-3) }
     END { if (ours != "") printf "%-10s %-28s %9.1f ms %9.1f ms %8s %14s\n", "drop", "16x64MiB", ours, best, ratio, rss }' "$logs/drop16"
# listbench: "N x 4 KiB  ours T s  md5sum -c T s  ours/md5sum R  our peak RSS M MiB ..."
awk '/ ours .* md5sum -c / {
  size = $1 == 16 ? "16x64MiB" : $1
  for (i = 1; i <= NF; i++) {
    if ($i == "ours") ours = $(i + 1)
    if ($i == "-c") peer = $(i + 1)
    if ($i == "ours/md5sum") ratio = $(i + 1)
    if ($i == "RSS") rss = $(i + 1)
  }
  printf "%-10s %-28s %10.3f s %10.3f s %8s %14s\n", "/CHECK", size, ours, peer, ratio, rss }' "$logs/check"
# dropbench lookup: the digests and 完成 shown for a file in a folder of N entries, with no
# list, a SHA256SUMS or a release-CHECKSUM beside it, against the same in a small folder.
awk '$1 == "own" { alone[$3] = $4 }
     $2 == "entries" {
       printf "%-10s %-28s %9.1f ms %9.1f ms %8.2f %14s\n", "lookup", $1 " " $3, $4, alone[$3], $4 / alone[$3], $NF }' "$logs/lookup"
echo "load $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores, medians of $runs runs;" \
  "lookup: the peer is the same file and list in a folder of their own"
