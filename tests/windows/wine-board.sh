# Sourced by the wine tests that run the Windows board under Xvfb.
#   use_wine_prefix WORK_DIR: wine's prefix (prepared once) and home inside WORK_DIR, and a cleanup at exit
#   that stops the board ($board_pid), the server ($server_pid) and every wine process.
# Then: board_window, window_size ID, wait_window [WIDTHxHEIGHT [SECONDS]], wait_board_exit,
# click ID X Y.

use_wine_prefix() {
  export WINEPREFIX="$1/prefix"
  export WINEDEBUG=-all
  # No Mono or Gecko installers in the prefix, and no menu entries on this machine.
  export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
  # Wine links the prefix's Documents folder into $HOME: a home of the test's own.
  export HOME="$1/home"
  mkdir -p "$HOME"
  export LC_ALL=C.UTF-8
  server_pid=""
  board_pid=""
  trap wine_board_cleanup EXIT
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Preparing the wine prefix in $WINEPREFIX"
    wineboot -i >/dev/null 2>&1
  fi
}

wine_board_cleanup() {
  [ -n "$board_pid" ] && kill "$board_pid" 2>/dev/null
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  wait 2>/dev/null
}

board_window() { xdotool search --onlyvisible --name '^Benchly$' 2>/dev/null | head -1; }
window_size() { xwininfo -id "$1" 2>/dev/null | awk '/^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print w "x" h}'; }

# Waits up to $2 seconds (default 60) for the board's window to be visible and, given $1,
# WIDTHxHEIGHT; prints its id, or tells on standard error what it found instead.
wait_window() {
  local expected=${1:-} wid="" size=""
  for _ in $(seq 1 $((${2:-60} * 10))); do
    wid=$(board_window)
    if [ -n "$wid" ]; then
      size=$(window_size "$wid")
      [ -z "$expected" ] || [ "$size" = "$expected" ] && { echo "$wid"; return 0; }
    fi
    sleep 0.1
  done
  echo "window ${wid:-none} is ${size:-absent}, expected ${expected:-any}" >&2
  return 1
}

# Waits up to 20 s for the board to end; its exit code goes to $code ("timeout" if it did not,
# and then the board is stopped, so that it cannot meddle with the next start).
wait_board_exit() {
  code=timeout
  for _ in $(seq 1 200); do
    kill -0 "$board_pid" 2>/dev/null || { wait "$board_pid"; code=$?; board_pid=""; return; }
    sleep 0.1
  done
  kill "$board_pid" 2>/dev/null
  wait "$board_pid" 2>/dev/null
  board_pid=""
}

click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
