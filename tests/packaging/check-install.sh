#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# check-install.sh BUILD_DIR SOURCE_DIR
# Installs the build tree into a throwaway DESTDIR under two prefixes and checks what a
# desktop and a package manager rely on: the exact file list, nothing written outside
# the prefix or naming the build, valid launchers and AppStream metadata whose icons,
# programs and desktop ids exist, PNGs of the size their folder says, and manual pages
# that render without a warning.
set -eu
build=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
value() { sed -n "s/^$2=//p" "$1" | head -n 1; } # first Key=value of a desktop entry

LC_ALL=C sort "$src/tests/packaging/expected-files.txt" >"$work/expected"

for prefix in /usr /opt/kestrune; do
  dest="$work/dest$(echo "$prefix" | tr / _)"
  DESTDIR="$dest" cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "cmake --install with prefix $prefix"; }
  root="$dest$prefix"
  (cd "$dest" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort) >"$work/all"
  sed "s|^|${prefix#/}/|" "$work/expected" | diff -u - "$work/all" ||
    fail "files installed under $prefix differ from tests/packaging/expected-files.txt"
  # Relocatable: the data names neither the prefix nor the trees it was built from.
  if grep -rlF -e "$build" -e "$src" -e "$prefix/" "$root/share"; then
    fail "installed data above names a build, source or prefix path"
  fi
done

root="$work/dest_usr/usr"
for desktop in "$root"/share/applications/*.desktop; do
  name=$(basename "$desktop")
  out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate $name: $out"
  [ -z "$out" ] || fail "desktop-file-validate $name: $out"
  exec_line=$(value "$desktop" Exec)
  program=${exec_line%% *}
  [ -x "$root/bin/$program" ] || fail "$name: Exec names $program, which is not installed in bin"
  case " $exec_line " in *" %f "*|*" %F "*|*" %u "*|*" %U "*) ;; *) fail "$name: Exec takes no file" ;; esac
  [ -n "$(value "$desktop" 'Name\[zh_CN\]')" ] || fail "$name: no Name[zh_CN]"
  [ -n "$(value "$desktop" 'Comment\[zh_CN\]')" ] || fail "$name: no Comment[zh_CN]"
  icon=$(value "$desktop" Icon)
  [ -f "$root/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "$name: no scalable icon $icon"
  for size in 16 32 48 128 256; do
    png="$root/share/icons/hicolor/${size}x$size/apps/$icon.png"
    file -b "$png" | grep -q "^PNG image data, $size x $size," || fail "$png is not a ${size}x$size PNG"
  done
done
grep -q '^MimeType=.*application/octet-stream;' "$root/share/applications/org.kestrune.Kestrune.desktop" ||
  fail "Kestrune is not offered under Open With for every file"

for metainfo in "$root"/share/metainfo/*.metainfo.xml; do
  name=$(basename "$metainfo")
  appstreamcli validate --no-net "$metainfo" >"$work/as.log" 2>&1 || { cat "$work/as.log" >&2; fail "appstreamcli validate $name"; }
  id=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")
  [ -f "$root/share/applications/$id" ] || fail "$name: launchable $id is not installed"
  binary=$(sed -n 's|.*<binary>\(.*\)</binary>.*|\1|p' "$metainfo")
  [ -x "$root/bin/$binary" ] || fail "$name: binary $binary is not installed"
done
# The whole tree as a software centre reads it (desktop entries, metainfo and icons together).
appstreamcli validate-tree --no-net "$work/dest_usr" >"$work/as.log" 2>&1 || { cat "$work/as.log" >&2; fail "appstreamcli validate-tree"; }

for page in "$root"/share/man/man1/*.1.gz; do
  name=$(basename "$page")
  warnings=$(gzip -dc "$page" | groff -k -man -Tutf8 -ww -z 2>&1) || fail "groff $name"
  [ -z "$warnings" ] || fail "$name: $warnings"
  rendered=$(MANWIDTH=80 man -l "$page" 2>"$work/man.err")
  [ ! -s "$work/man.err" ] || fail "man -l $name: $(cat "$work/man.err")"
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" FILES; do
    printf '%s\n' "$rendered" | grep -q "^$section\$" || fail "$name has no $section section"
  done
done
echo "install tree checked"
