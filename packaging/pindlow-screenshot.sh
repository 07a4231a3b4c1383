#!/bin/sh
# pindlow-screenshot.sh [BUILD_DIR [OUTPUT.png]]
# Saves the picture of Pindlow's window that its AppStream metadata shows
# (default BUILD_DIR/screenshots/pindlow-main.png): the window with one result block,
# taken on a private X server.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
out=${2:-$build/screenshots/pindlow-main.png}
[ -x "$build/md5tool/pindlow" ] || { echo "pindlow-screenshot: build $build first" >&2; exit 1; }
mkdir -p "$(dirname "$out")"
sample=$(mktemp -d)
trap 'rm -rf "$sample"' EXIT
printf 'Pindlow\n' >"$sample/readme.txt"
export PINDLOW_BIN="$build/md5tool/pindlow" PINDLOW_SAMPLE="$sample/readme.txt" PINDLOW_OUT="$out"
# Own settings folder, so the picture never depends on the caller's options.
export XDG_CONFIG_HOME="$sample/config" XDG_RUNTIME_DIR="$sample/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
sh "$here/../tests/e2e/with-xvfb.sh" sh -c '
  "$PINDLOW_BIN" "$PINDLOW_SAMPLE" & pid=$!
  wid=$(timeout 30 xdotool search --sync --onlyvisible --name "^文件MD5计算工具") || { kill $pid; exit 1; }
  sleep 1
  import -window "$wid" "$PINDLOW_OUT"
  kill $pid'
echo "$out"
