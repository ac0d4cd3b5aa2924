#!/usr/bin/env bash
# Load benchmark of benchly-server: wrk posts /api/sync as 1,000 seeded users in 200 teams of
# 5, over TLS on loopback, against one server on SQLite, one on PostgreSQL, and two on the
# same PostgreSQL database (two wrk at once, half the connections each, figures summed). In
# the same run nginx serves, over TLS on loopback, a static file of the same size as one such
# answer: the floor of what HTTPS on this machine costs. Prints requests per second, latency
# percentiles and the ratios to nginx. One more PostgreSQL row, postgres-unix, reaches the
# database through its Unix socket instead of TCP on loopback.
#
# PostgreSQL (Debian's postgresql-15) runs from a fresh initdb in the work folder, as "nobody"
# when run as root, with synchronous_commit=off: like SQLite's synchronous=NORMAL, a power
# loss may drop the last commits but never damages the data. BENCH_NO_POSTGRES=1 skips it.
#
# Every process listens on a port of its own: each server on a free port it picks itself
# (read back from its log), nginx and PostgreSQL on free ports found at the start. The script
# fails when a server does not start.
#
# Environment: BENCHLY_BUILD_DIR (default ./build), BENCH_DURATION (10s), BENCH_WARMUP (3s),
# BENCH_CONNECTIONS (32), BENCH_THREADS (2), BENCH_USERS_COUNT (1000), BENCH_TEAM_SIZE (5),
# BENCH_SERVER_ARGS (further options for every server).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BENCHLY_BUILD_DIR:-$root/build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
duration=${BENCH_DURATION:-10s}
warmup=${BENCH_WARMUP:-3s}
connections=${BENCH_CONNECTIONS:-32}
wrk_threads=${BENCH_THREADS:-2}
users=${BENCH_USERS_COUNT:-1000}
team_size=${BENCH_TEAM_SIZE:-5}
server_args=${BENCH_SERVER_ARGS:-}
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
use_pg=1
[ "${BENCH_NO_POSTGRES:-0}" = 1 ] && use_pg=0
[ -n "$pg_bin" ] || { echo "PostgreSQL server programs not found: PostgreSQL runs skipped" >&2; use_pg=0; }

missing=()
command -v wrk >/dev/null || missing+=(wrk)
[ -x /usr/sbin/nginx ] || command -v nginx >/dev/null || missing+=(nginx-light)
command -v python3 >/dev/null || missing+=(python3)
command -v curl >/dev/null || missing+=(curl)
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)

if [ ! -x "$build/bin/benchly-server" ]; then
  cmake --build "$build" --target benchly-server -j2
fi

work=$(mktemp -d /tmp/benchly-bench.XXXXXX)
server_pid=""
server2_pid=""
nginx_pid=""
pg_started=0
as_pg() { if [ "$(id -u)" = 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi; }
stop_server() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  [ -n "$server2_pid" ] && kill "$server2_pid" 2>/dev/null && wait "$server2_pid" 2>/dev/null || true
  server_pid=""
  server2_pid=""
}
cleanup() {
  stop_server
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null || true
  [ "$pg_started" = 1 ] && as_pg "$pg_bin/pg_ctl" -D "$work/pg/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

wait_for_port() { # port, pid of the process that should listen there
  for _ in $(seq 1 100); do
    kill -0 "$2" 2>/dev/null || { echo "the process meant to listen on port $1 has ended" >&2; exit 1; }
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.1
  done
  echo "nothing listens on port $1" >&2
  exit 1
}

# A server (database, log name) on a free port of its own choice; sets started_pid and
# started_port, and ends the script when the server does not start.
start_server() {
  # shellcheck disable=SC2086
  "$build/bin/benchly-server" --listen 127.0.0.1:0 --db "$1" --dev-cert "$work/cert" \
    --rate-identity 0 --rate-address 0 --users-per-address 0 --rate-connections 0 --rate-handshakes 0 $server_args 2>"$work/$2.log" &
  started_pid=$!
  started_port=
  for _ in $(seq 1 100); do
    started_port=$(sed -n 's|^benchly-server listening on https://[^ ]*:\([0-9]*\) .*|\1|p' "$work/$2.log")
    [ -n "$started_port" ] && break
    kill -0 "$started_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$started_port" ]; then
    echo "benchly-server ($2) did not start:" >&2
    cat "$work/$2.log" >&2
    exit 1
  fi
  wait_for_port "$started_port" "$started_pid"
}
start_server "$work/bench.sqlite" server-sqlite
server_pid=$started_pid
server_port=$started_port
ca="$work/cert/cert.pem"

echo "Seeding $users users in teams of $team_size (SQLite) ..."
python3 "$here/seed.py" 127.0.0.1 "$server_port" "$ca" "$users" "$team_size" "$work/users.lua"

# One real answer of /api/sync gives the size nginx serves.
first_row=$(grep -m1 'id = ' "$work/users.lua")
first_id=$(sed 's/.*id = "\([^"]*\)".*/\1/' <<<"$first_row")
first_team=$(sed 's/.*team = "\([^"]*\)".*/\1/' <<<"$first_row")
mkdir -p "$work/www" "$work/nginx-tmp"
curl -s --cacert "$ca" -H "X-User-Hash: $first_id" -H "Content-Type: application/json; charset=UTF-8" \
  --data "{\"status_map\":\"{\\\"$first_team\\\":{\\\"status\\\":1,\\\"ago\\\":30}}\"}" \
  "https://localhost:$server_port/api/sync" >"$work/www/sync.json"
answer_bytes=$(stat -c %s "$work/www/sync.json")
chmod 755 "$work" "$work/www"
chmod 644 "$work/www/sync.json"

nginx_port=$(free_port)
cat >"$work/nginx.conf" <<CONF
worker_processes auto;
pid $work/nginx.pid;
error_log $work/nginx-error.log warn;
$( [ "$(id -u)" = 0 ] && echo "user root;" )
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/nginx-tmp;
  keepalive_requests 100000;
  server {
    listen 127.0.0.1:$nginx_port ssl;
    ssl_certificate $ca;
    ssl_certificate_key $work/cert/key.pem;
    ssl_protocols TLSv1.2 TLSv1.3;
    location = /api/sync {
      types { }
      default_type "application/json; charset=utf-8";
      alias $work/www/sync.json;
    }
  }
}
CONF
"$nginx_bin" -p "$work" -c "$work/nginx.conf" -g 'daemon off;' 2>>"$work/nginx-error.log" &
nginx_pid=$!
wait_for_port "$nginx_port" "$nginx_pid"

export BENCH_USERS="$work/users.lua" BENCH_DIR="$here"
run_wrk() { # label, script, url
  wrk -t"$wrk_threads" -c"$connections" -d"$warmup" -s "$2" "$3" >/dev/null
  wrk -t"$wrk_threads" -c"$connections" -d"$duration" --timeout 5s -s "$2" "$3" | grep '^RESULT' | sed "s/^RESULT/$1/"
}
# Two wrk at once, half the connections each, one per server: one line with the summed
# requests per second and, for latencies, the worse of the two.
run_wrk_pair() { # label, script, url1, url2
  local half=$((connections / 2))
  wrk -t1 -c"$half" -d"$warmup" -s "$2" "$3" >/dev/null &
  wrk -t1 -c"$half" -d"$warmup" -s "$2" "$4" >/dev/null
  wait
  wrk -t1 -c"$half" -d"$duration" --timeout 5s -s "$2" "$3" | grep '^RESULT' >"$work/pair1" &
  wrk -t1 -c"$half" -d"$duration" --timeout 5s -s "$2" "$4" | grep '^RESULT' >"$work/pair2"
  wait
  awk -v label="$1" '
    { for (i = 2; i <= NF; i++) { split($i, kv, "="); if (kv[1] ~ /^(requests|errors|non2xx)$/ || kv[1] == "rps") sum[kv[1]] += kv[2];
      else if (kv[2] > worst[kv[1]]) worst[kv[1]] = kv[2] } }
    END { printf "%s rps=%.1f p50_ms=%s p90_ms=%s p99_ms=%s p999_ms=%s max_ms=%s errors=%d non2xx=%d\n", label, sum["rps"],
      worst["p50_ms"], worst["p90_ms"], worst["p99_ms"], worst["p999_ms"], worst["max_ms"], sum["errors"], sum["non2xx"] }' \
    "$work/pair1" "$work/pair2"
}

lines=()
lines+=("$(run_wrk sqlite-1 "$here/sync.lua" "https://127.0.0.1:$server_port/api/sync")")
stop_server

if [ "$use_pg" = 1 ]; then
  pg_port=$(free_port)
  mkdir -p "$work/pg/sock"
  [ "$(id -u)" = 0 ] && chown -R nobody "$work/pg"
  as_pg "$pg_bin/initdb" -D "$work/pg/data" -A trust -U benchly -E UTF8 --locale=C >"$work/initdb.log" 2>&1
  as_pg "$pg_bin/pg_ctl" -D "$work/pg/data" -l "$work/pg/server.log" -w \
    -o "-p $pg_port -k $work/pg/sock -c listen_addresses=127.0.0.1 -c max_connections=300 -c synchronous_commit=off -c shared_buffers=256MB" \
    start >/dev/null
  pg_started=1
  db="postgresql://benchly@127.0.0.1:$pg_port/postgres"
  start_server "$db" server-pg
  server_pid=$started_pid
  server_port=$started_port
  echo "Seeding $users users in teams of $team_size (PostgreSQL) ..."
  python3 "$here/seed.py" 127.0.0.1 "$server_port" "$ca" "$users" "$team_size" "$work/users-pg.lua"
  BENCH_USERS="$work/users-pg.lua"
  lines+=("$(run_wrk postgres-1 "$here/sync.lua" "https://127.0.0.1:$server_port/api/sync")")
  # The same database through its Unix socket, as a server on the database's own machine
  # would usually reach it.
  stop_server
  start_server "postgresql://benchly@$(sed 's|/|%2F|g' <<<"$work/pg/sock"):$pg_port/postgres" server-pg-unix
  server_pid=$started_pid
  lines+=("$(run_wrk postgres-unix "$here/sync.lua" "https://127.0.0.1:$started_port/api/sync")")
  stop_server
  start_server "$db" server-pg
  server_pid=$started_pid
  server_port=$started_port
  start_server "$db" server-pg2
  server2_pid=$started_pid
  server2_port=$started_port
  lines+=("$(run_wrk_pair postgres-2 "$here/sync.lua" "https://127.0.0.1:$server_port/api/sync" \
    "https://127.0.0.1:$server2_port/api/sync")")
  stop_server
fi
nginx_line=$(run_wrk nginx-static "$here/report.lua" "https://127.0.0.1:$nginx_port/api/sync")
lines+=("$nginx_line")

field() { sed -n "s/.* $2=\([^ ]*\).*/\1/p" <<<"$1"; }
echo
echo "Machine: $(nproc) cores; wrk $wrk_threads threads, $connections connections, $duration after $warmup warm-up"
echo "Answer of /api/sync: $answer_bytes bytes (one team of $team_size); nginx serves a file of the same size"
printf '%-15s %10s %9s %9s %9s %9s %9s %7s\n' "" "req/s" "p50 ms" "p90 ms" "p99 ms" "p99.9 ms" "max ms" "errors"
for line in "${lines[@]}"; do
  printf '%-15s %10s %9s %9s %9s %9s %9s %7s\n' "${line%% *}" "$(field "$line" rps)" "$(field "$line" p50_ms)" \
    "$(field "$line" p90_ms)" "$(field "$line" p99_ms)" "$(field "$line" p999_ms)" "$(field "$line" max_ms)" \
    "$(( $(field "$line" errors) + $(field "$line" non2xx) ))"
done
base=$(field "${lines[0]}" rps)
for line in "${lines[@]}"; do
  [ "$line" = "$nginx_line" ] && continue
  awk -v name="${line%% *}" -v a="$(field "$line" rps)" -v s="$base" -v b="$(field "$nginx_line" rps)" \
    'BEGIN { printf "%-13s / nginx: %.3f   / sqlite-1: %.3f (requests per second)\n", name, a / b, a / s }'
done
