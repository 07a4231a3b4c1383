#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# cli_info.sh KESTRUNE PINDLOW KESTRUNE_VERSION PINDLOW_VERSION
# --help and --version answer on stdout with status 0, with or without a display; a
# file of that name where the command line looks for it is opened instead.
set -eu
kestrune=$1 pindlow=$2 kver=$3 pver=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

run() { # run OUT ERR PROGRAM ARGS... (no display at all); prints the status
  out=$1 err=$2; shift 2
  set +e
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" >"$out" 2>"$err" </dev/null
  echo $?
  set -e
}

for prog in "$kestrune" "$pindlow"; do
  name=$(basename "$prog")
  [ "$name" = kestrune ] && ver=$kver || ver=$pver
  st=$(cd "$work" && run "$work/out" "$work/err" "$prog" --help)
  [ "$st" = 0 ] || fail "$name --help: status $st"
  [ ! -s "$work/err" ] || fail "$name --help wrote to stderr: $(cat "$work/err")"
  grep -q "^用法: $name" "$work/out" || fail "$name --help: no usage line: $(cat "$work/out")"
  grep -q -- "--version" "$work/out" || fail "$name --help does not list --version"
  st=$(cd "$work" && run "$work/out" "$work/err" "$prog" --version)
  [ "$st" = 0 ] || fail "$name --version: status $st"
  [ "$(cat "$work/out")" = "$name $ver" ] || fail "$name --version printed '$(cat "$work/out")', not '$name $ver'"
  # With a display (offscreen) the answer is the same and no window stays open.
  set +e
  (cd "$work" && QT_QPA_PLATFORM=offscreen timeout 10 "$prog" --version >"$work/out" 2>"$work/err")
  st=$?
  set -e
  [ "$st" = 0 ] && [ "$(cat "$work/out")" = "$name $ver" ] || fail "$name --version with a display: status $st"
  # A file named --help in the working folder is a file: the program then wants a display.
  mkdir "$work/withfile"
  : >"$work/withfile/--help"
  st=$(cd "$work/withfile" && run "$work/out" "$work/err" "$prog" --help)
  [ "$st" = 1 ] || fail "$name --help beside a file named --help: status $st, expected the file to be opened"
  [ ! -s "$work/out" ] || fail "$name answered --help although a file of that name exists"
  rm -rf "$work/withfile"
done

# Kestrune also looks for a bare name in its own folder.
mkdir "$work/prog" "$work/cwd"
cp "$kestrune" "$work/prog/kestrune"
: >"$work/prog/--version"
st=$(cd "$work/cwd" && run "$work/out" "$work/err" "$work/prog/kestrune" --version)
[ "$st" = 1 ] || fail "kestrune --version beside a program-folder file named --version: status $st"
echo "cli_info: all passed"
