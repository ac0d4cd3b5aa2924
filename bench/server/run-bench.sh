#!/usr/bin/env bash
# Load benchmark of benchly-server: wrk posts /api/sync as 1,000 seeded users in 200 teams of
# 5, over TLS on loopback. In the same run nginx serves, over TLS on loopback, a static file
# of the same size as one such answer: the floor of what HTTPS on this machine costs. Prints
# requests per second, latency percentiles and the ratio of the two.
#
# Environment: BENCHLY_BUILD_DIR (default ./build), BENCH_DURATION (10s), BENCH_WARMUP (3s),
# BENCH_CONNECTIONS (32), BENCH_THREADS (2), BENCH_USERS_COUNT (1000), BENCH_TEAM_SIZE (5),
# BENCH_SERVER_PORT (18443), BENCH_NGINX_PORT (18444).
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
server_port=${BENCH_SERVER_PORT:-18443}
nginx_port=${BENCH_NGINX_PORT:-18444}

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
nginx_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

wait_for_port() {
  for _ in $(seq 1 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.1
  done
  echo "nothing listens on port $1" >&2
  return 1
}

# The server, with one worker thread per wrk connection and then some.
"$build/bin/benchly-server" --listen "127.0.0.1:$server_port" --db "$work/bench.sqlite" \
  --dev-cert "$work/cert" --threads $((connections * 2)) \
  --rate-identity 0 --rate-address 0 --users-per-address 0 2>"$work/server.log" &
server_pid=$!
wait_for_port "$server_port"
ca="$work/cert/cert.pem"

echo "Seeding $users users in teams of $team_size ..."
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
wait_for_port "$nginx_port"

export BENCH_USERS="$work/users.lua" BENCH_DIR="$here"
run_wrk() { # label, script, url
  wrk -t"$wrk_threads" -c"$connections" -d"$warmup" -s "$2" "$3" >/dev/null
  wrk -t"$wrk_threads" -c"$connections" -d"$duration" --timeout 5s -s "$2" "$3" | grep '^RESULT' | sed "s/^RESULT/$1/"
}
server_line=$(run_wrk benchly-server "$here/sync.lua" "https://127.0.0.1:$server_port/api/sync")
nginx_line=$(run_wrk nginx-static "$here/report.lua" "https://127.0.0.1:$nginx_port/api/sync")

field() { sed -n "s/.* $2=\([^ ]*\).*/\1/p" <<<"$1"; }
echo
echo "Machine: $(nproc) cores; wrk $wrk_threads threads, $connections connections, $duration after $warmup warm-up"
echo "Answer of /api/sync: $answer_bytes bytes (one team of $team_size); nginx serves a file of the same size"
printf '%-15s %10s %9s %9s %9s %9s %9s %7s\n' "" "req/s" "p50 ms" "p90 ms" "p99 ms" "p99.9 ms" "max ms" "errors"
for line in "$server_line" "$nginx_line"; do
  printf '%-15s %10s %9s %9s %9s %9s %9s %7s\n' "${line%% *}" "$(field "$line" rps)" "$(field "$line" p50_ms)" \
    "$(field "$line" p90_ms)" "$(field "$line" p99_ms)" "$(field "$line" p999_ms)" "$(field "$line" max_ms)" \
    "$(( $(field "$line" errors) + $(field "$line" non2xx) ))"
done
awk -v a="$(field "$server_line" rps)" -v b="$(field "$nginx_line" rps)" \
  'BEGIN { printf "Ratio benchly-server / nginx: %.3f (requests per second)\n", a / b }'
