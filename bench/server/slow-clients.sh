#!/usr/bin/env bash
# Slow clients against benchly-server: slowhttptest in slowloris (head sent a line at a time),
# slow-body (body sent a byte now and then) and slow-read (answer taken through a tiny window)
# modes, SLOW_SECONDS each, while a normal client on another address polls POST /api/sync on
# fresh connections (bench/server/hold_and_poll.py, holding nothing). Fails when a poll fails
# and (unless SLOW_CHECK_FIGURES=0, as in the test suite's short form on a busy machine) when
# the poller's p99 reaches 100 ms in any mode. The server runs with its default deadlines and
# caps.
#   BENCHLY_BUILD_DIR (build), SLOW_SECONDS (60), SLOW_CONNECTIONS (1000), SLOW_RATE (200 a second),
#   SLOW_CHECK_FIGURES (1)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BENCHLY_BUILD_DIR:-$root/build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
seconds=${SLOW_SECONDS:-60}
connections=${SLOW_CONNECTIONS:-1000}
rate=${SLOW_RATE:-200}
command -v slowhttptest >/dev/null || { echo "slowhttptest is not installed" >&2; exit 1; }
ulimit -Sn "$(ulimit -Hn)"
work=$(mktemp -d /tmp/benchly-slow.XXXXXX)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

source "$root/tests/support/benchly-server.sh"
start_benchly_server "$build/bin/benchly-server" "$work" \
  --rate-identity 0 --rate-address 0 --rate-connections 0 --rate-handshakes 0 >&2 || exit 1
url="https://localhost:$port/api/sync"

verdict=0
for mode in slowloris slow-body slow-read; do
  case $mode in
    slowloris) flags=(-H -i 5 -x 24) ;;
    slow-body) flags=(-B -i 5 -x 24 -s 8192 -t POST) ;;
    slow-read) flags=(-X -k 8 -n 5 -w 16 -y 64 -z 16) ;;
  esac
  slowhttptest "${flags[@]}" -c "$connections" -r "$rate" -l "$seconds" -p 3 -u "$url" >"$work/$mode.log" 2>&1 &
  attacker=$!
  sleep 2
  result=$(python3 "$here/hold_and_poll.py" 127.0.0.1 "$port" "$work/cert/cert.pem" "$server_pid" \
    --tls 0 --tcp 0 --seconds "$((seconds - 2))" | grep '^RESULT' || true)
  wait "$attacker" || true
  echo "$mode: $result"
  sed 's/\x1b\[[0-9;]*m//g' "$work/$mode.log" | grep -E 'service available|connected:|pending:' | tail -3 |
    sed 's/^/  slowhttptest: /'
  p99=$(sed -n 's/.* p99_ms=\([^ ]*\).*/\1/p' <<<"$result")
  failed=$(sed -n 's/.* failed=\([^ ]*\).*/\1/p' <<<"$result")
  slow=0
  [ "${SLOW_CHECK_FIGURES:-1}" = 1 ] && ! awk -v p="$p99" 'BEGIN { exit !(p < 100) }' && slow=1
  if [ -z "$p99" ] || [ "$failed" != 0 ] || [ "$slow" = 1 ]; then
    echo "FAIL: $mode"
    verdict=1
  fi
done
kill -0 "$server_pid" 2>/dev/null || { echo "FAIL: the server ended"; verdict=1; }
[ "$verdict" = 0 ] && echo "PASS: every poll answered in every mode"
exit "$verdict"
