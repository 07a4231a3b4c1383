#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# cli_test.sh DIGESTBENCH: checks the outputs of digestbench against md5sum, openssl dgst
# and iconv, its usage exit code, and that "speed" prints one line per routine.
set -u
bench=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
failures=0

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
expect() { # expect WHAT WANT GOT
  [ "$2" = "$3" ] || fail "$1: want '$2', got '$3'"
}
upper() { tr 'a-f' 'A-F'; }
# openssl dgst -r prints "<hex> *<name>"; keep the hex only.
ossl() { # ossl OPTION FILE
  if [ "$1" = -md4 ]; then
    openssl dgst -provider default -provider legacy -md4 -r "$2" | cut -d' ' -f1
  else
    openssl dgst "$1" -r "$2" | cut -d' ' -f1
  fi
}

small="$work/small.bin"
printf 'The quick brown fox jumps over the lazy dog\n' > "$small"
# Name bytes 0xFF 0xFE are not UTF-8; the file must still open through the raw path.
odd=$(printf "$work/odd-\377\376.bin")
head -c 100000 /dev/urandom > "$odd"
crcfile="$work/check.txt"
printf '123456789' > "$crcfile"

for f in "$small" "$odd"; do
  for pair in MD5:-md5 MD4:-md4 SHA1:-sha1 SHA256:-sha256 SHA384:-sha384 SHA512:-sha512; do
    algo=${pair%%:*}
    want=$(ossl "${pair#*:}" "$f")
    expect "file $algo" "$(echo "$want" | upper)" "$("$bench" file "$algo" "$f")"
    expect "file $algo --lower" "$want" "$("$bench" file "$algo" "$f" --lower)"
  done
  expect "md5file" "$(md5sum < "$f" | cut -d' ' -f1 | upper)" "$("$bench" md5file "$f")"
  # gzip stores the CRC-32 of its input, little-endian, in the 8-byte trailer.
  want=$(gzip -c < "$f" | tail -c 8 | head -c 4 | od -An -tx1 | awk '{print toupper($4 $3 $2 $1)}')
  expect "file CRC32" "$want" "$("$bench" file CRC32 "$f")"
done
expect "file CRC32 --lower" "cbf43926" "$("$bench" file CRC32 "$crcfile" --lower)"
expect "file MD2" "DA853B0D3F88D99B30283A69E6DED6BB" "$(printf abc > "$work/abc"; "$bench" file MD2 "$work/abc")"

# Failures are the routines' own texts, not errors of the tool.
expect "file missing" "None" "$("$bench" file SHA1 "$work/missing")"
expect "md5file missing" "" "$("$bench" md5file "$work/missing")"
: > "$work/empty"
expect "md5file empty" "D41D8CD98F00B204E9800998ECF8427E" "$("$bench" md5file "$work/empty")"

# Text: UTF-8 on the command line, hashed as CP936 or UTF-16LE bytes.
for text in abc '中文 text' 'x'; do
  printf '%s' "$text" | iconv -f UTF-8 -t CP936 > "$work/ansi"
  printf '%s' "$text" | iconv -f UTF-8 -t UTF-16LE > "$work/uni"
  for pair in MD5:-md5 MD4:-md4 SHA256:-sha256 SHA512:-sha512; do
    algo=${pair%%:*}
    expect "text $algo ansi '$text'" "$(ossl "${pair#*:}" "$work/ansi" | upper)" "$("$bench" text "$algo" ansi "$text")"
    expect "text $algo unicode '$text'" "$(ossl "${pair#*:}" "$work/uni" | upper)" "$("$bench" text "$algo" unicode "$text")"
  done
done
expect "text CRC32 unicode" "AD957AB0" "$("$bench" text CRC32 unicode abc)"
expect "text CRC32 ansi" "000065E3" "$("$bench" text CRC32 ansi ob)"

# Anything the usage line does not allow exits 2 with the usage on stderr and nothing on stdout.
usage_case() {
  out=$("$bench" "$@" 2>"$work/err"); rc=$?
  [ "$rc" = 2 ] || fail "usage exit for '$*': got $rc"
  [ -z "$out" ] || fail "usage case '$*' printed to stdout: $out"
  grep -q '^usage: digestbench' "$work/err" || fail "no usage line for '$*'"
}
usage_case
usage_case bogus "$small"
usage_case file md5 "$small"
usage_case file SHA-1 "$small"
usage_case file MD5
usage_case file MD5 "$small" --upper
usage_case md5file
usage_case text MD5 utf8 abc
usage_case text MD5 ansi
usage_case speed
usage_case speed "$small" --runs 0
usage_case speed "$small" --runs x

# speed: one table line per routine, each with a positive rate of our own.
head -c 4194304 /dev/urandom > "$work/four.bin"
"$bench" speed "$work/four.bin" --runs 1 > "$work/table" 2>&1 || fail "speed exited $?"
for algo in MD5 MD4 MD2 SHA1 SHA256 SHA384 SHA512 CRC32 md5file; do
  line=$(grep -c "^$algo " "$work/table")
  [ "$line" = 1 ] || fail "speed table has $line lines for $algo"
  awk -v a="$algo" '$1 == a && !($2 > 0) { exit 1 }' "$work/table" || fail "speed: no rate for $algo"
done
grep -q '^MD5 .* [0-9.]* *[0-9.]* *$' "$work/table" || fail "speed: MD5 line has no peer figures"
"$bench" speed "$work/missing" --runs 1 > /dev/null 2>&1 && fail "speed of a missing file succeeded"

if [ "$failures" -ne 0 ]; then
  cat "$work/table" >&2
  exit 1
fi
echo "all digestbench checks passed"
