# Sourced by the end-to-end scripts that run the real board against a server started with
# benchly-server.sh.
#   board_home DIR
# Gives the board a home of its own under DIR/home (settings, data, cache, runtime folder and
# Documents, where its time log goes) and points it at the server on $port with the certificate
# authority DIR/cert/cert.pem. Sets home, ini (the settings file) and documents.
board_home() {
  local dir=$1
  home="$dir/home"
  mkdir -p "$home/config" "$home/data" "$home/runtime"
  chmod 700 "$home/runtime"
  export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache"
  export XDG_RUNTIME_DIR="$home/runtime"
  export BENCHLY_SERVER="localhost:$port" BENCHLY_CA_BUNDLE="$dir/cert/cert.pem"
  ini="$home/config/benchly/benchly.ini"
  documents="$home/Documents"
}

# The board's user hash id, from its settings.
board_identity() { sed -n 's/^myHashId="\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' "$ini"; }

# The server's answer to a synchronisation of the board's user with an empty status map, which
# changes nothing there.
server_view() {
  curl -sS --cacert "$BENCHLY_CA_BUNDLE" -H "X-User-Hash: $(board_identity)" -H 'Content-Type: application/json' \
    -d '{"status_map":"{}"}' "https://localhost:$port/api/sync"
}

# The user's own status in the first team, as the server reports it.
own_status() { server_view | jq --arg me "$(board_identity)" '.[0].list[] | select(.hash == $me) | .status'; }
