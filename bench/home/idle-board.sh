#!/usr/bin/env bash
# The idle board: benchly-server with 5 teams of 10 members, the board under Xvfb with one timer
# running, left alone for 120 s. Prints the board's CPU (from /proc) and resident memory at the
# start, after the first minute and at the end, beside the same figures for a bare Qt window
# that repaints 50 circles once a second, run at the same time. Then the time from the start of
# the program to the board's first frame, warm, over several starts.
#   bash bench/home/idle-board.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-${BENCHLY_BUILD_DIR:-build}}")
seconds=${2:-120}
if [ -z "${BENCH_INSIDE_XVFB:-}" ]; then
  export BENCH_INSIDE_XVFB=1
  exec bash tests/support/with-xvfb.sh 1280x1024 bash "$0" "$build" "$seconds"
fi
export QT_QPA_PLATFORM=xcb
benchly="$build/bin/benchly"
[ -x "$benchly" ] || benchly=$(find "$build" -maxdepth 3 -type f -name benchly -perm -u+x | head -1)
server=$(find "$build" -maxdepth 3 -type f -name benchly-server -perm -u+x | head -1)
circles=$(find "$build" -maxdepth 4 -type f -name bench_circles_window -perm -u+x | head -1)
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

source tests/support/benchly-server.sh
start_benchly_server "$server" "$work" || exit 1
pids+=("$server_pid")
url="https://localhost:$port"
ca="$work/cert/cert.pem"

home="$work/home"
mkdir -p "$home/config" "$home/data" "$home/runtime"
chmod 700 "$home/runtime"
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache"
export XDG_RUNTIME_DIR="$home/runtime" BENCHLY_SERVER="localhost:$port" BENCHLY_CA_BUNDLE="$ca"
ini="$home/config/benchly/benchly.ini"

api() { # identity method path [body]
  curl -sS --cacert "$ca" -X "$2" -H "X-User-Hash: $1" -H 'Content-Type: application/json' \
    ${4:+-d "$4"} "$url$3"
}
identity() { head -c 200 /dev/urandom | tr -dc 'A-Za-z0-9' | head -c 30; }

wait_for_window() {
  for _ in $(seq 1 400); do
    wid=$(xdotool search --onlyvisible --name '^Benchly$' 2>/dev/null | head -1 || true)
    [ -n "$wid" ] && return 0
    sleep 0.05
  done
  echo "the board showed no window"; exit 1
}

# First start: the board creates its user and "MyTeam"; then it is closed.
"$benchly" 2>"$work/board.err" &
board=$!
wait_for_window
for _ in $(seq 1 200); do grep -q '^myHashId=' "$ini" 2>/dev/null && grep -q '^teamCollection=' "$ini" && break; sleep 0.05; done
kill -TERM "$board"; wait "$board" || true
me=$(sed -n 's/^myHashId="\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' "$ini")

# Four more teams of the board's user, and nine coworkers in all five.
teams=$(api "$me" POST /api/sync '{"status_map":"{}"}' | jq -r '.[].team.teamHash')
for k in 2 3 4 5; do
  teams+=" $(api "$me" POST /api/team "{\"name\":\"Team $k\"}" | jq -r .teamHash)"
done
for n in $(seq 1 9); do
  other=$(identity)
  api "$other" POST /api/user "{\"name\":\"Coworker $n\",\"image_url\":\"\"}" >/dev/null
  for team in $teams; do
    api "$other" POST "/api/team/$team/user" >/dev/null
    api "$other" POST "/api/team/$team/status/" "{\"user_status\":\"$(( (n % 3) + 1 ))\"}" >/dev/null
  done
done

# The board with five rows of ten, one timer running.
"$benchly" 2>>"$work/board.err" &
board=$!
pids+=($board)
wait_for_window
for _ in $(seq 1 200); do
  size=$(xwininfo -id "$wid" | awk '/^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print w "x" h}')
  [ "$size" = 538x358 ] && break
  sleep 0.05
done
echo "board window: $size (5 teams of 10)"
xdotool mousemove --window "$wid" "${BOARD_TIMER_X:-32}" "${BOARD_TIMER_Y:-59}" click 1
"$circles" &
circles_pid=$!
pids+=($circles_pid)
sleep 5

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss_mb() { awk '/^VmRSS:/ {printf "%.1f", $2 / 1024}' "/proc/$1/status"; }
report() { # name pid start_ticks mid_ticks end_ticks rss0 rss1 rss2 half
  awk -v name="$1" -v a="$3" -v b="$4" -v c="$5" -v r0="$6" -v r1="$7" -v r2="$8" -v half="$9" -v hz="$ticks" 'BEGIN {
    printf "%-8s CPU %.3f%% of one core (first half %.3f%%, second half %.3f%%), RSS %s MB -> %s MB -> %s MB\n",
      name, (c - a) / hz / (2 * half) * 100, (b - a) / hz / half * 100, (c - b) / hz / half * 100, r0, r1, r2 }'
}
half=$((seconds / 2))
b0=$(cpu_ticks "$board"); c0=$(cpu_ticks "$circles_pid"); br0=$(rss_mb "$board"); cr0=$(rss_mb "$circles_pid")
sleep "$half"
b1=$(cpu_ticks "$board"); c1=$(cpu_ticks "$circles_pid"); br1=$(rss_mb "$board"); cr1=$(rss_mb "$circles_pid")
sleep "$half"
b2=$(cpu_ticks "$board"); c2=$(cpu_ticks "$circles_pid"); br2=$(rss_mb "$board"); cr2=$(rss_mb "$circles_pid")
echo "idle for $seconds s:"
report board "$board" "$b0" "$b1" "$b2" "$br0" "$br1" "$br2" "$half"
report circles "$circles_pid" "$c0" "$c1" "$c2" "$cr0" "$cr1" "$cr2" "$half"
import -window root "$work/idle.png" && cp "$work/idle.png" "${IDLE_SHOT:-/dev/null}" 2>/dev/null || true
kill -TERM "$board"; wait "$board" || true
kill "$circles_pid"; wait "$circles_pid" 2>/dev/null || true
pids=("${pids[0]}")

# Start to first frame, warm: the board writes the moment of its first frame when asked to.
echo "start to first frame (warm):"
times=()
for run in 1 2 3 4 5 6; do
  rm -f "$work/frame"
  start=$(date +%s%3N)
  BENCHLY_FIRST_FRAME_FILE="$work/frame" "$benchly" 2>>"$work/board.err" &
  board=$!
  for _ in $(seq 1 400); do [ -s "$work/frame" ] && break; sleep 0.01; done
  frame=$(cat "$work/frame" 2>/dev/null || echo "")
  kill -TERM "$board"; wait "$board" || true
  [ -n "$frame" ] || { echo "  run $run: no frame"; continue; }
  [ "$run" = 1 ] && { echo "  run 1 (warming): $((frame - start)) ms"; continue; }
  times+=($((frame - start)))
  echo "  run $run: $((frame - start)) ms"
done
printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print "  median " a[int((NR+1)/2)] " ms, best " a[1] " ms, worst " a[NR] " ms"}'
