#!/usr/bin/env bash
# The Windows installer under wine: built from a program folder with
# scripts/build-windows-installer.sh, installed and uninstalled silently (/S).
#   installer_wine_test.sh WORK_DIR [DIST_DIR [LINUX_BUILD]]
# Without DIST_DIR a stand-in program folder is assembled in WORK_DIR: small files with the
# names of the real one (nothing in it is run). The wine prefix lives in WORK_DIR, is prepared
# once (wineboot) and reused; wine's home is WORK_DIR/home, so the prefix's Documents folder and
# the menu entries wine would make stay inside WORK_DIR. Prints PASS or FAIL lines; any FAIL
# fails the test.
#
# With LINUX_BUILD (the native build, for benchly-server) the installed board runs between the
# install into the default folder and its uninstall: started from the shortcut's target against
# a benchly-server on loopback, it creates "MyTeam" there and shows it; a coworker joins the
# team, the board watches him (its settings file) and, when he comes online on the server while
# the board runs, shows the notifier, the alert box, the sound and the badge. Wine plays no sound
# and draws no task-bar overlay, so the board runs with BENCHLY_RECORD_SERVICES, which makes the
# engine write every call of those four services to a file. Screenshots go to WORK_DIR.
set -uo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$1"
work=$(realpath "$1")
dist=${2:+$(realpath "$2")}
linuxbuild=${3:+$(realpath "$3")}

if [ "${4:-}" != "--inside" ]; then
  exec bash "$root/tests/support/with-xvfb.sh" 1280x1024 bash "$0" "$work" "$dist" "$linuxbuild" --inside
fi

source "$root/tests/windows/wine-board.sh"
use_wine_prefix "$work"

failures=0
fail() { echo "FAIL [$case_name]: $*"; failures=$((failures + 1)); }
pass() { echo "PASS [$case_name]: $*"; }
check() { # check DESCRIPTION ACTUAL EXPECTED
  [ "$2" = "$3" ] && pass "$1" || fail "$1: '$2', expected '$3'"
}


# --- The program folder and the installer built from it.
case_name=build
real_dist=$dist
if [ -z "$dist" ]; then
  dist="$work/stand-in-dist"
  rm -rf "$dist"
  mkdir -p "$dist"/{data,platforms,tls,imageformats}
  plugins=$(sed -n '/^set(BENCHLY_PLUGIN_NAMES/,/)/p' "$root/cmake/BenchlyPlugins.cmake" \
    | sed -e 's/set(BENCHLY_PLUGIN_NAMES//' -e 's/)//')
  for name in benchly.exe benchly-cli.exe benchly_engine.dll data/app.dll \
    Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll Qt6Network.dll platforms/qwindows.dll \
    tls/qschannelbackend.dll imageformats/qico.dll imageformats/qjpeg.dll imageformats/qsvg.dll \
    libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll; do
    echo "stand-in $name" >"$dist/$name"
  done
  for plugin in $plugins; do
    echo "stand-in plug-in $plugin" >"$dist/benchly_plugin_$plugin.dll"
  done
fi
out="$work/out"
rm -rf "$out"
version=$(sed -n 's/^project(benchly VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
setup="$out/Benchly-$version-setup.exe"
if bash "$root/scripts/build-windows-installer.sh" "$dist" "$out" >"$work/build.log" 2>&1 && [ -f "$setup" ]; then
  pass "Benchly-$version-setup.exe built"
else
  fail "no installer; build-windows-installer.sh said:"
  cat "$work/build.log"
  echo "$failures failure(s)"
  exit 1
fi
# Per user: the setup program and its uninstaller never ask for elevation.
grep -aq 'requestedExecutionLevel level="asInvoker"' "$setup" && pass "setup runs as the invoking user" \
  || fail "setup asks for another execution level"

# --- Helpers

unix_path() { winepath -u "$1" 2>/dev/null; }
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Benchly'
# read_uninstall_key: keeps the values under the uninstall key for reg_value; false when the
# key is absent. reg_value NAME: one of them, empty when absent.
read_uninstall_key() { uninstall_values=$(wine reg query "$uninstall_key" 2>/dev/null | tr -d '\r'); }
reg_value() { sed -n "s/^    $1    REG_[A-Z_]*    //p" <<<"$uninstall_values"; }

# read_shortcut FILE: sets shortcut_target, shortcut_dir, shortcut_arguments, shortcut_icon and
# shortcut_icon_index from a shell link (.lnk) file.
u16() { od -An -tu2 --endian=little -j "$2" -N 2 "$1" | tr -d ' '; }
u32() { od -An -tu4 --endian=little -j "$2" -N 4 "$1" | tr -d ' '; }
c_string() { tail -c +$(($2 + 1)) "$1" | head -c 4096 | tr '\0' '\n' | head -n 1; }
read_shortcut() {
  local file=$1 flags pos info unit value bit
  shortcut_target='' shortcut_dir='' shortcut_arguments='' shortcut_icon=''
  flags=$(u32 "$file" 20)
  shortcut_icon_index=$(od -An -td4 --endian=little -j 56 -N 4 "$file" | tr -d ' ')
  pos=76
  ((flags & 0x01)) && pos=$((pos + 2 + $(u16 "$file" "$pos")))
  if ((flags & 0x02)); then
    # Link info: local base path and common path suffix, each a zero-ended ANSI string.
    info=$pos
    shortcut_target="$(c_string "$file" $((info + $(u32 "$file" $((info + 16))))))$(
      c_string "$file" $((info + $(u32 "$file" $((info + 24))))))"
    pos=$((pos + $(u32 "$file" "$pos")))
  fi
  unit=1
  ((flags & 0x80)) && unit=2
  # Counted strings, in this order when present: name, relative path, working folder,
  # arguments, icon location. Wine counts the terminating zero as well.
  for bit in 0x04 0x08 0x10 0x20 0x40; do
    ((flags & bit)) || continue
    local count
    count=$(u16 "$file" "$pos")
    if [ "$unit" = 2 ]; then
      value=$(tail -c +$((pos + 3)) "$file" | head -c $((2 * count)) | iconv -f UTF-16LE -t UTF-8 | tr -d '\0')
    else
      value=$(tail -c +$((pos + 3)) "$file" | head -c "$count" | tr -d '\0')
    fi
    pos=$((pos + 2 + unit * count))
    case $bit in
      0x10) shortcut_dir=$value ;;
      0x20) shortcut_arguments=$value ;;
      0x40) shortcut_icon=$value ;;
    esac
  done
}

# Relative paths of every file below a folder, sorted.
list_files() { (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort); }

IFS='|' read -r appdata localappdata profile < <(wine cmd /c 'echo %APPDATA%^|%LOCALAPPDATA%^|%USERPROFILE%' 2>/dev/null | tr -d '\r')
documents="$profile\\Documents"
shortcut=$(unix_path "$appdata\\Microsoft\\Windows\\Start Menu\\Programs\\Benchly.lnk")
settings_file=$(unix_path "$appdata\\benchly\\benchly.ini")
box_file=$(unix_path "$documents\\timerLog_0123456789abcdef.bbox")

# What an earlier run may have left in the prefix.
wine reg delete "$uninstall_key" /f >/dev/null 2>&1
rm -rf "$(unix_path "$localappdata\\Programs\\Benchly")" "$(unix_path 'C:\Apps')" "$shortcut" \
  "$(dirname "$settings_file")" "$box_file"

# install_and_check CASE WINDOWS_FOLDER [OPTIONS]: installs silently, the command line typed
# as on Windows (cmd keeps "/D=C:\a b" as it is, unquoted, as NSIS wants it), and checks the
# program folder, the shortcut and the uninstall key.
install_and_check() {
  case_name=$1
  local folder=$2 options=${3:-}
  install_dir=$(unix_path "$folder")
  (cd "$out" && timeout 300 wine cmd /c "$(basename "$setup") /S $options" >/dev/null 2>&1)
  check "setup exit code" "$?" 0
  # Read at once, while the wine server still runs.
  read_uninstall_key || fail "no uninstall key"

  # Exactly the program folder, plus the uninstaller and the icon; each file as built.
  local expected actual differing=
  expected=$( (list_files "$dist"; printf '%s\n' Uninstall.exe benchly.ico) | LC_ALL=C sort)
  actual=$(list_files "$install_dir" 2>/dev/null | grep -vxF "${keep_name:-}")
  [ "$actual" = "$expected" ] && pass "the program files, the uninstaller and the icon are installed" \
    || fail "installed files differ: $(diff <(echo "$expected") <(echo "$actual") | grep '^[<>]' | tr '\n' ' ')"
  while IFS= read -r rel; do
    cmp -s "$dist/$rel" "$install_dir/$rel" || differing+=" $rel"
  done < <(list_files "$dist")
  cmp -s "$out/benchly.ico" "$install_dir/benchly.ico" || differing+=" benchly.ico"
  [ -z "$differing" ] && pass "installed files equal the built ones" || fail "differ from the built ones:$differing"
  file "$install_dir/benchly.ico" | grep -q 'MS Windows icon resource' && pass "benchly.ico is an icon" \
    || fail "benchly.ico: $(file -b "$install_dir/benchly.ico")"

  if [ -f "$shortcut" ]; then
    read_shortcut "$shortcut"
    check "shortcut target" "$shortcut_target" "$folder\\benchly.exe"
    check "shortcut working folder" "$shortcut_dir" "$folder"
    check "shortcut arguments" "$shortcut_arguments" ""
    check "shortcut icon" "$shortcut_icon,$shortcut_icon_index" "$folder\\benchly.ico,0"
  else
    fail "no Start-menu shortcut $shortcut"
  fi

  check DisplayName "$(reg_value DisplayName)" Benchly
  check DisplayVersion "$(reg_value DisplayVersion)" "$version"
  check Publisher "$(reg_value Publisher)" "The Benchly developers"
  check DisplayIcon "$(reg_value DisplayIcon)" "$folder\\benchly.ico"
  check InstallLocation "$(reg_value InstallLocation)" "$folder"
  check UninstallString "$(reg_value UninstallString)" "\"$folder\\Uninstall.exe\""
  check QuietUninstallString "$(reg_value QuietUninstallString)" "\"$folder\\Uninstall.exe\" /S"
}

# The user's files: the settings and every file in Documents, each with its digest.
user_files() {
  (cd "$(dirname "$settings_file")" && md5sum benchly.ini) 2>/dev/null
  (cd "$(unix_path "$documents")" && find -L . -maxdepth 1 -type f -exec md5sum {} + | LC_ALL=C sort -k2) 2>/dev/null
}

# uninstall_and_check: runs the registered quiet uninstall and checks that the program, the
# shortcut and the key are gone while the settings and the time log stay.
uninstall_and_check() {
  case_name="$case_name-uninstall"
  local user_files_before
  user_files_before=$(user_files)
  # The registered command: the quoted uninstaller, then its arguments.
  local command program arguments
  command=$(reg_value QuietUninstallString)
  program=${command#\"}
  program=${program%%\"*}
  read -ra arguments <<<"${command#"\"$program\""}"
  # The uninstaller copies itself to the temporary folder, starts the copy and returns at
  # once; the copy is done when the last wine process of the prefix has ended.
  timeout 120 wine "$program" "${arguments[@]}" >/dev/null 2>&1
  check "uninstaller exit code" "$?" 0
  timeout 120 wineserver -w
  check "exit of every wine process" "$?" 0

  local left
  left=$(list_files "$install_dir" 2>/dev/null | grep -vxF "${keep_name:-}")
  [ -z "$left" ] && pass "no program file left" || fail "left behind: $(echo "$left" | tr '\n' ' ')"
  if [ -n "${keep_name:-}" ]; then
    [ -f "$install_dir/$keep_name" ] && pass "a file of the user's in the install folder is kept" \
      || fail "$keep_name was removed"
  else
    [ ! -e "$install_dir" ] && pass "install folder removed" || fail "install folder still there"
  fi
  [ ! -e "$shortcut" ] && pass "shortcut removed" || fail "shortcut still there"
  read_uninstall_key && fail "uninstall key still there" || pass "uninstall key removed"
  # The settings and box files as they were before, whatever the board made of them.
  check "settings and box files kept" "$(user_files)" "$user_files_before"
  grep -q 'myHashId=abcdefghijklmnopqrstuvwxyz0123' "$settings_file" 2>/dev/null && pass "settings file kept" \
    || fail "the settings file lost the user's identity"
  check "time log kept" "$(cat "$box_file" 2>/dev/null)" "$box_text"
}

# The user's settings and time log, as the board would have left them.
settings_text=$'[General]\nmyHashId=abcdefghijklmnopqrstuvwxyz0123'
box_text="box file of a team"
mkdir -p "$(dirname "$settings_file")" "$(dirname "$box_file")"
printf '%s\n' "$settings_text" >"$settings_file"
printf '%s\n' "$box_text" >"$box_file"

# --- The installed board, from the shortcut's target, against a Linux benchly-server.
api() { # api USER_HASH METHOD PATH [BODY]: the server's answer to a request of that user
  curl -sS --cacert "$ca_bundle" -H "X-User-Hash: $1" -H 'Content-Type: application/json' -X "$2" \
    ${4:+-d "$4"} "https://localhost:$port$3"
}
# The service calls the board recorded; a line of them that equals $1, waited for up to $2 tenths
# of a second.
recorded() { cat "$record" 2>/dev/null; }
wait_record() {
  for _ in $(seq 1 "$2"); do
    recorded | grep -qxF "$1" && return 0
    sleep 0.1
  done
  return 1
}
# The header: close button 6 px in, 22 x 22; then minimise and the settings button; the first
# row's timer under the header and the team's name. On the settings screen (700 x 500) "Back"
# sits at the right end of the bar at the bottom.
close_x=17 close_y=14 settings_x=76 settings_y=15 back_x=655 back_y=485 timer_x=32 timer_y=59

# When the board is not where a check expects it: the windows on the screen, the end of the
# board's error output and a screenshot (WORK_DIR/NAME.png).
show_screen() {
  local id
  echo "--- visible windows:"
  for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    echo "  $id '$(xdotool getwindowname "$id" 2>/dev/null)' $(window_size "$id")"
  done
  echo "--- end of the board's error output:"
  grep -v ':fixme:' "$work/board.err" 2>/dev/null | tail -20
  import -window root "$work/$1.png" 2>/dev/null
}

start_installed_board() {
  (cd "$(unix_path "$shortcut_dir")" && exec wine "$shortcut_target" >>"$work/board.out" 2>>"$work/board.err") &
  board_pid=$!
}
close_board() {
  [ -n "${1:-}" ] && click "$1" "$close_x" "$close_y"
  wait_board_exit
  check "$2: exit code after the close button" "$code" 0
}

# run_installed_board: the board from the shortcut of the install just checked shows "MyTeam";
# a coworker it watches comes online on the server, and the board announces him.
run_installed_board() {
  case_name="$case_name-board"
  source "$root/tests/support/benchly-server.sh"
  mkdir -p "$work/server"
  rm -f "$work/server/server.sqlite"*
  start_benchly_server "$linuxbuild/bin/benchly-server" "$work/server" || { fail "no benchly-server"; return; }
  ca_bundle="$work/server/cert/cert.pem"
  record="$work/services.txt"
  rm -f "$record" "$work/board.out" "$work/board.err"
  export BENCHLY_SERVER="localhost:$port" BENCHLY_CA_BUNDLE BENCHLY_RECORD_SERVICES
  BENCHLY_CA_BUNDLE=$(winepath -w "$ca_bundle")
  BENCHLY_RECORD_SERVICES=$(winepath -w "$record")
  local me=abcdefghijklmnopqrstuvwxyz0123 coworker=coworkercoworkercoworker000001 wid view team title

  # First start: the user of the settings and "MyTeam" on the server, one tile on the board.
  read_shortcut "$shortcut"
  start_installed_board
  # A start whose first request gets no answer within the board's limit (the first TLS
  # handshake in a new prefix can be slow on a busy machine) is tried again a minute later.
  local since=$SECONDS
  wid=$(wait_window 195x103 180) || { fail "first start: no board window of 195x103"; show_screen first-start-failed; }
  echo "first start: the window after $((SECONDS - since)) s"
  view=$(api "$me" POST /api/sync '{"status_map":"{}"}')
  check "first start: the user's teams on the server" "$(jq -r '[.[].team.name] | join(",")' <<<"$view" 2>/dev/null)" MyTeam
  team=$(jq -r '.[0].team.teamHash' <<<"$view" 2>/dev/null)
  sleep 1
  import -window root "$work/board-installed.png"
  [ -n "$wid" ] && import -window "$wid" "$work/board-installed-window.png"
  # A click on the timer: a start in the team's box file, which the uninstall must keep.
  [ -n "$wid" ] && click "$wid" "$timer_x" "$timer_y"
  # A status request that gets no answer within the board's limit (a slow TLS handshake on a
  # busy machine) reaches the server with the board's next sync, a minute later.
  local status="" until=$((SECONDS + 75))
  while :; do
    status=$(api "$me" POST /api/sync '{"status_map":"{}"}' | jq --arg me "$me" '.[0].list[] | select(.hash == $me) | .status' 2>/dev/null)
    [ "$status" = 1 ] || [ "$SECONDS" -ge "$until" ] && break
    sleep 0.1
  done
  check "after a click on the timer: the user's status" "$status" 1
  close_board "$wid" "first start"
  # Box file names are in lower case.
  [ -n "$(find -L "$(unix_path "$documents")" -maxdepth 1 -iname "timerLog_$team.bbox")" ] \
    && pass "the team's box file is in Documents" || fail "no box file of the team in Documents"

  # A coworker joins, offline; the board watches him in the team (its settings, as the tile's
  # menu stores it).
  api "$coworker" POST /api/user '{"name":"Carol","image_url":""}' >/dev/null
  api "$coworker" POST "/api/team/$team/user" null >/dev/null
  # The board knows members by the hash the server shows them with, not by their identity.
  local watch shown
  shown=$(api "$me" POST /api/sync '{"status_map":"{}"}' | jq -r '.[0].list[] | select(.name == "Carol") | .hash')
  [ -n "$shown" ] || fail "Carol is not in the team"
  watch=$(printf 'notifyCollection="{\\"%s\\":[\\"%s\\"]}"' "$shown" "$team")
  tr -d '\r' <"$settings_file" | grep -v '^notifyCollection=' \
    | WATCH=$watch awk '{ print $0 "\r" } /^\[General\]$/ { print ENVIRON["WATCH"] "\r" }' >"$work/benchly.ini.new"
  mv "$work/benchly.ini.new" "$settings_file"
  grep -q "^notifyCollection=.*$shown" "$settings_file" || fail "the watch is not in the settings: $(cat "$settings_file")"

  # Second start: two tiles; the coworker is not online yet, so nothing is announced.
  start_installed_board
  wid=$(wait_window) || { fail "second start: no board window"; show_screen second-start-failed; }
  local started=$SECONDS
  sleep 3
  recorded | grep -q '^notifier show User Carol' && fail "Carol was announced while offline"
  recorded | grep -qx 'notifier setup .*' && pass "the notifier was set up through the recorder" \
    || fail "no notifier set-up recorded: $(recorded)"

  # Carol comes online. The board learns it at its next synchronisation: the one that follows
  # the settings screen (at least 10 s after the last), or else its refresh a minute later.
  api "$coworker" POST "/api/team/$team/status/" '{"user_status":"1"}' >/dev/null
  sleep $((started + 11 - SECONDS > 0 ? started + 11 - SECONDS : 0))
  if [ -n "$wid" ]; then
    click "$wid" "$settings_x" "$settings_y"
    wait_window 700x500 >/dev/null || { fail "no settings screen"; show_screen settings-failed; }
    click "$wid" "$back_x" "$back_y"
  fi
  title="User Carol is online"
  wait_record "sound play :/assets/audio/notify2.wav" 750 || true
  for line in "notifier show $title" "alert show $title" "sound play :/assets/audio/notify2.wav" "badge 1"; do
    recorded | grep -qxF "$line" && pass "recorded: $line" || fail "not recorded: $line"
  done
  local alert
  alert=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -1)
  [ -n "$alert" ] && pass "the alert box is on the screen" || fail "no alert box '$title' on the screen"
  sleep 0.5
  import -window root "$work/board-alert.png"
  # Closing the alert box clears the badge.
  [ -n "$alert" ] && xdotool key --window "$alert" Return
  wait_record "alert closed" 50 && pass "recorded: alert closed" || fail "the alert box did not close"
  check "the call after the alert box closed" "$(recorded | grep -A1 -x 'alert closed' | sed -n 2p)" "badge "
  sleep 0.5
  import -window root "$work/board-after-alert.png"
  close_board "$wid" "second start"
  # The watch fired once and is gone from the settings.
  check "the watch list after the alert" "$(tr -d '\r' <"$settings_file" | sed -n 's/^notifyCollection=//p')" '{}'
  echo "--- recorded service calls"
  recorded
  kill "$server_pid" 2>/dev/null
  wait "$server_pid" 2>/dev/null
  server_pid=""
  unset BENCHLY_RECORD_SERVICES
}

# --- Into the default folder, %LOCALAPPDATA%\Programs\Benchly; the uninstall removes it.
keep_name=
install_and_check default "$localappdata\\Programs\\Benchly"
[ -n "$linuxbuild" ] && [ -n "$real_dist" ] && run_installed_board
uninstall_and_check

# --- Into a folder of the user's choice (/D=, a name with a space) that holds a file of the
# user's: the uninstall removes the program and leaves that file and its folder.
keep_name="my notes.txt"
custom='C:\Apps\Benchly Board'
mkdir -p "$(unix_path "$custom")"
echo "notes" >"$(unix_path "$custom")/$keep_name"
install_and_check chosen-folder "$custom" "/D=$custom"
uninstall_and_check

echo "$failures failure(s)"
[ "$failures" = 0 ]
