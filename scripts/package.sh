#!/usr/bin/env bash
# Installs what is missing, builds what the packages hold, makes the Debian packages benchly
# and benchly-server with CPack, and prints where they are.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BENCHLY_BUILD_TARGET=benchly_packaged bash scripts/build.sh
build=$(realpath "${BENCHLY_BUILD_DIR:-build}")
rm -rf "$build/packages"
if ! (cd "$build" && cpack --config CPackConfig.cmake >"$build/cpack.log" 2>&1); then
  cat "$build/cpack.log" >&2
  exit 1
fi
ls "$build"/packages/*.deb
