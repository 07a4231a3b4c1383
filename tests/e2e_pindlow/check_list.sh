#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# pindlow /CHECK LIST with a list md5sum wrote: a file that still matches, one changed
# since and one removed. Once the caption loses its busy suffix, a click on 复制 puts the
# three blocks and the summary on the clipboard. Run under with-xvfb.sh.
set -eu
pindlow=$1
. "$(dirname "$0")/window_lib.sh"
printf 'abc' >"$work/a.txt"
printf 'before' >"$work/b c.txt"
printf 'gone' >"$work/gone.txt"
(cd "$work" && md5sum a.txt "b c.txt" gone.txt >"校验 列表.md5")
printf 'changed' >"$work/b c.txt"
rm "$work/gone.txt"
changed=$(printf 'changed' | md5sum | cut -c1-32 | tr a-f A-F)

start_window /CHECK "$work/校验 列表.md5"
wait_idle
want=$(printf '正确      900150983CD24FB0D6963F7D28E17F72  a.txt\r\n错误      %s  b c.txt\r\n无法读取  无法获取这个文件的MD5值。         gone.txt\r\n校验完成: 正确 1 个, 错误 1 个, 无法读取 1 个\r\n_' "$changed")
copy_expect "${want%_}"
