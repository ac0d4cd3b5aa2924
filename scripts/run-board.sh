#!/usr/bin/env bash
# Installs what is missing, builds, and starts the board.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
build=${BENCHLY_BUILD_DIR:-build}
exec "$build/bin/benchly" "$@"
