#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (in build-asan) and
# runs the whole test suite there. Slow: meant to be run now and then, not on every change.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCHLY_SANITIZE_BUILD_DIR:-build-asan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBENCHLY_SANITIZE=ON \
  -DBENCHLY_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build"
# Qt and the system libraries are not built with the sanitizers: their own allocations at exit
# are not ours to report, and an error anywhere must fail the test.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 900
