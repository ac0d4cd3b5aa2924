#!/usr/bin/env bash
# Runs a command on a private Xvfb display:
#   with-xvfb.sh WIDTHxHEIGHT COMMAND [ARG...]
# The X server picks a free display number itself (-displayfd) and tells it on a pipe, so
# runs started at the same moment never end up on the same display, as "xvfb-run -a" can
# (both pick the first free number, one server fails, and its command finds no display).
set -euo pipefail
size=$1
shift
dir=$(mktemp -d)
xvfb=
stop() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$dir"
}
trap stop EXIT
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
if ! read -r -t 30 number <"$dir/display"; then
  echo "with-xvfb: Xvfb did not start" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$number"
# Not exec: the trap stops the server when the command ends.
"$@"
