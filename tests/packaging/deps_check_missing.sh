#!/usr/bin/env bash
# scripts/check-deps.sh on the real package list less nlohmann-json3-dev (whose headers the
# build includes and which nothing listed pulls in) must fail and name that package.
#   deps_check_missing.sh SOURCE_DIR BUILD_DIR WORK_DIR
set -euo pipefail
source=$1
build=$2
work=$3
mkdir -p "$work"
grep -vx 'nlohmann-json3-dev' "$source/scripts/packages.txt" > "$work/packages.txt"
set +e
bash "$source/scripts/check-deps.sh" --packages "$work/packages.txt" "$build" > "$work/out.txt" 2>&1
status=$?
set -e
cat "$work/out.txt"
[ "$status" = 1 ] || { echo "FAIL: the check exited $status on the shortened list"; exit 1; }
grep -qE '^  nlohmann-json3-dev ' "$work/out.txt" ||
  { echo "FAIL: the check did not name nlohmann-json3-dev"; exit 1; }
echo "the check names the missing package"
