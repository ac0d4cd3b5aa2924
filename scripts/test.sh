#!/usr/bin/env bash
# Installs what is missing, builds, checks that every package the build used is in
# scripts/packages.txt (or pulled in by one there), and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
bash scripts/check-deps.sh
build=${BENCHLY_BUILD_DIR:-build}
(cd "$build" && ctest --output-on-failure -j "$(nproc)" --timeout 300)
# A short run of the fuzz targets from their seeds (when clang is there). The two that link the
# app library are left out here: clang 14 cannot compile some of its coroutine files under the
# sanitizers ("Cannot represent a difference across sections"); scripts/fuzz.sh runs all four.
bash scripts/fuzz.sh BoxReplayFuzzer ServerRequestFuzzer
