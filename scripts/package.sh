#!/usr/bin/env bash
# Installs what is missing, builds what the packages hold, makes the Debian packages benchly
# and benchly-server with CPack, and prints where they are. Two runs from one commit make the
# same packages, byte for byte (tests/packaging/check_reproducible.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BENCHLY_BUILD_TARGET=benchly_packaged bash scripts/build.sh
build=$(realpath "${BENCHLY_BUILD_DIR:-build}")
rm -rf "$build/packages"
# Every file in the packages gets the packages' date (the last commit's, or SOURCE_DATE_EPOCH),
# the one the build dated the changelogs and manual pages by: one commit, the same packages.
SOURCE_DATE_EPOCH=$(cat "$build/packaging/doc/source-date-epoch")
export SOURCE_DATE_EPOCH
if ! (cd "$build" && cpack --config CPackConfig.cmake >"$build/cpack.log" 2>&1); then
  cat "$build/cpack.log" >&2
  exit 1
fi
ls "$build"/packages/*.deb
