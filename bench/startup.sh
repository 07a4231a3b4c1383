#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# startup.sh BUILD_DIR [RUNS]: start-up of both programs against a Qt Widgets
# hello-world built with the same flags, under a private Xvfb without a window manager.
# Each program is started RUNS times (default 20, interleaved, after a warm-up round) and
# timed from spawn to the X server's MapNotify of its window (bench/startwatch.cpp); the
# output gives the medians and each program's ratio to hello_window. x11-floor is a bare
# libxcb client that maps one window: what exec, the X connection and the watcher cost.
# Every program gets the same throwaway home, so no one's settings play a part.
# STARTUP_CPUS=LIST (taskset's format, e.g. 2,3) pins the server and every program to
# those CPUs: a way to see a small machine on a big one, and steadier on a busy one.
set -eu
build=${1:?usage: startup.sh BUILD_DIR [RUNS]}
runs=${2:-20}
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
for f in bench/startwatch bench/hello_window checker/kestrune md5tool/pindlow; do
  [ -x "$build/$f" ] || { echo "startup.sh: $build/$f is missing (build it first)" >&2; exit 1; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -p "$scratch/home" "$scratch/config" "$scratch/cache" "$scratch/runtime"
chmod 700 "$scratch/runtime"
HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_CACHE_HOME=$scratch/cache XDG_RUNTIME_DIR=$scratch/runtime
export HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR
pin=""
if [ -n "${STARTUP_CPUS:-}" ]; then pin="taskset -c $STARTUP_CPUS"; fi
$pin "$here/../tests/e2e/with-xvfb.sh" "$build/bench/startwatch" --runs "$runs" \
  "hello_window=$build/bench/hello_window" \
  "kestrune=$build/checker/kestrune" \
  "pindlow=$build/md5tool/pindlow" \
  "x11-floor=$build/bench/startwatch --map-window"
