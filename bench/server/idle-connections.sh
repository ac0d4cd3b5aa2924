#!/usr/bin/env bash
# Idle connections cost memory, not a thread: benchly-server holds IDLE_TLS TLS connections
# that shook hands and send nothing, and IDLE_TCP plain TCP connections that never start TLS
# (10,000 each by default), while a normal client polls POST /api/sync on fresh connections
# (bench/server/hold_and_poll.py). The server's handshake and keep-alive deadlines are raised
# above the run's length so that the connections stay held (with the defaults they would be
# closed after 10 s and 5 s), and its caps above their number. Fails when a poll fails, the
# connections are not all held, the server starts threads for them, and (unless
# IDLE_CHECK_FIGURES=0, as in the test suite's short form on a busy machine) when the poller's
# p99 is 50 ms or more or the server's resident memory reaches 300 MB.
#   BENCHLY_BUILD_DIR (build), IDLE_TLS (10000), IDLE_TCP (10000), IDLE_SECONDS (60),
#   IDLE_CHECK_FIGURES (1)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BENCHLY_BUILD_DIR:-$root/build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
tls=${IDLE_TLS:-10000}
tcp=${IDLE_TCP:-10000}
seconds=${IDLE_SECONDS:-60}
# The server holds one descriptor per connection, so both kinds together must fit under one
# process's open-file limit; the TLS and the TCP connections are held by two client processes.
needed=$((tls + tcp + 100))
if [ "$(ulimit -Hn)" != unlimited ] && [ "$(ulimit -Hn)" -lt "$needed" ]; then
  ulimit -Hn "$needed" 2>/dev/null || {
    tcp=$(($(ulimit -Hn) - tls - 100))
    echo "The open-file limit is $(ulimit -Hn) and cannot be raised here: $tcp plain TCP connections" >&2
  }
fi
ulimit -Sn "$(ulimit -Hn)"
work=$(mktemp -d /tmp/benchly-idle.XXXXXX)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

source "$root/tests/support/benchly-server.sh"
start_benchly_server "$build/bin/benchly-server" "$work" \
  --handshake-timeout $((${seconds%.*} + 30)) --idle-timeout $((${seconds%.*} + 30)) \
  --max-connections $((tls + tcp + 100)) --max-connections-per-address $((tls + tcp + 100)) \
  --rate-identity 0 --rate-address 0 --rate-connections 0 --rate-handshakes 0 >&2 || exit 1
threads_before=$(ls "/proc/$server_pid/task" | wc -l)
python3 "$here/hold_and_poll.py" 127.0.0.1 "$port" "$work/cert/cert.pem" "$server_pid" \
  --tls 0 --tcp "$tcp" --seconds "$seconds" --hold-only >"$work/tcp-holder.txt" &
holder=$!
result=$(python3 "$here/hold_and_poll.py" 127.0.0.1 "$port" "$work/cert/cert.pem" "$server_pid" \
  --tls "$tls" --tcp 0 --seconds "$seconds" | grep '^RESULT')
wait "$holder" || true
echo "TLS holder and poller: $result"
echo "plain TCP holder:      $(cat "$work/tcp-holder.txt")"
held_tcp=$(sed -n 's/.* held_tcp=\([0-9]*\).*/\1/p' "$work/tcp-holder.txt")
threads_after=$(ls "/proc/$server_pid/task" | wc -l)
echo "server threads: $threads_before before, $threads_after with the connections held"
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$result"; }
verdict=0
[ "$(field failed)" = 0 ] || { echo "FAIL: polls failed"; verdict=1; }
[ "$threads_after" -le "$threads_before" ] || { echo "FAIL: the server started threads for idle connections"; verdict=1; }
if [ "${IDLE_CHECK_FIGURES:-1}" = 1 ]; then
  awk -v p="$(field p99_ms)" 'BEGIN { exit !(p < 50) }' || { echo "FAIL: p99 $(field p99_ms) ms (limit 50)"; verdict=1; }
  awk -v m="$(field peak_rss_mb)" 'BEGIN { exit !(m < 300) }' ||
    { echo "FAIL: server peak RSS $(field peak_rss_mb) MB (limit 300)"; verdict=1; }
fi
[ "$(field held_tls)" -ge "$tls" ] || { echo "FAIL: only $(field held_tls) TLS connections held"; verdict=1; }
[ "${held_tcp:-0}" -ge "$tcp" ] || { echo "FAIL: only ${held_tcp:-0} TCP connections held"; verdict=1; }
[ "$verdict" = 0 ] && echo "PASS: $tls TLS and $tcp TCP idle connections, p99 $(field p99_ms) ms, peak RSS $(field peak_rss_mb) MB"
exit "$verdict"
