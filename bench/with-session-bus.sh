#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# with-session-bus.sh [--a11y] COMMAND [ARGS...]: runs COMMAND with a private D-Bus
# session bus, as every desktop session has one, and stops the bus after. Qt asks the
# session bus at start-up (for the accessibility bus, among others); without one every
# program runs a path that no desktop user sees.
# --a11y also starts the accessibility bus (at-spi-bus-launcher, activated through the
# session bus), as desktop sessions do at login (at-spi-dbus-bus.desktop). With a DISPLAY
# the launcher publishes the bus on the root window (AT_SPI_BUS), and from then on every
# Qt program connects to it and turns its AT-SPI bridge on at start. Needs at-spi2-core.
# Prints one "session bus: ..." line on stdout when it is up.
set -eu
a11y=no
if [ "${1:-}" = --a11y ]; then a11y=yes; shift; fi
command -v dbus-daemon >/dev/null || { echo "with-session-bus: dbus-daemon is not installed" >&2; exit 1; }
dir=$(mktemp -d)
bus=""
# The launcher and its own bus go when the session bus does.
trap '[ -z "$bus" ] || kill "$bus" 2>/dev/null || true; rm -rf "$dir"' EXIT INT TERM
# --fork returns once the bus listens; its complaints (an fd limit it may not raise in a
# container) go to a log that is shown only when it does not start.
if ! dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$dir/address" 4>"$dir/pid" 2>"$dir/log"; then
  echo "with-session-bus: dbus-daemon did not start" >&2; cat "$dir/log" >&2; exit 1
fi
bus=$(cat "$dir/pid")
DBUS_SESSION_BUS_ADDRESS=$(cat "$dir/address")
export DBUS_SESSION_BUS_ADDRESS
if [ $a11y = yes ]; then
  if ! dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >"$dir/a11y" 2>&1; then
    echo "with-session-bus: the accessibility bus did not start (is at-spi2-core installed?)" >&2
    cat "$dir/a11y" >&2
    exit 1
  fi
  echo "session bus: private dbus-daemon, with the accessibility bus (at-spi-bus-launcher)"
else
  echo "session bus: private dbus-daemon, no accessibility bus"
fi
"$@"
