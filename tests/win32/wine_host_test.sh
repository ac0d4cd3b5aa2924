#!/usr/bin/env bash
# benchly.exe under wine, with the recording stand-ins for the engine, the plug-ins and dwmapi.
#   wine_host_test.sh WIN32_BUILD_DIR WORK_DIR
# The wine prefix lives in WORK_DIR and is prepared once (wineboot); one wineserver serves
# every case and is ended at the end. Each case prints PASS or FAIL lines; any FAIL fails the test.
set -uo pipefail

build=$(realpath "$1")
mkdir -p "$2"
work=$(realpath "$2")

if [ "${3:-}" != "--inside" ]; then
  exec bash "$(dirname "$0")/../support/with-xvfb.sh" 1280x1024 bash "$0" "$build" "$work" --inside
fi

export WINEPREFIX="$work/prefix"
export WINEDEBUG=-all
# No Mono or Gecko installers in the prefix.
export WINEDLLOVERRIDES="mscoree=;mshtml="
export LC_ALL=C.UTF-8

failures=0
fail() { echo "FAIL [$case_name]: $*"; failures=$((failures + 1)); }
pass() { echo "PASS [$case_name]: $*"; }

cleanup() { wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; }
trap cleanup EXIT

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Preparing the wine prefix in $WINEPREFIX"
  wineboot -i >/dev/null 2>&1
fi

# The program folder: benchly.exe with the stand-in engine and plug-ins, and the recording
# dwmapi.dll, which wine prefers to its own when told so (dwmapi=n).
run_dir="$work/run"
rm -rf "$run_dir"
mkdir -p "$run_dir"
cp "$build"/bin/*.exe "$build"/bin/*.dll "$build"/test-tools/dwmapi.dll "$build"/test-tools/*.exe "$run_dir"/

# Every run goes through winlaunch.exe, which first sets the DPI and "AppsUseLightTheme"
# (both kept in the prefix's registry) and passes the exit code on.
# run_host [ENV=VALUE...] -- DPI LIGHT_THEME [ARGUMENTS...]: runs benchly.exe in the program
# folder at that DPI and with "AppsUseLightTheme" 0, 1 or missing; sets
# $exit_code and leaves the record in $record, standard error in $stderr_file.
run_host() {
  local env=()
  while [ "$1" != "--" ]; do env+=("$1"); shift; done
  shift
  local dpi=$1 light=$2
  shift 2
  record="$work/$case_name.record"
  stderr_file="$work/$case_name.stderr"
  rm -f "$record"
  (cd "$run_dir" && env BENCHLY_TEST_RECORD="$(winepath -w "$record" 2>/dev/null)" \
      WINEDLLOVERRIDES="$WINEDLLOVERRIDES;dwmapi=n" "${env[@]}" timeout 60 \
      wine winlaunch.exe --dpi "$dpi" --light-theme "$light" benchly.exe "$@" 2>"$stderr_file" >/dev/null)
  exit_code=$?
}

expect_line() { grep -qxF -- "$1" "$record" && pass "$1" || fail "missing line '$1'"; }
expect_no_match() { grep -q -- "$1" "$record" && fail "unexpected '$1'" || pass "no '$1'"; }
expect_exit() { [ "$exit_code" = "$1" ] && pass "exit code $1" || fail "exit code $exit_code, expected $1"; }

# --- The window at each DPI: scaled origin and size, hidden until the first frame, then the
# messages the host answers, and a normal end.
for row in "96 10 10 700 500" "120 12 12 875 625" "144 15 15 1050 750"; do
  read -r dpi x y w h <<<"$row"
  case_name="dpi-$dpi"
  run_host -- "$dpi" missing
  expect_exit 0
  expect_line "monitor-dpi $dpi"
  expect_line "window $x $y $w $h"
  expect_line "frame-callback-set visible=0"
  expect_line "before-frame visible=0"
  expect_line "after-frame visible=1"
done

case_name=messages
record="$work/dpi-96.record"
# WM_SIZE fits the child to the new client area; WM_ACTIVATE focuses it; WM_DPICHANGED takes
# the suggested rectangle; WM_FONTCHANGE reaches the engine; a message the engine handles
# gets the engine's answer; closing releases the engine.
client=$(grep '^size client ' "$record" | cut -d' ' -f3-)
child=$(grep '^size child ' "$record" | cut -d' ' -f3-)
[ -n "$client" ] && [ "$client" = "$child" ] && pass "child fills the client area ($child)" \
  || fail "child '$child' against client area '$client'"
expect_line "activate before focus-on-view=0"
expect_line "activate after focus-on-view=1"
expect_line "dpichanged window 100 50 900 600"
expect_line "reload-fonts"
expect_line "engine-answer 4242"
expect_line "controller-destroyed"

case_name=plugins
expected=$(printf 'plugin %s registrar=%s\n' audio_player audio_player alert_box alert_box \
  window_close_hook window_close_hook desktop_notifier desktop_notifier screen_info screen_info \
  crash_reporter crash_reporter url_launcher url_launcher window_manager window_manager window_size window_size)
actual=$(grep '^plugin ' "$record")
[ "$actual" = "$expected" ] && pass "nine plug-ins registered in order" || fail "plug-ins: $actual"
expect_line 'project assets=data\assets icu=data\icudtl.dat app=data\app.dll entry='

# --- The title bar follows "AppsUseLightTheme", at creation and again on
# WM_DWMCOLORIZATIONCOLORCHANGED; without the value it is left alone.
for row in "0 1" "1 0" "missing none"; do
  read -r light dark <<<"$row"
  case_name="theme-$light"
  run_host -- 96 "$light"
  expect_exit 0
  before=$(sed -n '/^colorization-changed$/q;/^dwm /p' "$record")
  after=$(sed -n '/^colorization-changed$/,$p' "$record" | grep '^dwm ')
  if [ "$dark" = none ]; then
    [ -z "$before$after" ] && pass "no attribute set" || fail "attribute set: $before $after"
  else
    [ "$before" = "dwm attribute=20 value=$dark" ] && pass "created with attribute 20 = $dark" \
      || fail "at creation: '$before'"
    [ "$after" = "dwm attribute=20 value=$dark" ] && pass "set again on the colour change" \
      || fail "after the colour change: '$after'"
  fi
done

# --- Arguments: UTF-8, without the program; an unpaired surrogate gives an empty string.
case_name=arguments
run_host -- 96 missing "Grüße" "日本語 テスト" "x<lone-surrogate>y" "last"
expect_exit 0
expect_line "argc 4"
expect_line "arg[0]=Grüße"
expect_line "arg[1]=日本語 テスト"
expect_line "arg[2]="
expect_line "arg[3]=last"

# --- An engine that cannot make its view: exit code 1 with the line, no loop, no plug-ins.
case_name=view-fails
run_host BENCHLY_TEST_ENGINE=fail-view -- 96 missing
expect_exit 1
grep -qxF "Failed to create view controller." <(tr -d '\r' <"$stderr_file") \
  && pass "error line" || fail "stderr: $(cat "$stderr_file")"
expect_line "engine-destroyed"
expect_no_match "^plugin "
expect_no_match "^before-frame"

# --- An engine that is not running: the error line for each plug-in and no registration.
case_name=engine-not-running
run_host BENCHLY_TEST_ENGINE=not-running -- 96 missing
expect_exit 0
lines=$(tr -d '\r' <"$stderr_file" | grep -cxF "Cannot get plugin registrar on an engine that isn't running; call Run first.")
[ "$lines" = 9 ] && pass "nine error lines" || fail "$lines error lines; stderr: $(cat "$stderr_file")"
expect_no_match "^plugin "

# --- The resources, as Windows reads them from the executable.
case_name=resources
record="$work/resources.txt"
(cd "$run_dir" && wine resprobe.exe benchly.exe 2>/dev/null | tr -d '\r' >"$record")
for line in "fixed-file-version 0.9.3.0" "fixed-product-version 0.9.3.0" "ProductName benchly" \
  "FileDescription benchly" "InternalName benchly" "OriginalFilename benchly.exe" \
  "FileVersion 0.9.3" "ProductVersion 0.9.3"; do
  expect_line "$line"
done
grep -qE '^icon-group 101 images=[1-9]' "$record" && pass "icon group 101" || fail "no icon group 101"
for text in 'level="asInvoker"' '>PerMonitorV2<' '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}' \
  '{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}' '{1f676c76-80e1-4239-95bb-83d0f6d0da78}' \
  '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}'; do
  grep -qF -- "$text" "$record" && pass "manifest has $text" || fail "manifest lacks $text"
done

# --- The away monitor: its sources under wine, and the session changes through its window.
case_name=away
record="$work/away.txt"
(cd "$run_dir" && timeout 60 wine awayprobe.exe 2>/dev/null | tr -d '\r' >"$record")
for line in "window yes" "lock-source yes" "idle-source yes" "idle known" "locked-now no" "done"; do
  expect_line "$line"
done
heard=$(grep '^heard ' "$record" | tr '\n' ' ')
[ "$heard" = "heard locked heard unlocked " ] && pass "one lock, one unlock" || fail "heard: $heard"

echo "$failures failure(s)"
[ "$failures" = 0 ]
