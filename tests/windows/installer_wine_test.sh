#!/usr/bin/env bash
# The Windows installer under wine: built from a program folder with
# scripts/build-windows-installer.sh, installed and uninstalled silently (/S).
#   installer_wine_test.sh WORK_DIR [DIST_DIR]
# Without DIST_DIR a stand-in program folder is assembled in WORK_DIR: small files with the
# names of the real one (nothing in it is run). The wine prefix lives in WORK_DIR, is prepared
# once (wineboot) and reused; wine's home is WORK_DIR/home, so the prefix's Documents folder and
# the menu entries wine would make stay inside WORK_DIR. Prints PASS or FAIL lines; any FAIL
# fails the test.
set -uo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$1"
work=$(realpath "$1")
dist=${2:+$(realpath "$2")}

if [ "${3:-}" != "--inside" ]; then
  exec bash "$root/tests/support/with-xvfb.sh" 1280x1024 bash "$0" "$work" "$dist" --inside
fi

export HOME="$work/home"
export WINEPREFIX="$work/prefix"
export WINEDEBUG=-all
# No Mono or Gecko installers in the prefix, and no menu entries made from the shortcut.
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
export LC_ALL=C.UTF-8
mkdir -p "$HOME"

failures=0
fail() { echo "FAIL [$case_name]: $*"; failures=$((failures + 1)); }
pass() { echo "PASS [$case_name]: $*"; }
check() { # check DESCRIPTION ACTUAL EXPECTED
  [ "$2" = "$3" ] && pass "$1" || fail "$1: '$2', expected '$3'"
}

cleanup() { wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; }
trap cleanup EXIT

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Preparing the wine prefix in $WINEPREFIX"
  wineboot -i >/dev/null 2>&1
fi

# --- The program folder and the installer built from it.
case_name=build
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

# uninstall_and_check: runs the registered quiet uninstall and checks that the program, the
# shortcut and the key are gone while the settings and the time log stay.
uninstall_and_check() {
  case_name="$case_name-uninstall"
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
  check "settings kept" "$(cat "$settings_file" 2>/dev/null)" "$settings_text"
  check "time log kept" "$(cat "$box_file" 2>/dev/null)" "$box_text"
}

# The user's settings and time log, as the board would have left them.
settings_text=$'[General]\nmyHashId=abcdefghijklmnopqrstuvwxyz0123'
box_text="box file of a team"
mkdir -p "$(dirname "$settings_file")" "$(dirname "$box_file")"
printf '%s\n' "$settings_text" >"$settings_file"
printf '%s\n' "$box_text" >"$box_file"

# --- Into the default folder, %LOCALAPPDATA%\Programs\Benchly; the uninstall removes it.
keep_name=
install_and_check default "$localappdata\\Programs\\Benchly"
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
