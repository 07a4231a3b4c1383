#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# pindlow-screenshot.sh [--check | --options | --create] [--dark] [--scale N] [--font-size PT]
#                       [BUILD_DIR [OUTPUT.png]]
# Saves the picture of Pindlow's window that its AppStream metadata shows
# (default BUILD_DIR/screenshots/pindlow-main.png): the window with one result block,
# taken on a private X server. --check shows instead the result of pindlow /CHECK on a
# list md5sum wrote, one file still matching and one changed since (default name
# pindlow-check.png); --options the options dialog over the window (pindlow-options.png);
# --create the result of pindlow /CREATE on a small tree (pindlow-create.png).
# --dark takes the colours from qt6ct's "darker" scheme with the Fusion style, as a user
# sets them; --font-size PT sets the desktop font to PT points through qt6ct the same way;
# --scale N runs at QT_SCALE_FACTOR=N. The default name gets "-dark", "-fontPT" and
# "-scaleN" added. Needs Xvfb, xdotool, ImageMagick and (for --dark and --font-size) qt6ct.
set -eu
dark=0 scale=1 check=0 options=0 create=0 font=""
while [ $# -gt 0 ]; do
  case $1 in
    --check) check=1; shift ;;
    --options) options=1; shift ;;
    --create) create=1; shift ;;
    --font-size) font=$2; shift 2 ;;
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
[ -n "$font" ] && suffix="$suffix-font$font"
[ "$scale" != 1 ] && suffix="$suffix-scale$scale"
picture=main
[ "$check" = 1 ] && picture=check
[ "$options" = 1 ] && picture=options
[ "$create" = 1 ] && picture=create
out=${2:-$build/screenshots/pindlow-$picture$suffix.png}
[ -x "$build/md5tool/pindlow" ] || { echo "pindlow-screenshot: build $build first" >&2; exit 1; }
. "$here/../tests/e2e/desktop-look.sh"
look_check pindlow-screenshot "$dark" "$font"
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
if [ "$create" = 1 ]; then
  mkdir -p "$sample/release/docs" "$sample/release/src"
  printf 'Pindlow 1.0\n' >"$sample/release/readme.txt"
  printf 'GPL-3.0-or-later\n' >"$sample/release/COPYING"
  printf '使用说明\n' >"$sample/release/docs/使用说明.txt"
  printf 'int main() { return 0; }\n' >"$sample/release/src/main.c"
  printf 'all:\n\tcc -o main main.c\n' >"$sample/release/src/Makefile"
  set -- /CREATE "$sample/release"
fi
export PINDLOW_BIN="$build/md5tool/pindlow" PINDLOW_OUT="$out"
# Own settings folder, so the picture never depends on the caller's options.
export XDG_CONFIG_HOME="$sample/config" XDG_RUNTIME_DIR="$sample/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
look_set "$XDG_CONFIG_HOME/qt6ct/qt6ct.conf" "$dark" "$font"
[ "$scale" != 1 ] && export QT_SCALE_FACTOR="$scale"
export PINDLOW_OPTIONS="$options" PINDLOW_SCALE="$scale"
sh "$here/../tests/e2e/with-xvfb.sh" sh -c '
  "$PINDLOW_BIN" "$@" & pid=$!
  # The idle caption: every block is in.
  wid=$(timeout 30 xdotool search --sync --onlyvisible --name "^文件MD5计算工具 [0-9.]*\$") || { kill $pid; exit 1; }
  xdotool windowfocus "$wid" 2>/dev/null || true # the focus ring shows as a user sees it
  sleep 1
  if [ "$PINDLOW_OPTIONS" = 1 ]; then
    # cmdSet stands in the strip centred at the foot of the 8895 x 4575 twips window,
    # 1560 twips in (1095 x 310): its centre is 224,283 pixels into the window.
    xdotool mousemove --window "$wid" "$(awk -v s="$PINDLOW_SCALE" "BEGIN { printf \"%d\", 224 * s }")" \
      "$(awk -v s="$PINDLOW_SCALE" "BEGIN { printf \"%d\", 283 * s }")" click 1
    wid=$(timeout 30 xdotool search --sync --onlyvisible --name "^选项\$" | head -n 1) || { kill $pid; exit 1; }
    sleep 0.5
  fi
  import -window "$wid" "$PINDLOW_OUT"
  kill $pid' sh "$@"
echo "$out"
