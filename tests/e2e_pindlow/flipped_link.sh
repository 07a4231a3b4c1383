#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# pindlow "/COPY LINK" while another process flips LINK between a 3,000-byte and a 9 MB
# file as fast as it can: over many starts, the clipboard gets one whole file's MD5 each
# time, never the MD5 of a prefix of the larger file, and never an error. Run under
# with-xvfb.sh.
set -eu
pindlow=$1
starts=${2:-60}
work=$(mktemp -d)
pid= flipper=
trap 'for p in $pid $flipper; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
head -c 3000 /dev/zero | tr '\0' s >"$work/small"
head -c 9000000 /dev/urandom >"$work/large"
small=$(md5sum <"$work/small" | cut -c1-32 | tr a-f A-F)
large=$(md5sum <"$work/large" | cut -c1-32 | tr a-f A-F)
ln -s "$work/small" "$work/link"

# rename() puts each new link in place at once, so the name always leads to a file.
python3 - "$work" <<'EOF' &
import os, sys
work = sys.argv[1]
targets = [work + "/large", work + "/small"]
staged, link = work + "/link.new", work + "/link"
i = 0
while True:
    os.symlink(targets[i & 1], staged)
    os.replace(staged, link)
    i += 1
EOF
flipper=$!

clip() { xclip -o -selection clipboard 2>/dev/null || true; }
whole_small=0 whole_large=0 mixed=0 failed=0
n=0
while [ "$n" -lt "$starts" ]; do
  n=$((n + 1))
  marker="before start $n"
  printf '%s' "$marker" | xclip -i -selection clipboard >/dev/null 2>&1
  "$pindlow" "/COPY $work/link" >"$work/out" 2>&1 &
  pid=$!
  got=$marker
  i=0
  # An error shows a message box and waits: 5 s without a digest counts as a failure.
  while [ "$got" = "$marker" ] && [ "$i" -lt 50 ] && kill -0 "$pid" 2>/dev/null; do
    sleep 0.1; i=$((i + 1)); got=$(clip)
  done
  case $got in
  "$small") whole_small=$((whole_small + 1)) ;;
  "$large") whole_large=$((whole_large + 1)) ;;
  "$marker") failed=$((failed + 1)); echo "start $n: no digest" >&2; cat "$work/out" >&2 ;;
  *) mixed=$((mixed + 1)); echo "start $n: clipboard holds '$got', neither file's MD5" >&2 ;;
  esac
  printf 'taken' | xclip -i -selection clipboard >/dev/null 2>&1
  i=0
  while kill -0 "$pid" 2>/dev/null && [ "$i" -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
done
kill "$flipper" 2>/dev/null || true
echo "$starts starts: $whole_small whole small, $whole_large whole large, $mixed mixed, $failed failed"
[ "$mixed" -eq 0 ] && [ "$failed" -eq 0 ] && [ "$whole_small" -gt 0 ] && [ "$whole_large" -gt 0 ]
