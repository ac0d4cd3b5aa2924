#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under ASan and UBSan (in build-fuzz) and runs each
# from its committed seed corpus (fuzz/corpus/<target>).
#
#   scripts/fuzz.sh            short run: a fixed number of executions per target (CI)
#   scripts/fuzz.sh --long N   N seconds per target; new inputs kept in build-fuzz/corpus
#   scripts/fuzz.sh --long N TARGET...
#
# Findings (crash-*, leak-*, timeout-* files) land in build-fuzz/findings; the script fails
# when there is one. Without clang it says so and does nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
# Paths relative to the checkout in the compiler cache's keys, so that another clone (or a
# clean CI checkout) reuses what this machine compiled before.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: clang++ is not installed; skipping the fuzz targets"
  exit 0
fi
mode=short
seconds=0
if [ "${1:-}" = "--long" ]; then
  mode=long
  seconds=${2:?--long needs a number of seconds}
  shift 2
fi
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(BoxReplayFuzzer InputChecksFuzzer ServerRequestFuzzer ClientRecordsFuzzer)

build=${BENCHLY_FUZZ_BUILD_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBENCHLY_FUZZ=ON -DBENCHLY_BUILD_TESTS=OFF -DBENCHLY_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target "${targets[@]}"

# Executions per target in the short run: every seed, then mutations, in well under a minute each.
declare -A runs=([BoxReplayFuzzer]=40000 [InputChecksFuzzer]=10000 [ServerRequestFuzzer]=20000 [ClientRecordsFuzzer]=3000)
findings="$build/findings"
mkdir -p "$findings"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
failed=0
for target in "${targets[@]}"; do
  work="$build/corpus/$target"
  mkdir -p "$work"
  if [ "$mode" = short ]; then
    limit=(-runs="${runs[$target]:-10000}")
    # The short run starts from the committed seeds only, so it is the same every time.
    work=$(mktemp -d)
  else
    limit=(-max_total_time="$seconds")
  fi
  echo "== $target (${limit[*]})"
  log="$build/$target.log"
  if ! "$build/bin/$target" "${limit[@]}" -max_len=70000 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$findings/$target-" -print_final_stats=1 "$work" "fuzz/corpus/$target" 2>"$log"; then
    failed=1
    tail -n 40 "$log"
  fi
  grep -E "^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::average_exec_per_sec|SUMMARY)" "$log" || true
  [ "$mode" = short ] && rm -rf "$work"
done
if [ $failed -ne 0 ] || ls "$findings"/* >/dev/null 2>&1; then
  echo "fuzz.sh: findings in $findings" >&2
  exit 1
fi
