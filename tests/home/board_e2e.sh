#!/usr/bin/env bash
# End-to-end check of the board against the real benchly-server, under Xvfb (Qt's xcb platform,
# whatever the environment says), driven from outside with xdotool.
#   board_e2e.sh BENCHLY BENCHLY_SERVER BENCHLY_CLI WORK_DIR
# 1. First start on an empty store: the server gets the user and a team "MyTeam"; the window
#    becomes 180 x 98.
# 2. A click on the timer button: the server reports status 1 for the user in the team and the
#    team's time log holds one entry.
# 3. A second start brings the running board forward and ends with 0; there is still one board.
# 4. The close button ends the board with 0 and closes the time log (no box locks left).
# 5. Started again, the board restores its running timer; SIGTERM ends it with 0 the same way.
set -euo pipefail

benchly=$1
server=$2
cli=$3
work=$4
screen_w=1280
screen_h=1024

if [ "${5:-}" != "--inside" ]; then
  rm -rf "$work"
  mkdir -p "$work"
  exec bash "$(dirname "$0")/../support/with-xvfb.sh" "${screen_w}x${screen_h}" bash "$0" "$benchly" "$server" "$cli" "$work" --inside
fi

export QT_QPA_PLATFORM=xcb
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
server_pid=""
board_pid=""
cleanup() {
  [ -n "$board_pid" ] && kill "$board_pid" 2>/dev/null || true
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT

# --- the server ---------------------------------------------------------------------------------
source "$(dirname "$0")/../support/benchly-server.sh"
start_benchly_server "$server" "$work" || exit 1

# --- the board's environment: a home of its own ------------------------------------------------
source "$(dirname "$0")/../support/board-home.sh"
board_home "$work"

start_board() {
  "$benchly" >>"$work/board.out" 2>>"$work/board.err" &
  board_pid=$!
}

board_window() {
  xdotool search --onlyvisible --name '^Benchly$' 2>/dev/null | head -1 || true
}

window_size() {
  xwininfo -id "$1" | awk '/^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print w "x" h}'
}

# Waits until the board's window is visible and WIDTHxHEIGHT; prints its id.
wait_window() {
  local expected=$1 wid="" size=""
  for _ in $(seq 1 300); do
    wid=$(board_window)
    if [ -n "$wid" ]; then
      size=$(window_size "$wid")
      [ "$size" = "$expected" ] && { echo "$wid"; return 0; }
    fi
    sleep 0.05
  done
  echo "window ${wid:-none} is ${size:-absent}, expected $expected" >&2
  return 1
}

# Waits up to 5 s for the child to end; its exit code goes to $code ("timeout" if it did not end).
wait_exit() {
  local pid=$1
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$pid" 2>/dev/null; then
    code=timeout
    return
  fi
  set +e
  wait "$pid"
  code=$?
  set -e
}

# Clicks at x,y inside the window.
click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
}

# Header: the close button sits 6 px in and 3 px down, 22 x 22. The first row's timer button
# sits under the 30 px header and the 14 px team-name strip, 60 x 30.
close_x=17 close_y=14
timer_x=${BOARD_TIMER_X:-32} timer_y=${BOARD_TIMER_Y:-59}

# --- 1. first start -------------------------------------------------------------------------------
start_board
wid=$(wait_window 180x98) || fail "first start: window not sized 180x98"
echo "first start: window ${wid:-?} $(window_size "${wid:-0}" 2>/dev/null || true)"
# The window shows before the first start's requests have been answered: give them time.
view=""
for _ in $(seq 1 60); do
  view=$(server_view)
  [ "$(jq -r '.[0].team.name // empty' <<<"$view" 2>/dev/null)" = MyTeam ] && break
  sleep 0.1
done
echo "server: $view"
[ "$(jq 'length' <<<"$view")" = 1 ] || fail "server: the user is not in exactly one team"
[ "$(jq -r '.[0].team.name' <<<"$view")" = MyTeam ] || fail "server: the team is not MyTeam"
team_hash=$(jq -r '.[0].team.teamHash' <<<"$view")

# --- 2. the timer button -------------------------------------------------------------------------
if [ -n "$wid" ]; then
  sleep 0.5
  import -window root "$work/before-click.png"
  click "$wid" "$timer_x" "$timer_y"
fi
status=""
for _ in $(seq 1 60); do
  status=$(own_status)
  [ "$status" = 1 ] && break
  sleep 0.1
done
[ "$status" = 1 ] || fail "after the click the server reports status '${status}' instead of 1"
entries=$("$cli" log raw --team "$team_hash" --dir "$documents" | grep -c '^start' || true)
"$cli" log raw --team "$team_hash" --dir "$documents" >"$work/log-after-click.txt" 2>&1 || true
[ "$entries" = 1 ] || fail "time log holds $entries start entries, expected 1: $(cat "$work/log-after-click.txt")"
[ "$(grep -c . "$work/log-after-click.txt")" = 1 ] || fail "time log holds more than one entry"
sleep 1.2
import -window root "$work/running.png"

# --- 3. a second start ---------------------------------------------------------------------------
"$benchly" >"$work/second.out" 2>"$work/second.err" &
second=$!
wait_exit "$second"
[ "$code" = 0 ] || fail "second start ended with $code instead of 0: $(cat "$work/second.err")"
count=$(xdotool search --onlyvisible --name '^Benchly$' 2>/dev/null | wc -l)
[ "$count" = 1 ] || fail "$count board windows after the second start"
kill -0 "$board_pid" 2>/dev/null || fail "the first board ended after the second start"

# --- 4. the close button -------------------------------------------------------------------------
[ -n "$wid" ] && click "$wid" "$close_x" "$close_y"
wait_exit "$board_pid"
board_pid=""
[ "$code" = 0 ] || fail "close button: exit code $code instead of 0"
locks=$(find "$documents" -name '*.lock' | wc -l)
[ "$locks" = 0 ] || fail "close button: $locks box lock(s) left"

# --- 5. restart, restore, SIGTERM ----------------------------------------------------------------
start_board
wid=$(wait_window 180x98) || fail "restart: window not sized 180x98"
sleep 1
[ "$(own_status)" = 1 ] || fail "restart: the server no longer reports status 1"
kill -TERM "$board_pid"
wait_exit "$board_pid"
board_pid=""
[ "$code" = 0 ] || fail "SIGTERM: exit code $code instead of 0"
locks=$(find "$documents" -name '*.lock' | wc -l)
[ "$locks" = 0 ] || fail "SIGTERM: $locks box lock(s) left"
entries=$("$cli" log raw --team "$team_hash" --dir "$documents" | grep -c . || true)
[ "$entries" = 1 ] || fail "restart logged something: $entries entries"

if ls "$home/data/benchly/crash-outbox"/*.json >/dev/null 2>&1; then
  fail "crash reports were written"; cat "$home/data/benchly/crash-outbox"/*.json
fi
if [ "$failures" -ne 0 ]; then
  echo "--- board stderr"; cat "$work/board.err"
  echo "$failures check(s) failed"
  exit 1
fi
echo "all board checks passed"
