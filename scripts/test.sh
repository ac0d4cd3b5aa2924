#!/usr/bin/env bash
# Installs what is missing, builds, checks that every package the build used is in
# scripts/packages.txt (or pulled in by one there), checks the include graph (no include
# upward between the layers, no cycle) and runs every test, then builds the Windows program and
# runs its tests under wine.
#
# Each phase says when it starts; at the end (also when a phase fails) a table gives every
# phase's duration, so that a slow one shows.
set -euo pipefail
cd "$(dirname "$0")/.."

phase_names=()
phase_seconds=()
current_phase=
current_start=0
run_started=$SECONDS

# phase NAME COMMAND...: runs the command as the named phase and notes how long it took.
phase() {
  current_phase=$1
  shift
  current_start=$SECONDS
  echo "== test.sh: phase $current_phase started at $(date -u +%H:%M:%S) UTC" >&2
  "$@"
  phase_names+=("$current_phase")
  phase_seconds+=($((SECONDS - current_start)))
  current_phase=
}

# phase_row NAME SECONDS: one line of the table, with the minutes to a tenth.
phase_row() { printf '%-22s %8d %6d.%d\n' "$1" "$2" $(($2 / 60)) $(($2 % 60 / 6)); }

phase_table() {
  local status=$?
  if [ -n "$current_phase" ]; then
    phase_names+=("$current_phase (failed)")
    phase_seconds+=($((SECONDS - current_start)))
  fi
  {
    echo
    echo "== test.sh: phases on $(nproc) cores"
    printf '%-22s %8s %8s\n' phase seconds minutes
    local i
    for i in "${!phase_names[@]}"; do
      phase_row "${phase_names[$i]}" "${phase_seconds[$i]}"
    done
    local total=$((SECONDS - run_started))
    phase_row total "$total"
    [ "$status" -eq 0 ] || echo "test.sh: failed (exit status $status)"
  } >&2
}
trap phase_table EXIT

build=${BENCHLY_BUILD_DIR:-build}
checks() {
  bash scripts/check-deps.sh
  bash scripts/check-includes.sh
  bash scripts/check-format.sh
}
run_ctest() { (cd "$build" && ctest --output-on-failure -j "$(nproc)" --timeout 300); }
# The Windows build, run under wine against a Linux benchly-server. The first run on a machine
# builds the Windows SDK, later runs take it from its cache.
windows_sdk() { sdk=$(bash scripts/build-windows-sdk.sh | tail -n 1); }

phase install-deps bash scripts/install-deps.sh
phase linux-build bash scripts/build.sh
phase checks checks
phase ctest run_ctest
phase windows-sdk windows_sdk
phase windows-build env BENCHLY_WINDOWS_SDK="$sdk" bash scripts/build-windows.sh
phase wine-suite bash tests/windows/wine_tests.sh dist build-windows "$build" build-windows/wine
phase installer-wine bash tests/windows/installer_wine_test.sh build-windows/installer-wine dist "$build"
# A short run of every fuzz target from its seeds (when clang is there).
phase fuzz bash scripts/fuzz.sh
