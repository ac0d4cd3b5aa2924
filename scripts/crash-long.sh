#!/usr/bin/env bash
# The long forms of the box store's crash tests: 10,000 SIGKILLs of a writer process and the
# power-loss sweep over 400 seeded workloads (CI runs a few hundred of each).
#   scripts/crash-long.sh [KILL_ROUNDS] [POWER_LOSS_SEEDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCHLY_BUILD_DIR:-build}
cmake --build "$build" --target test_crash box_kill_writer
export BENCHLY_KILL_WRITER="$PWD/$build/bin/box_kill_writer"
export BENCHLY_KILL_ROUNDS=${1:-10000}
export BENCHLY_POWERLOSS_SEEDS=${2:-400}
"$build/bin/test_crash"
