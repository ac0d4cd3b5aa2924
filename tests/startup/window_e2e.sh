#!/usr/bin/env bash
# End-to-end check of the board's window: runs the real benchly under Xvfb (no window manager)
# and inspects its window from outside with xdotool, xwininfo and xprop, plus a screenshot.
#   window_e2e.sh BENCHLY_EXECUTABLE WORK_DIR
# 1. First start (empty settings): frameless, always on top, titled "Benchly", 400 x 85, centred.
# 2. Stored position 120.0:40.0, size 320.0:150.0, isAlwaysOnTop false: an ordinary (not
#    always-on-top) window at that position and size.
set -euo pipefail

benchly=$1
work=$2
screen_w=1280
screen_h=1024
# The programs run on Xvfb's display, whatever platform the caller's environment names
# (with QT_QPA_PLATFORM=offscreen exported, as for the other tests, no window would show).
export QT_QPA_PLATFORM=xcb

if [ "${3:-}" != "--inside" ]; then
  rm -rf "$work"
  mkdir -p "$work"
  exec bash "$(dirname "$0")/../support/with-xvfb.sh" "${screen_w}x${screen_h}" bash "$0" "$benchly" "$work" --inside
fi

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run_case NAME INI_TEXT EXPECT_X EXPECT_Y EXPECT_W EXPECT_H EXPECT_ON_TOP
run_case() {
  local name=$1 ini=$2 ex=$3 ey=$4 ew=$5 eh=$6 on_top=$7
  local home="$work/$name"
  mkdir -p "$home/config/benchly" "$home/data"
  [ -n "$ini" ] && printf '%s' "$ini" > "$home/config/benchly/benchly.ini"

  chmod 700 "$home"
  # No team server answers here: the board's start fails (reported once, as "start") and the
  # board shows its header and spinner.
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home" \
    BENCHLY_SERVER=127.0.0.1:9 "$benchly" >"$home/stdout.txt" 2>"$home/stderr.txt" &
  local pid=$!
  local wid=""
  for _ in $(seq 1 100); do
    wid=$(xdotool search --onlyvisible --name '^Benchly$' 2>/dev/null | head -1 || true)
    [ -n "$wid" ] && break
    sleep 0.1
  done
  if [ -z "$wid" ]; then
    fail "$name: no visible window titled Benchly"; cat "$home/stderr.txt"
    kill "$pid" 2>/dev/null || true; return
  fi
  sleep 0.5 # let the first frame be drawn

  local info props
  info=$(xwininfo -id "$wid")
  props=$(xprop -id "$wid")
  echo "$info" > "$home/xwininfo.txt"
  echo "$props" > "$home/xprop.txt"
  local x y w h
  x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
  y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
  w=$(awk '/^ *Width:/ {print $2}' <<<"$info")
  h=$(awk '/^ *Height:/ {print $2}' <<<"$info")
  echo "$name: window $wid at $x,$y size ${w}x$h"

  grep -q 'WM_NAME(STRING) = "Benchly"' <<<"$props" || fail "$name: native title is not Benchly"
  # Motif hints: flags 0x2 (decorations given), decorations 0: no frame, no title bar.
  grep -Eq '_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x2, 0x[0-9a-f]+, 0x0' <<<"$props" || fail "$name: window has decorations"
  grep -q '_NET_WM_STATE_SKIP_TASKBAR' <<<"$props" && fail "$name: window has no task-bar entry"
  if [ "$on_top" = yes ]; then
    grep -q '_NET_WM_STATE_ABOVE' <<<"$props" || fail "$name: window is not always on top"
  else
    grep -q '_NET_WM_STATE_ABOVE' <<<"$props" && fail "$name: window is always on top"
  fi
  # Not resizable: minimum and maximum size are the size.
  grep -q "program specified minimum size: $ew by $eh" <<<"$props" || fail "$name: minimum size is not ${ew}x$eh"
  grep -q "program specified maximum size: $ew by $eh" <<<"$props" || fail "$name: maximum size is not ${ew}x$eh"
  [ "$w" = "$ew" ] && [ "$h" = "$eh" ] || fail "$name: size ${w}x$h, expected ${ew}x$eh"
  [ "$x" = "$ex" ] && [ "$y" = "$ey" ] || fail "$name: position $x,$y, expected $ex,$ey"

  import -window root "$home/shot.png"
  # The window is black with the first page drawn on it: dark on average, not uniformly black.
  local stats
  stats=$(convert "$home/shot.png" -crop "${ew}x${eh}+${ex}+${ey}" -colorspace Gray -format '%[fx:mean] %[fx:maxima]' info:)
  echo "$name: screenshot $home/shot.png, window mean/max brightness $stats"
  awk '{ exit !($1 < 0.2 && $2 > 0.3) }' <<<"$stats" || fail "$name: window content does not look like the board (mean/max $stats)"

  kill -0 "$pid" 2>/dev/null || fail "$name: benchly ended on its own"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  local reports
  reports=$(grep -L '"where": "start"' "$home/data/benchly/crash-outbox"/*.json 2>/dev/null || true)
  if [ -n "$reports" ]; then
    fail "$name: crash reports were written"; cat $reports
  fi
}

run_case first-start "" $(((screen_w - 400) / 2)) $(((screen_h - 85) / 2)) 400 85 yes
run_case stored "[General]
windowPosition=120.0:40.0
windowSize=320.0:150.0
isAlwaysOnTop=false
" 120 40 320 150 no

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all window checks passed"
