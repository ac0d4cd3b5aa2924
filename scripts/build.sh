#!/usr/bin/env bash
# Configures and builds everything into ./build (or $BENCHLY_BUILD_DIR); only the target
# $BENCHLY_BUILD_TARGET when that is set.
set -euo pipefail
cd "$(dirname "$0")/.."
# Paths relative to the checkout in the compiler cache's keys, so that another clone (or a
# clean CI checkout) reuses what this machine compiled before.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
# File times that the build embeds (the resource compiler's, for one) are the last commit's
# rather than the build's, unless SOURCE_DATE_EPOCH names another date.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || true)}
if [ -n "$SOURCE_DATE_EPOCH" ]; then export SOURCE_DATE_EPOCH; else unset SOURCE_DATE_EPOCH; fi
build=${BENCHLY_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo} "$@"
cmake --build "$build" ${BENCHLY_BUILD_TARGET:+--target "$BENCHLY_BUILD_TARGET"}
