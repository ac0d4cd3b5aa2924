# Sourced by scripts that need a running benchly-server.
#   start_benchly_server SERVER DIR [OPTION...]
# Starts SERVER on a free loopback port with its database and development certificate in DIR
# (the certificate authority is DIR/cert/cert.pem) and any further OPTIONs, and waits until it
# listens. Sets server_pid and port; on failure stops the server, prints its log and returns 1.
start_benchly_server() {
  local program=$1 dir=$2
  shift 2
  "$program" --listen 127.0.0.1:0 --db "$dir/server.sqlite" --dev-cert "$dir/cert" "$@" 2>"$dir/server.log" &
  server_pid=$!
  port=""
  for _ in $(seq 1 200); do
    port=$(sed -n 's/.*listening on https:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$dir/server.log" | head -1)
    [ -n "$port" ] && return 0
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill "$server_pid" 2>/dev/null || true
  echo "benchly-server did not start"
  cat "$dir/server.log"
  return 1
}
