#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# pindlow /CHECK LIST of a list signed with a key made here (GNUPGHOME a temporary
# keyring): once the caption loses its busy suffix, 复制 gives the entry, the 签名 line and
# the summary. Run under with-xvfb.sh.
set -eu
pindlow=$1
. "$(dirname "$0")/window_lib.sh"
export GNUPGHOME="$work/gnupg"
mkdir -m 700 "$GNUPGHOME"
gpg --batch --pinentry-mode loopback --passphrase '' --quick-gen-key 'Release Team <release@example.org>' ed25519 sign 0 2>/dev/null
fpr=$(gpg --with-colons --list-keys | awk -F: '$1 == "fpr" { print $10; exit }')
short=$(printf '%s' "$fpr" | tail -c 16 | sed 's/..../& /g; s/ $//')
printf 'abc' >"$work/a.txt"
(cd "$work" && md5sum a.txt >MD5SUMS)
gpg --batch --detach-sign -o "$work/MD5SUMS.sign" "$work/MD5SUMS" 2>/dev/null

start_window /CHECK "$work/MD5SUMS"
wait_idle
want=$(printf '正确      900150983CD24FB0D6963F7D28E17F72  a.txt\r\n签名: 有效 (Release Team <release@example.org>, 指纹 …%s)\r\n校验完成: 正确 1 个, 错误 0 个, 无法读取 0 个\r\n_' "$short")
copy_expect "${want%_}"
