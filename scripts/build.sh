#!/usr/bin/env bash
# Configures and builds everything into ./build (or $BENCHLY_BUILD_DIR); only the target
# $BENCHLY_BUILD_TARGET when that is set.
set -euo pipefail
cd "$(dirname "$0")/.."
# Paths relative to the checkout in the compiler cache's keys, so that another clone (or a
# clean CI checkout) reuses what this machine compiled before.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
build=${BENCHLY_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo} "$@"
cmake --build "$build" ${BENCHLY_BUILD_TARGET:+--target "$BENCHLY_BUILD_TARGET"}
