# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the Pindlow window tests: start the program, wait for its window and for the
# end of its busy caption, click 复制 and wait for the clipboard to hold a text. Sourcing
# makes $work, a scratch folder that goes at exit with the started program ($pid, $wid).
work=$(mktemp -d)
pid=
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT

# start_window ARGS...: pindlow ($pindlow) with ARGS, until its window shows.
start_window() {
  "$pindlow" "$@" >"$work/out" 2>&1 &
  pid=$!
  wid=
  i=0
  while [ -z "$wid" ]; do
    [ "$i" -lt 100 ] || { echo "no window appeared" >&2; cat "$work/out" >&2; exit 1; }
    kill -0 "$pid" 2>/dev/null || { echo "pindlow ended" >&2; cat "$work/out" >&2; exit 1; }
    wid=$(xdotool search --onlyvisible --pid "$pid" --name '文件MD5计算工具' 2>/dev/null | head -n 1 || true)
    sleep 0.1; i=$((i + 1))
  done
}

# wait_idle: until the caption loses its busy suffix.
wait_idle() {
  i=0
  while :; do
    name=$(xdotool getwindowname "$wid")
    case $name in *正在计算MD5*) ;; *) break ;; esac
    [ "$i" -lt 100 ] || { echo "still busy: $name" >&2; exit 1; }
    sleep 0.1; i=$((i + 1))
  done
}

# copy_expect WANT: a click on 复制, then the clipboard must come to hold WANT exactly.
copy_expect() {
  sleep 0.5
  # cmdCopy: 3960,30 inside picMain at 1500,4080 twips; the centre of the button lies within
  # it whether the strip sits there or is already centred by the first resize.
  xdotool mousemove --window "$wid" 395 284 click 1
  i=0
  while :; do
    got=$(xclip -o -selection clipboard 2>/dev/null; printf _) || true
    got=${got%_}
    [ "$got" = "$1" ] && break
    [ "$i" -lt 50 ] || { echo "clipboard holds '$got'" >&2; exit 1; }
    sleep 0.1; i=$((i + 1))
  done
  echo ok
}
