#!/usr/bin/env bash
# Installs what is missing, builds, checks that every package the build used is in
# scripts/packages.txt (or pulled in by one there), checks the include graph (no include
# upward between the layers, no cycle) and runs every test, then builds the Windows program and
# runs its tests under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
bash scripts/check-deps.sh
bash scripts/check-includes.sh
bash scripts/check-format.sh
build=${BENCHLY_BUILD_DIR:-build}
(cd "$build" && ctest --output-on-failure -j "$(nproc)" --timeout 300)
# The Windows build, run under wine against a Linux benchly-server (the first run on a machine
# builds the Windows SDK, later runs take it from its cache).
bash scripts/build-windows.sh
bash tests/windows/wine_tests.sh dist build-windows "$build" build-windows/wine
bash tests/windows/installer_wine_test.sh build-windows/installer-wine dist "$build"
# A short run of every fuzz target from its seeds (when clang is there).
bash scripts/fuzz.sh
