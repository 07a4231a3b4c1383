#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# pindlow-screenshot.sh [--check] [--dark] [--scale N] [BUILD_DIR [OUTPUT.png]]
# Saves the picture of Pindlow's window that its AppStream metadata shows
# (default BUILD_DIR/screenshots/pindlow-main.png): the window with one result block,
# taken on a private X server. --check shows instead the result of pindlow /CHECK on a
# list md5sum wrote, one file still matching and one changed since (default name
# pindlow-check.png). --dark takes the colours from qt6ct's "darker" scheme with
# the Fusion style, as a user sets them; --scale N runs at QT_SCALE_FACTOR=N. The default
# name gets "-dark" and "-scaleN" added. Needs Xvfb, xdotool, ImageMagick and (for
# --dark) qt6ct.
set -eu
dark=0 scale=1 check=0
while [ $# -gt 0 ]; do
  case $1 in
    --check) check=1; shift ;;
    --dark) dark=1; shift ;;
    --scale) scale=$2; shift 2 ;;
    --) shift; break ;;
    -*) echo "pindlow-screenshot: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
suffix=""
[ "$dark" = 1 ] && suffix="$suffix-dark"
[ "$scale" != 1 ] && suffix="$suffix-scale$scale"
picture=main
[ "$check" = 1 ] && picture=check
out=${2:-$build/screenshots/pindlow-$picture$suffix.png}
[ -x "$build/md5tool/pindlow" ] || { echo "pindlow-screenshot: build $build first" >&2; exit 1; }
if [ "$dark" = 1 ] && [ ! -f /usr/share/qt6ct/colors/darker.conf ]; then
  echo "pindlow-screenshot: --dark needs qt6ct (scripts/setup installs it)" >&2; exit 1
fi
mkdir -p "$(dirname "$out")"
sample=$(mktemp -d)
trap 'rm -rf "$sample"' EXIT
printf 'Pindlow\n' >"$sample/readme.txt"
set -- "$sample/readme.txt"
if [ "$check" = 1 ]; then
  mkdir "$sample/release"
  printf 'Pindlow 1.0\n' >"$sample/release/readme.txt"
  printf 'GPL-3.0-or-later\n' >"$sample/release/COPYING"
  (cd "$sample/release" && md5sum readme.txt COPYING >MD5SUMS)
  printf 'GPL-3.0\n' >"$sample/release/COPYING" # changed after the list was written
  set -- /CHECK "$sample/release/MD5SUMS"
fi
export PINDLOW_BIN="$build/md5tool/pindlow" PINDLOW_OUT="$out"
# Own settings folder, so the picture never depends on the caller's options.
export XDG_CONFIG_HOME="$sample/config" XDG_RUNTIME_DIR="$sample/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
if [ "$dark" = 1 ]; then
  mkdir -p "$XDG_CONFIG_HOME/qt6ct"
  printf '[Appearance]\ncolor_scheme_path=/usr/share/qt6ct/colors/darker.conf\ncustom_palette=true\nstyle=Fusion\n' \
    >"$XDG_CONFIG_HOME/qt6ct/qt6ct.conf"
  export QT_QPA_PLATFORMTHEME=qt6ct
fi
[ "$scale" != 1 ] && export QT_SCALE_FACTOR="$scale"
sh "$here/../tests/e2e/with-xvfb.sh" sh -c '
  "$PINDLOW_BIN" "$@" & pid=$!
  # The idle caption: every block is in.
  wid=$(timeout 30 xdotool search --sync --onlyvisible --name "^文件MD5计算工具 [0-9.]*\$") || { kill $pid; exit 1; }
  xdotool windowfocus "$wid" 2>/dev/null || true # the focus ring shows as a user sees it
  sleep 1
  import -window "$wid" "$PINDLOW_OUT"
  kill $pid' sh "$@"
echo "$out"
