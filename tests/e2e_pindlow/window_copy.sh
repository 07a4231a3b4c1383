#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# pindlow <file> opens its window with the file's result block; a click on 复制 puts the
# results (CR LF lines) on the clipboard. Run under with-xvfb.sh.
set -eu
pindlow=$1
. "$(dirname "$0")/window_lib.sh"
file="$work/结果 a.txt"
printf 'abc' >"$file"

start_window "$file"
want=$(printf '900150983CD24FB0D6963F7D28E17F72  3字节  结果 a.txt\r\n_')
copy_expect "${want%_}"
