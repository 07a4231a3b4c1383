#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# startup.sh BUILD_DIR [RUNS]: start-up of both programs against two Qt Widgets
# hello-worlds built with the same flags, under a private Xvfb without a window manager
# and with a private session bus and accessibility bus, as a desktop session has
# (bench/with-session-bus.sh --a11y; STARTUP_A11Y=0 leaves the accessibility bus out).
# hello_window is the smallest window (one QLabel); hello_chinese shows Kestrune's
# captions in the font its windows set, in a window of the same size. Each program is
# started RUNS times (default 20, interleaved, after a warm-up round) and timed from spawn
# to the X server's MapNotify of its window and to its first frame (bench/startwatch.cpp);
# the output gives the medians and each program's ratio to both hello-worlds (the target:
# the first frame within 1.3 times hello_chinese's). x11-floor is a bare libxcb client
# that maps and fills one window: what exec, the X connection and the watcher cost.
# Every program gets the same throwaway home, so no one's settings play a part.
# STARTUP_CPUS=LIST (taskset's format, e.g. 2,3) pins the server and every program to
# those CPUs: a way to see a small machine on a big one, and steadier on a busy one.
set -eu
build=${1:?usage: startup.sh BUILD_DIR [RUNS]}
runs=${2:-20}
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
for f in bench/startwatch bench/hello_window bench/hello_chinese checker/kestrune md5tool/pindlow; do
  [ -x "$build/$f" ] || { echo "startup.sh: $build/$f is missing (build it first)" >&2; exit 1; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -p "$scratch/home" "$scratch/config" "$scratch/cache" "$scratch/runtime"
chmod 700 "$scratch/runtime"
HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_CACHE_HOME=$scratch/cache XDG_RUNTIME_DIR=$scratch/runtime
export HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR
pin=""
a11y=--a11y
if [ "${STARTUP_A11Y:-1}" = 0 ]; then a11y=""; fi
if [ -n "${STARTUP_CPUS:-}" ]; then pin="taskset -c $STARTUP_CPUS"; fi
$pin "$here/../tests/e2e/with-xvfb.sh" "$here/with-session-bus.sh" $a11y "$build/bench/startwatch" --runs "$runs" --refs 2 \
  "hello_window=$build/bench/hello_window" \
  "hello_chinese=$build/bench/hello_chinese" \
  "kestrune=$build/checker/kestrune" \
  "pindlow=$build/md5tool/pindlow" \
  "x11-floor=$build/bench/startwatch --map-window"
