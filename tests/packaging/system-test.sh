#!/bin/sh
# system-test.sh BUILD_DIR SOURCE_DIR
# Builds the .deb with cpack, installs it with apt-get, starts both installed programs
# under a private X server, then purges the package and checks that nothing of it is
# left. It changes the machine, so it runs only in CI as root; elsewhere it skips (77).
set -eu
if [ "${CI:-}" != true ] || [ "$(id -u)" -ne 0 ]; then
  echo "skipped: installs a package on this machine; runs only with CI=true as root"
  exit 77
fi
build=$1
src=$2
work=$(mktemp -d)
installed=no
cleanup() {
  if [ "$installed" = yes ]; then
    DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y kestrune >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

if dpkg-query -W -f='${Status}' kestrune 2>/dev/null | grep -q 'installed'; then
  fail "a kestrune package is already installed; not touching it"
fi

cpack --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
set -- "$work"/pkg/kestrune_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "cpack made $# packages: $*"
deb=$1
dpkg-deb -f "$deb" Package Version Section | tr '\n' ' ' | grep -q '^Package: kestrune Version: 0\.1\.2 Section: utils ' ||
  fail "control fields: $(dpkg-deb -f "$deb" Package Version Section)"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libqt6core6 libqt6widgets6; do
  printf '%s\n' "$depends" | grep -q "\b$lib\b" || fail "Depends lacks $lib: $depends"
done

installed=yes
DEBIAN_FRONTEND=noninteractive apt-get install -y "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "apt-get install $deb"; }
dpkg -L kestrune >"$work/files"
for f in /usr/bin/kestrune /usr/bin/pindlow /usr/share/applications/org.kestrune.Kestrune.desktop; do
  grep -qx "$f" "$work/files" || fail "package does not hold $f"
done

printf 'kestrune\n' >"$work/sample.txt"
sh "$src/tests/e2e/with-xvfb.sh" sh "$src/tests/packaging/installed-windows.sh" "$work/sample.txt" ||
  fail "an installed program did not show its window"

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
echo "package built, installed, started and purged"
