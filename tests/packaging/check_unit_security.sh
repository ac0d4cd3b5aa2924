#!/usr/bin/env bash
# The benchly-server unit's hardening: systemd's own rating of its exposure (at most 1.5),
# its own check of the unit, and that the server, run through requests of every kind and a
# stop, makes no system call the unit's filter would refuse.
#   check_unit_security.sh BUILD_DIR SOURCE_DIR WORK_DIR
set -euo pipefail
build=$1
source=$2
work=$3
unit=$source/packaging/benchly-server.service
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"

if ! command -v systemd-analyze >/dev/null; then
  echo "systemd-analyze is not installed: nothing checked"
  exit 0
fi

# --- systemd's rating: 15 on its scale of 100 is an exposure of 1.5 ---------------------------
systemd-analyze security --offline=true --no-pager "$unit" | tail -1
systemd-analyze security --offline=true --threshold=15 "$unit" >/dev/null ||
  fail "the unit's exposure is above 1.5"

# --- systemd's own check of the unit, with the built program in its ExecStart ----------------
mkdir -p "$work/unit"
sed "s|^ExecStart=/usr/bin/benchly-server|ExecStart=$build/bin/benchly-server|" "$unit" \
  >"$work/unit/benchly-server.service"
systemd-analyze verify --man=no "$work/unit/benchly-server.service" || fail "systemd-analyze verify rejects the unit"

# --- The system calls the server makes, against the unit's filter -----------------------------
expand() { # a syscall group, or a name
  systemd-analyze syscall-filter "$1" | sed 1d | sed 's/^ *//' | grep -v -e '^#' -e '^$' |
    while read -r name; do
      case $name in @*) expand "$name" ;; *) echo "$name" ;; esac
    done
}
allow=$(grep '^SystemCallFilter=[^~]' "$unit" | sed 's/^SystemCallFilter=//')
deny=$(grep '^SystemCallFilter=~' "$unit" | sed 's/^SystemCallFilter=~//')
for group in $allow; do expand "$group"; done | sort -u >"$work/allowed"
for group in $deny; do expand "$group"; done | sort -u >"$work/denied"

command -v strace >/dev/null || fail "strace is not installed"
# As the service runs: not as root (SQLite, for one, hands its files to their owner when root).
as_user=()
if [ "$(id -u)" = 0 ]; then
  as_user=(-u nobody)
  mkdir -p "$work/run"
  chmod 777 "$work/run"
  work_run=$work/run
else
  work_run=$work
fi
strace -f -qq "${as_user[@]}" -o "$work/trace" "$build/bin/benchly-server" --listen 127.0.0.1:0 \
  --db "$work_run/data/benchly.sqlite" --dev-cert "$work_run/cert" 2>"$work/server.log" &
tracer=$!
port=
for _ in $(seq 1 100); do
  port=$(sed -n 's|^benchly-server listening on https://[^ ]*:\([0-9]*\) .*|\1|p' "$work/server.log")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { cat "$work/server.log"; fail "the server did not start under strace"; }
url=https://localhost:$port
ask() { # method, path, body
  curl -s -o /dev/null -w '%{http_code} ' --cacert "$work_run/cert/cert.pem" -X "$1" -H "X-User-Hash: $id" \
    -H 'Content-Type: application/json; charset=UTF-8' ${3:+--data "$3"} "$url$2"
}
id=unit-check-identity-0123456789abcdefghij
codes=$(ask POST /api/user '{"name":"A","image_url":""}')
team=$(curl -s --cacert "$work_run/cert/cert.pem" -H "X-User-Hash: $id" --data '{"name":"T"}' "$url/api/team" |
  sed 's/.*"teamHash":"\([^"]*\)".*/\1/')
codes+=$(ask POST "/api/team/$team/status/" '{"user_status":"1"}')
codes+=$(ask POST /api/sync "{\"status_map\":\"{}\"}")
codes+=$(ask GET /api/version/app/last)
codes+=$(ask GET /manual)
codes+=$(ask PUT /api/user '{')
echo "answers: $codes"
[ "$codes" = "201 200 200 200 200 400 " ] || fail "unexpected answers under strace: $codes"
server=$(pgrep -P "$tracer" -f benchly-server || true)
[ -n "$server" ] || fail "no server process under strace"
kill -TERM "$server"
wait "$tracer" || true
grep -q 'benchly-server stopped' "$work/server.log" || fail "the server did not stop on SIGTERM"

sed -n 's/^[0-9]\{1,\} \{1,\}\([a-z0-9_]\{1,\}\)(.*/\1/p' "$work/trace" | sort -u >"$work/used"
outside=$(comm -23 "$work/used" "$work/allowed" | tr '\n' ' ')
refused=$(comm -12 "$work/used" "$work/denied" | tr '\n' ' ')
echo "system calls used: $(wc -l <"$work/used")"
[ -z "$outside" ] || fail "system calls outside the unit's filter: $outside"
[ -z "$refused" ] || fail "system calls the unit refuses: $refused"
echo "unit checks passed"
