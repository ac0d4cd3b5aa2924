#!/usr/bin/env bash
# kill -9 of benchly-server under load, ten rounds (bench/server/kill_durability.py): every
# write answered 2xx must survive the restart.
#   BENCHLY_BUILD_DIR (build), KILL_PORT (18445), KILL_ROUNDS (10)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BENCHLY_BUILD_DIR:-$root/build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/kill_durability.py" "$build/bin/benchly-server" "$work" "${KILL_PORT:-18445}" "${KILL_ROUNDS:-10}"
