#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from the style in .clang-format, and names it.
# Fix with: git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
if ! out=$(git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror 2>&1); then
  printf '%s\n' "$out" | grep -o '^[^:]*\.\(cpp\|h\):' | sort -u | sed 's/:$/ is not formatted/; s/^/check-format: /'
  exit 1
fi
echo "check-format: every C++ file follows .clang-format"
