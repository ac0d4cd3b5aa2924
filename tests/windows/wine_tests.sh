#!/usr/bin/env bash
# The Windows build under wine and Xvfb, against a Linux benchly-server on loopback.
#   wine_tests.sh DIST WINDOWS_BUILD LINUX_BUILD WORK_DIR
# DIST: the program folder of scripts/build-windows.sh; WINDOWS_BUILD: its build folder (the
# Windows test programs in bin/data); LINUX_BUILD: the native build (benchly-server,
# benchly-cli). The wine prefix lives in WORK_DIR/prefix and is prepared once.
#
# 1. The Windows test programs (box store, records and settings, time log, the request layer
#    against the server, and the desktop's services: chime, URL opener, tray notifier,
#    task-bar overlay, the Run key, the settings, crash outbox and Documents folders) each
#    pass. test_desktop_services runs on the windows platform, whose plug-in is in platforms/.
# 2. The board end to end: the first start creates the user and "MyTeam" on the server and
#    sizes the native window for one tile (195 x 103 on Windows) and keeps its settings in
#    %APPDATA%\benchly\benchly.ini; a click on the timer makes
#    the server report status 1, and the box file in the prefix's Documents folder holds one
#    start, read by the Linux benchly-cli and by benchly-cli.exe; the settings button makes the
#    window 700 x 500 and "Back" restores it; on it "Start at login" writes the current user's
#    Run value with the quoted path of benchly.exe and removes it when switched off; "Test"
#    shows a message in the tray (wine's "Wine System Tray" window) and the alert box, which
#    Return closes; the close button ends the process with 0 and leaves no box lock; a restart
#    restores the running timer; a locked session (the message Windows sends to the away
#    monitor's window, posted by session_change.exe) pauses it, with status 2 on the server and
#    a stop in the box file, and the unlock starts it again. Screenshots of the board and the
#    settings screen go to WORK_DIR.
set -uo pipefail

dist=$(realpath "$1")
winbuild=$(realpath "$2")
linuxbuild=$(realpath "$3")
mkdir -p "$4"
work=$(realpath "$4")

if [ "${5:-}" != "--inside" ]; then
  exec bash "$(dirname "$0")/../support/with-xvfb.sh" 1280x1024 bash "$0" "$dist" "$winbuild" "$linuxbuild" "$work" --inside
fi

source "$(dirname "$0")/wine-board.sh"
use_wine_prefix "$work"
unset QT_QPA_PLATFORM

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

wineserver -p 60 # one wineserver for every run below

# --- the server ---------------------------------------------------------------------------------
source "$(dirname "$0")/../support/benchly-server.sh"
mkdir -p "$work/server"
rm -f "$work/server/server.sqlite"*
start_benchly_server "$linuxbuild/bin/benchly-server" "$work/server" || exit 1
ca_bundle="$work/server/cert/cert.pem"
export BENCHLY_SERVER="localhost:$port"
export BENCHLY_CA_BUNDLE
BENCHLY_CA_BUNDLE=$(winepath -w "$ca_bundle")

# --- 1. the Windows test programs ----------------------------------------------------------------
# A folder of their own with what Windows loads from beside a program: app.dll, the Qt and
# runtime DLLs, and Qt's plug-ins with the offscreen platform the tests ask for (wine passes no
# QT_* variables on, so nothing is set through the environment).
sdk=$(sed -n 's/^BENCHLY_WINDOWS_SDK:[A-Z]*=//p' "$winbuild/CMakeCache.txt")
tests_dir="$work/tests"
rm -rf "$tests_dir"
mkdir -p "$tests_dir/platforms"
cp "$winbuild"/bin/data/*.exe "$winbuild/bin/data/app.dll" "$dist"/*.dll "$tests_dir/"
cp -r "$dist/platforms" "$dist/tls" "$dist/imageformats" "$tests_dir/"
cp "$sdk/plugins/platforms/qoffscreen.dll" "$tests_dir/platforms/"
for test in test_boxstore test_models test_timelog test_server_roundtrip test_desktop_services; do
  [ -f "$tests_dir/$test.exe" ] || { fail "$test.exe was not built"; continue; }
  (cd "$tests_dir" && TZ=Europe/Berlin timeout 300 wine "$test.exe" --gtest_brief=1 >"$work/$test.out" 2>&1)
  code=$?
  summary=$(grep -E '^\[  (PASSED|FAILED|SKIPPED) ' "$work/$test.out" | tr '\n' ' ')
  echo "$test: exit $code $summary"
  if [ "$code" != 0 ]; then
    fail "$test exited with $code"
    grep -E 'FAILED|Failure|error' -A3 "$work/$test.out" | head -40
  fi
done

# --- 2. the board end to end ---------------------------------------------------------------------
user_dir=$(find "$WINEPREFIX/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -1)
appdata="$user_dir/AppData/Roaming/benchly"
documents=$(winepath -u "$(wine cmd /c 'echo %USERPROFILE%\Documents' 2>/dev/null | tr -d '\r')" 2>/dev/null)
[ -d "$documents" ] || documents="$user_dir/Documents"
rm -rf "$appdata" "$user_dir/AppData/Local/benchly"
find -L "$documents" -maxdepth 1 \( -name 'timerLog_*' -o -name '*.lock' \) -exec rm -f {} + 2>/dev/null
cli="$linuxbuild/bin/benchly-cli"

settings_file() { find "$user_dir/AppData" -name 'benchly.ini' 2>/dev/null | head -1; }
identity() { tr -d '\r' <"$(settings_file)" 2>/dev/null | sed -n 's/^myHashId="\{0,1\}\([^"]*\)"\{0,1\}$/\1/p'; }
server_view() {
  curl -sS --cacert "$ca_bundle" -H "X-User-Hash: $(identity)" -H 'Content-Type: application/json' \
    -d '{"status_map":"{}"}' "https://localhost:$port/api/sync"
}
own_status() { server_view | jq --arg me "$(identity)" '.[0].list[] | select(.hash == $me) | .status' 2>/dev/null; }
# Waits until the server reports the user's status $1 (in $status). A status request that gets
# no answer within the board's limit (a slow TLS handshake on a busy machine) reaches the server
# with the board's next sync, a minute later: hence up to 75 s.
wait_own_status() {
  local until=$((SECONDS + 75))
  while :; do
    status=$(own_status)
    [ "$status" = "$1" ] || [ "$SECONDS" -ge "$until" ] && return
    sleep 0.1
  done
}
start_board() {
  (cd "$dist" && exec wine benchly.exe >>"$work/board.out" 2>>"$work/board.err") &
  board_pid=$!
}
count_locks() { find -L "$documents" -maxdepth 1 -name '*.lock' 2>/dev/null | wc -l; }

run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
# The data of the Run value "Benchly" as the registry holds it; empty when there is none.
run_value() {
  wine reg query "$run_key" /v Benchly 2>/dev/null | tr -d '\r' | sed -n 's/^ *Benchly *REG_SZ *//p'
}
# Waits up to 5 s for the Run value to be present or absent.
wait_run_value() {
  for _ in $(seq 1 50); do
    if [ "$1" = present ]; then [ -n "$(run_value)" ] && return 0; else [ -z "$(run_value)" ] && return 0; fi
    sleep 0.1
  done
  return 1
}
wine reg delete "$run_key" /v Benchly /f >/dev/null 2>&1
# Waits up to 5 s for a visible window whose title matches the pattern; prints its id.
wait_named_window() {
  local id=""
  for _ in $(seq 1 50); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
# Wine's stand-in for the notification area: shown while a program has an icon in it.
tray_window() { xdotool search --onlyvisible --name '^Wine System Tray$' 2>/dev/null | head -1; }

# The header: close button 6 px in, 22 x 22; minimise beside it; then the 28 x 24 settings
# button. The first row's timer button sits under the header and the team-name strip.
close_x=17 close_y=14 settings_x=76 settings_y=15 timer_x=32 timer_y=59
# On the settings screen (700 x 500): the "Start at login" switch at the right of its row.
autostart_x=643 autostart_y=321
# Scrolled to the bottom: the notification row's "Test" button.
test_x=339 test_y=267
: >"$work/board.err"

start_board
# A start whose first request gets no answer within the board's limit (the first TLS handshake
# in a new prefix can be slow on a busy machine) is tried again a minute later.
wid=$(wait_window 195x103 180) || fail "first start: the native window is not 195x103"
view=$(server_view)
echo "first start: window ${wid:-none} $(window_size "${wid:-0}"), server: $view"
[ "$(jq 'length' <<<"$view" 2>/dev/null)" = 1 ] || fail "server: the user is not in exactly one team"
[ "$(jq -r '.[0].team.name' <<<"$view" 2>/dev/null)" = MyTeam ] || fail "server: the team is not MyTeam"
team_hash=$(jq -r '.[0].team.teamHash' <<<"$view" 2>/dev/null)
[ "$(settings_file)" = "$appdata/benchly.ini" ] || fail "the settings are in '$(settings_file)', not in %APPDATA%\\benchly"

if [ -n "$wid" ]; then
  sleep 1
  import -window root "$work/board.png"
  click "$wid" "$timer_x" "$timer_y"
fi
wait_own_status 1
[ "$status" = 1 ] || fail "after the click the server reports status '${status}' instead of 1"
"$cli" log raw --team "$team_hash" --dir "$documents" >"$work/log-after-click.txt" 2>&1
starts=$(grep -c '^start' "$work/log-after-click.txt")
[ "$starts" = 1 ] && [ "$(grep -c . "$work/log-after-click.txt")" = 1 ] \
  || fail "the box file does not hold exactly one start: $(cat "$work/log-after-click.txt")"
# The Windows benchly-cli reads the same box file.
win_documents=$(winepath -w "$documents")
(cd "$dist" && wine benchly-cli.exe log raw --team "$team_hash" --dir "$win_documents" >"$work/log-windows-cli.txt" 2>&1)
[ "$(tr -d '\r' <"$work/log-windows-cli.txt" | grep -c '^start')" = 1 ] \
  || fail "benchly-cli.exe does not read one start: $(cat "$work/log-windows-cli.txt")"
sleep 1.2
import -window root "$work/board-running.png"

if [ -n "$wid" ]; then
  click "$wid" "$settings_x" "$settings_y"
  wait_window 700x500 >/dev/null || fail "settings: the native window is not 700x500"
  sleep 1
  import -window root "$work/settings.png"
  # "Start at login": the switch writes the Run value with the quoted path of benchly.exe, and
  # switched off again removes it.
  click "$wid" "$autostart_x" "$autostart_y"
  wait_run_value present || fail "start at login: no Run value after switching it on"
  expected="\"$(winepath -w "$dist/benchly.exe" 2>/dev/null | tr -d '\r')\""
  [ "$(run_value)" = "$expected" ] || fail "start at login: the Run value is '$(run_value)', not '$expected'"
  click "$wid" "$autostart_x" "$autostart_y"
  wait_run_value absent || fail "start at login: the Run value is still there after switching it off"
  # "Test" at the end of the notification row (scrolled to the bottom of the page), with all
  # three notification types on: the tray shows a message, and the alert box is a window
  # titled "User  is online" (the user has no name yet) until Return presses its OK.
  xdotool mousemove --window "$wid" 300 200 click --repeat 10 --delay 50 5
  sleep 1
  tray_before=$(tray_window)
  click "$wid" "$test_x" "$test_y"
  alert=$(wait_named_window '^User  is online$') || fail "test: no alert box 'User  is online'"
  tray=$(tray_window)
  echo "test: alert box ${alert:-none}, tray window before '${tray_before}', after '${tray}'"
  [ -n "$tray" ] || fail "test: the notifier put nothing in the system tray"
  import -window root "$work/settings-test.png"
  if [ -n "$alert" ]; then
    xdotool key Return
    for _ in $(seq 1 50); do
      xwininfo -id "$alert" 2>/dev/null | grep -q 'IsViewable' || break
      sleep 0.1
    done
    xwininfo -id "$alert" 2>/dev/null | grep -q 'IsViewable' && fail "test: the alert box did not close on Return"
  fi
  # "Back" sits at the right end of the 30 px bar at the bottom.
  click "$wid" 655 485
  wait_window 195x103 >/dev/null || fail "back: the native window is not 195x103 again"
  sleep 0.5
  click "$wid" "$close_x" "$close_y"
fi
wait_board_exit
[ "$code" = 0 ] || fail "close button: exit code $code instead of 0"
[ "$(count_locks)" = 0 ] || fail "close button: $(count_locks) box lock(s) left"

start_board
wid=$(wait_window 195x103) || fail "restart: the native window is not 195x103"
sleep 2
import -window root "$work/board-restarted.png"
[ "$(own_status)" = 1 ] || fail "restart: the server no longer reports status 1"
"$cli" log raw --team "$team_hash" --dir "$documents" >"$work/log-after-restart.txt" 2>&1
[ "$(grep -c . "$work/log-after-restart.txt")" = 1 ] || fail "restart logged something: $(cat "$work/log-after-restart.txt")"
# The away monitor of the screen_info plug-in: the session locked (the message Windows sends to
# the monitor's window) pauses the running timer, and unlocked starts it again.
team_log() { "$cli" log raw --team "$team_hash" --dir "$documents" 2>/dev/null | awk '{print $1}' | tr '\n' ' '; }
for change in "lock 2 start stop " "unlock 1 start stop start "; do
  read -r what expected_status expected_log <<<"$change"
  expected_log="$expected_log " # read drops the last space
  (cd "$tests_dir" && wine session_change.exe "$what" >>"$work/session-change.out" 2>&1) || fail "session_change $what failed"
  wait_own_status "$expected_status"
  [ "$status" = "$expected_status" ] || fail "session $what: the server reports status '$status' instead of $expected_status"
  [ "$(team_log)" = "$expected_log" ] || fail "session $what: the box file reads '$(team_log)', not '$expected_log'"
done
[ -n "$wid" ] && click "$wid" "$close_x" "$close_y"
wait_board_exit
[ "$code" = 0 ] || fail "second close: exit code $code instead of 0"

if ls "$appdata"/crash-outbox/*.json >/dev/null 2>&1 || ls "$user_dir"/AppData/Local/benchly/crash-outbox/*.json >/dev/null 2>&1; then
  fail "crash reports were written"
fi
if [ "$failures" -ne 0 ]; then
  echo "--- board stderr"
  grep -v '^[0-9a-f]*:fixme:' "$work/board.err" | tail -40
  echo "$failures check(s) failed"
  exit 1
fi
echo "all Windows checks passed (screenshots in $work)"
