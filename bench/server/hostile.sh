#!/usr/bin/env bash
# Hostile clients cost the server bounded memory and do not slow a board down
# (bench/server/hostile.py): HOSTILE_HEADS connections (300) each send a head of 15,000 empty
# fields announcing a body and stall; then one connection streams HOSTILE_STREAM_MIB MiB (256)
# of a chunk-size line that never ends; a board polls POST /api/sync every 100 ms meanwhile.
# Prints the figures. Fails (unless HOSTILE_CHECK_FIGURES=0) when the heads grow the server's
# resident memory by more than 64 KiB each, when the stream is not closed before the server
# read 4 MiB or grows its memory by 32 MB or more, when a poll fails, or when the poller's p99
# is 50 ms or more.
#   BENCHLY_BUILD_DIR (build), HOSTILE_HEADS (300), HOSTILE_STREAM_MIB (256),
#   HOSTILE_CHECK_FIGURES (1)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BENCHLY_BUILD_DIR:-$root/build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
heads=${HOSTILE_HEADS:-300}
mib=${HOSTILE_STREAM_MIB:-256}
work=$(mktemp -d /tmp/benchly-hostile.XXXXXX)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

source "$root/tests/support/benchly-server.sh"
start_benchly_server "$build/bin/benchly-server" "$work" --rate-identity 0 --rate-address 0 >&2 || exit 1
out=$(python3 "$here/hostile.py" 127.0.0.1 "$port" "$work/cert/cert.pem" "$server_pid" \
  --heads "$heads" --stream-mib "$mib")
echo "$out"
result=$(grep '^RESULT' <<<"$out")
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$result"; }
verdict=0
kill -0 "$server_pid" 2>/dev/null || { echo "FAIL: the server died"; verdict=1; }
[ "$(field failed)" = 0 ] || { echo "FAIL: polls failed"; verdict=1; }
[ "$(field stream_closed)" = 1 ] || { echo "FAIL: the endless chunk-size line was not cut off"; verdict=1; }
if [ "${HOSTILE_CHECK_FIGURES:-1}" = 1 ]; then
  awk -v k="$(field head_rss_growth_kib_per_conn)" 'BEGIN { exit !(k <= 64) }' ||
    { echo "FAIL: $(field head_rss_growth_kib_per_conn) KiB per stalling head (limit 64)"; verdict=1; }
  awk -v m="$(field stream_server_read_mib)" 'BEGIN { exit !(m < 4) }' ||
    { echo "FAIL: the server read $(field stream_server_read_mib) MiB of the stream (limit 4)"; verdict=1; }
  awk -v m="$(field stream_rss_growth_mb)" 'BEGIN { exit !(m < 32) }' ||
    { echo "FAIL: the stream grew the server by $(field stream_rss_growth_mb) MB (limit 32)"; verdict=1; }
  awk -v p="$(field p99_ms)" 'BEGIN { exit !(p < 50) }' || { echo "FAIL: p99 $(field p99_ms) ms (limit 50)"; verdict=1; }
fi
[ "$verdict" = 0 ] && echo "PASS: $heads stalling heads, one endless chunk-size line, poller p99 $(field p99_ms) ms"
exit "$verdict"
