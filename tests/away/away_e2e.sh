#!/usr/bin/env bash
# End-to-end check of the board while its user is away, against the real benchly-server, under
# Xvfb (Qt's xcb platform) and on a session bus of its own where a fake screen saver reports the
# lock; the board reaches no system bus.
#   away_e2e.sh BENCHLY BENCHLY_SERVER BENCHLY_CLI FAKE_SCREEN_SAVER WORK_DIR
# 1. A click on the timer: the server reports status 1 for the user.
# 2. The screen saver locks the session: the server reports status 2 and the log ends in a stop.
# 3. It unlocks: status 1 again and a start in the log.
# 4. With "Pause when the screen locks" off, a lock leaves the timer running.
set -euo pipefail

benchly=$1
server=$2
cli=$3
fake=$4
work=$5

case "${6:-}" in
"")
  rm -rf "$work"
  mkdir -p "$work"
  exec bash "$(dirname "$0")/../support/with-xvfb.sh" 1280x1024 \
    dbus-run-session -- bash "$0" "$benchly" "$server" "$cli" "$fake" "$work" --inside
  ;;
esac

export QT_QPA_PLATFORM=xcb
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-system-bus"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
server_pid=""
board_pid=""
fake_pid=""
cleanup() {
  [ -n "$board_pid" ] && kill "$board_pid" 2>/dev/null || true
  [ -n "$fake_pid" ] && kill "$fake_pid" 2>/dev/null || true
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT

source "$(dirname "$0")/../support/benchly-server.sh"
start_benchly_server "$server" "$work" || exit 1

source "$(dirname "$0")/../support/board-home.sh"
board_home "$work"

# --- the fake screen saver, driven through a pipe ----------------------------------------------------
mkfifo "$work/screen-saver.in"
"$fake" <"$work/screen-saver.in" >"$work/screen-saver.out" 2>&1 &
fake_pid=$!
exec 3>"$work/screen-saver.in"
for _ in $(seq 1 100); do
  grep -q '^ready' "$work/screen-saver.out" && break
  sleep 0.05
done
grep -q '^ready' "$work/screen-saver.out" || { cat "$work/screen-saver.out"; exit 1; }
screen_saver() {
  local before
  before=$(grep -c '^ok' "$work/screen-saver.out" || true)
  echo "$*" >&3
  for _ in $(seq 1 100); do
    [ "$(grep -c '^ok' "$work/screen-saver.out" || true)" -gt "$before" ] && return 0
    sleep 0.05
  done
  fail "the fake screen saver did not take '$*'"
}

# Waits up to 6 s for the server to report `expected`; fails with `what` otherwise.
expect_status() {
  local expected=$1 what=$2 status=""
  for _ in $(seq 1 60); do
    status=$(own_status 2>/dev/null || true)
    [ "$status" = "$expected" ] && return 0
    sleep 0.1
  done
  fail "$what: the server reports status '$status' instead of $expected"
}
team_log() { "$cli" log raw --team "$team_hash" --dir "$documents" | awk '{print $1}' | tr '\n' ' '; }

board_window() { xdotool search --onlyvisible --name '^Benchly$' 2>/dev/null | head -1 || true; }

# --- 1. the board, a click on the timer ----------------------------------------------------------------
"$benchly" >>"$work/board.out" 2>>"$work/board.err" &
board_pid=$!
wid=""
for _ in $(seq 1 300); do
  wid=$(board_window)
  [ -n "$wid" ] && [ -f "$ini" ] && grep -q teamCollection "$ini" && break
  sleep 0.05
done
[ -n "$wid" ] || { fail "no board window"; exit 1; }
sleep 1
team_hash=""
for _ in $(seq 1 60); do
  team_hash=$(server_view | jq -r '.[0].team.teamHash // empty' 2>/dev/null || true)
  [ -n "$team_hash" ] && break
  sleep 0.1
done
[ -n "$team_hash" ] || fail "the server knows no team of the board's user"
xdotool mousemove --window "$wid" 32 59 click 1
expect_status 1 "after the click"

# --- 2. lock --------------------------------------------------------------------------------------------
screen_saver lock
expect_status 2 "locked"
[ "$(team_log)" = "start stop " ] || fail "locked: the log reads '$(team_log)'"
import -window root "$work/locked.png"

# --- 3. unlock ------------------------------------------------------------------------------------------
screen_saver unlock
expect_status 1 "unlocked"
[ "$(team_log)" = "start stop start " ] || fail "unlocked: the log reads '$(team_log)'"

# --- 4. "Pause when the screen locks" off: a new board reads it from its settings -------------------------
kill -TERM "$board_pid"
wait "$board_pid" 2>/dev/null || true
board_pid=""
printf 'isPauseOnLock=false\n' >>"$ini"
"$benchly" >>"$work/board.out" 2>>"$work/board.err" &
board_pid=$!
for _ in $(seq 1 300); do
  [ -n "$(board_window)" ] && break
  sleep 0.05
done
sleep 1
screen_saver lock
sleep 1
expect_status 1 "locked with the setting off"
[ "$(team_log)" = "start stop start " ] || fail "locked with the setting off: the log reads '$(team_log)'"
screen_saver unlock

if ls "$home/data/benchly/crash-outbox"/*.json >/dev/null 2>&1; then
  fail "crash reports were written"
  cat "$home/data/benchly/crash-outbox"/*.json
fi
if [ "$failures" -ne 0 ]; then
  echo "--- board stderr"
  cat "$work/board.err"
  echo "$failures check(s) failed"
  exit 1
fi
echo "all away checks passed"
