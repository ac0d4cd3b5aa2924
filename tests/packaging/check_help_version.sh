#!/usr/bin/env bash
# Each program answers --help and --version on standard output with exit code 0, and starts
# nothing: no display is opened (there is none; the board would abort trying), and no file or
# folder appears in the home, configuration, data or runtime folders.
#   check_help_version.sh BIN_DIR VERSION WORK_DIR
set -euo pipefail
bin=$1
version=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for program in benchly benchly-cli benchly-server; do
  for option in --help --version; do
    case=$work/$program$option
    home=$case/home
    mkdir -p "$home"
    set +e
    env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb HOME="$home" XDG_CONFIG_HOME="$home/config" \
      XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run" \
      timeout 20 "$bin/$program" "$option" </dev/null >"$case/out" 2>"$case/err"
    status=$?
    set -e
    what="$program $option"
    [ "$status" = 0 ] || fail "$what ended with $status: $(head -3 "$case/err")"
    [ -s "$case/err" ] && fail "$what wrote to standard error: $(head -3 "$case/err")"
    first=$(head -1 "$case/out")
    if [ "$option" = --help ]; then
      [[ "$first" == "Usage: $program "* ]] || fail "$what begins with \"$first\", not \"Usage: $program\""
      grep -q -- '--version' "$case/out" || fail "$what does not name --version"
    else
      [ "$first" = "$program $version" ] || fail "$what begins with \"$first\", not \"$program $version\""
      grep -q 'Apache License, Version 2.0' "$case/out" || fail "$what does not name the licence"
    fi
    created=$(find "$home" -mindepth 1 | sed "s|^$home/||")
    [ -z "$created" ] || fail "$what created $(echo $created)"
  done
done
if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "benchly, benchly-cli and benchly-server answer --help and --version"
