#!/usr/bin/env bash
# Installs what is missing, builds, starts a local benchly-server and the board against it,
# and stops the server when the board exits. The server keeps its SQLite file, its log and
# a development certificate in the user's data folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
build=${BENCHLY_BUILD_DIR:-build}
data="${XDG_DATA_HOME:-$HOME/.local/share}/benchly-server"
port=${BENCHLY_LOCAL_PORT:-8443}
mkdir -p "$data"

"$build/bin/benchly-server" --listen "127.0.0.1:$port" --db "$data/benchly.sqlite" \
  --dev-cert "$data/dev-cert" 2>>"$data/server.log" &
server_pid=$!
stop_server() {
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
}
trap stop_server EXIT

# Wait until the server accepts connections (or has given up).
for _ in $(seq 1 100); do
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "benchly-server did not start; see $data/server.log" >&2
    exit 1
  fi
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    break
  fi
  sleep 0.1
done

export BENCHLY_SERVER="localhost:$port"
export BENCHLY_CA_BUNDLE="$data/dev-cert/cert.pem"
status=0
"$build/bin/benchly" "$@" || status=$?
exit "$status"
