# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the screenshot scripts: the desktop look a user sets through qt6ct.
#   look_check NAME DARK FONT   exits (1, or 2 for a bad size) when DARK=1 or a FONT size
#                               cannot be had, saying so as NAME
#   look_set CONF DARK FONT     appends qt6ct's "darker" scheme with Fusion (DARK=1) and a
#                               desktop font of FONT points (non-empty) to CONF, and makes
#                               qt6ct the platform theme when either is asked for

look_check() {
  if [ "$2" = 1 ] && [ ! -f /usr/share/qt6ct/colors/darker.conf ]; then
    echo "$1: --dark needs qt6ct (scripts/setup installs it)" >&2; exit 1
  fi
  case $3 in
    "") ;;
    *[!0-9]*) echo "$1: --font-size takes whole points" >&2; exit 2 ;;
    *) command -v qt6ct >/dev/null || { echo "$1: --font-size needs qt6ct (scripts/setup installs it)" >&2; exit 1; } ;;
  esac
}

look_set() {
  [ "$2" = 1 ] || [ -n "$3" ] || return 0
  mkdir -p "$(dirname "$1")"
  [ "$2" = 1 ] &&
    printf '[Appearance]\ncolor_scheme_path=/usr/share/qt6ct/colors/darker.conf\ncustom_palette=true\nstyle=Fusion\n' >>"$1"
  [ -n "$3" ] && printf '[Fonts]\ngeneral="Sans Serif,%s,-1,5,400,0,0,0,0,0,0,0,0,0,0,1"\n' "$3" >>"$1"
  export QT_QPA_PLATFORMTHEME=qt6ct
}
