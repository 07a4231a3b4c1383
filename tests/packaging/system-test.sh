#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# system-test.sh BUILD_DIR SOURCE_DIR
# Builds the Debian source and binary packages from a copy of the source tree with
# dpkg-source and dpkg-buildpackage, lets lintian judge them (any error or warning
# fails), installs the package with apt-get, starts both installed programs under a
# private X server and checks the digests they show, validates the installed launchers
# and AppStream metadata, then purges the package and checks that nothing of it is left.
# It changes the machine, so it runs only in CI as root; elsewhere it skips (77).
set -eu
if [ "${CI:-}" != true ] || [ "$(id -u)" -ne 0 ]; then
  echo "skipped: installs a package on this machine; runs only with CI=true as root"
  exit 77
fi
build=$(realpath "$1")
src=$(realpath "$2")
work=$(mktemp -d)
chmod 755 "$work" # apt reads the .deb as its unprivileged download user
installed=no
cleanup() {
  if [ "$installed" = yes ]; then
    DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y kestrune >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in dpkg-buildpackage dh lintian; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup installs it)"
done

if dpkg-query -W -f='${Status}' kestrune 2>/dev/null | grep -q 'installed'; then
  fail "a kestrune package is already installed; not touching it"
fi

version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
arch=$(dpkg --print-architecture)
tree=$work/kestrune-$version
# The tree as a fresh checkout has it: no build trees, no debhelper leftovers, no .git.
mkdir "$tree"
set -- --exclude=./.git --exclude='./build*' --exclude='./obj-*' \
  --exclude=./debian/kestrune --exclude=./debian/.debhelper --exclude=./debian/tmp \
  --exclude=./debian/files --exclude='./debian/*.substvars' --exclude='./debian/*debhelper*'
case $build in "$src"/*) set -- "$@" --exclude="./${build#"$src"/}" ;; esac
tar -C "$src" "$@" -cf - . | tar -C "$tree" -xf -

# The source package first, from the pristine copy, so that lintian sees debian/ as
# well; dpkg-buildpackage then writes the binary packages next to the tree, into $work.
(cd "$work" && dpkg-source --build "$(basename "$tree")") >"$work/source.log" 2>&1 ||
  { cat "$work/source.log" >&2; fail "dpkg-source --build"; }
(cd "$tree" && dpkg-buildpackage -us -uc -b -j"$(nproc)") >"$work/build.log" 2>&1 ||
  { tail -n 80 "$work/build.log" >&2; fail "dpkg-buildpackage -us -uc -b"; }
deb=$work/kestrune_${version}_$arch.deb
changes=$work/kestrune_${version}_$arch.changes
dsc=$work/kestrune_$version.dsc
for f in "$deb" "$changes" "$dsc"; do
  [ -f "$f" ] || fail "no $(basename "$f") among: $(ls "$work")"
done
dpkg-deb -f "$deb" Package Version Section | tr '\n' ' ' |
  grep -q "^Package: kestrune Version: $version Section: utils " ||
  fail "control fields: $(dpkg-deb -f "$deb" Package Version Section)"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libqt6core6 libqt6widgets6 libssl3 libnettle8 libdeflate0; do
  printf '%s\n' "$depends" | grep -q "\b$lib\b" || fail "Depends lacks $lib: $depends"
done
dpkg-deb -f "$deb" Recommends | grep -q 'fonts-wqy-zenhei' ||
  fail "Recommends: $(dpkg-deb -f "$deb" Recommends)"

# Every tag lintian knows is shown; errors and warnings fail the test.
lintian --info --display-info --pedantic --fail-on error,warning "$changes" "$dsc" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log" >&2; fail "lintian $(basename "$changes") $(basename "$dsc")"; }
if grep -q '^[EW]: ' "$work/lintian.log"; then
  cat "$work/lintian.log" >&2
  fail "lintian reports errors or warnings"
fi
grep '^[IPX]: ' "$work/lintian.log" || true # the informational, pedantic and experimental ones

installed=yes
DEBIAN_FRONTEND=noninteractive apt-get install -y "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "apt-get install $deb"; }
dpkg -L kestrune >"$work/files"
for f in /usr/bin/kestrune /usr/bin/pindlow /usr/share/doc/kestrune/copyright /usr/share/doc/kestrune/changelog.gz \
  /usr/share/man/man1/kestrune.1.gz /usr/share/man/man1/pindlow.1.gz; do
  grep -qx "$f" "$work/files" || fail "package does not hold $f"
done
cmp -s /usr/share/doc/kestrune/copyright "$src/debian/copyright" ||
  fail "/usr/share/doc/kestrune/copyright is not debian/copyright"

# The installed programs, with a throwaway home so that no settings land in root's.
mkdir "$work/home" "$work/config"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
printf 'kestrune\n' >"$work/sample.txt"
xvfb="$src/tests/e2e/with-xvfb.sh"
sh "$xvfb" sh "$src/tests/packaging/installed-windows.sh" "$work/sample.txt" ||
  fail "an installed program did not show its window"
sh "$xvfb" python3 "$src/tests/e2e_checker/copy_report.py" /usr/bin/kestrune ||
  fail "/usr/bin/kestrune did not put the file's digests on the clipboard"
sh "$xvfb" sh "$src/tests/e2e_pindlow/window_copy.sh" /usr/bin/pindlow ||
  fail "/usr/bin/pindlow did not put the file's MD5 on the clipboard"

grep '^/usr/share/applications/.*\.desktop$' "$work/files" >"$work/desktop" || fail "no launcher installed"
while IFS= read -r desktop; do
  out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate $desktop: $out"
  [ -z "$out" ] || fail "desktop-file-validate $desktop: $out"
done <"$work/desktop"
grep '^/usr/share/metainfo/.*\.metainfo\.xml$' "$work/files" >"$work/metainfo" || fail "no metainfo installed"
while IFS= read -r metainfo; do
  appstreamcli validate --no-net "$metainfo" >"$work/as.log" 2>&1 ||
    { cat "$work/as.log" >&2; fail "appstreamcli validate $metainfo"; }
done <"$work/metainfo"

DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y kestrune >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "apt-get remove --purge kestrune"; }
installed=no
if dpkg-query -W -f='${Status}' kestrune 2>/dev/null | grep -q 'installed'; then
  fail "kestrune is still known to dpkg after the purge"
fi
# Every file of the package is gone; a folder may stay only if it is shared: another
# package owns it or it still holds something that was never ours.
while IFS= read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  [ -d "$path" ] && [ ! -L "$path" ] || fail "$path is left after the purge"
  dpkg-query -S "$path" >/dev/null 2>&1 && continue
  [ -n "$(ls -A "$path")" ] || fail "empty folder $path is left after the purge"
done <"$work/files"
echo "package built, passed lintian, installed, showed the right digests and was purged"
