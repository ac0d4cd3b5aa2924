#!/usr/bin/env bash
# Makes the Debian packages from the built tree (cpack, nothing is compiled) and checks them:
# contents, dependencies computed by dpkg-shlibdeps, the server's maintainer scripts (run
# against stand-ins of adduser and the systemd helpers), lintian (warnings fail too),
# desktop-file-validate, and the programs and manual pages run from the packages unpacked into
# a throw-away root.
#   check_packages.sh BUILD_DIR SOURCE_DIR WORK_DIR
set -euo pipefail
build=$1
source=$2
work=$3
rm -rf "$work"
mkdir -p "$work"

started=$SECONDS
stage() { echo "-- $1 ($((SECONDS - started)) s)"; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

app_id=$(sed -n 's/.*kApplicationId = "\(.*\)";.*/\1/p' "$source/app/gui/main.h")
[ -n "$app_id" ] || { echo "FAIL: no kApplicationId in app/gui/main.h"; exit 1; }

if ! (cd "$build" && cpack --config CPackConfig.cmake -B "$work/packages" >"$work/cpack.log" 2>&1); then
  cat "$work/cpack.log"
  echo "FAIL: cpack"
  exit 1
fi
board_deb=$(ls "$work"/packages/benchly_*_*.deb)
server_deb=$(ls "$work"/packages/benchly-server_*_*.deb)
echo "packages: $board_deb $server_deb"

stage "packages made"
# --- Contents --------------------------------------------------------------------------------
contents() { dpkg-deb -c "$1" | awk '{ p = $6; sub(/^\./, "", p); if ($1 ~ /^l/) p = p " -> " $8; print p }'; }
contents "$board_deb" > "$work/board.contents"
contents "$server_deb" > "$work/server.contents"
expect_in() {
  local list=$1; shift
  for entry in "$@"; do
    grep -qxF -- "$entry" "$work/$list.contents" || fail "$list package lacks $entry"
  done
}
expect_in board /usr/lib/benchly/benchly /usr/lib/benchly/benchly-cli /usr/lib/benchly/data/libapp.so \
  "/usr/bin/benchly -> ../lib/benchly/benchly" "/usr/bin/benchly-cli -> ../lib/benchly/benchly-cli" \
  "/usr/share/applications/$app_id.desktop" "/usr/share/icons/hicolor/scalable/apps/$app_id.svg" \
  /usr/share/doc/benchly/copyright /usr/share/doc/benchly/changelog.gz \
  /usr/share/man/man1/benchly.1.gz /usr/share/man/man1/benchly-cli.1.gz
for size in 16 32 48 64 128 256; do
  expect_in board "/usr/share/icons/hicolor/${size}x$size/apps/$app_id.png"
done
expect_in server /usr/bin/benchly-server /lib/systemd/system/benchly-server.service /etc/default/benchly-server \
  /usr/share/doc/benchly-server/copyright /usr/share/doc/benchly-server/changelog.gz \
  /usr/share/man/man8/benchly-server.8.gz
# Nothing else: every entry is one of these paths, a file below one, or a folder above one.
awk -v allowed="/usr/bin/benchly /usr/bin/benchly-cli /usr/bin/benchly-server /usr/lib/benchly /usr/share/applications \
/usr/share/icons/hicolor /usr/share/doc/benchly /usr/share/doc/benchly-server /etc/default/benchly-server \
/lib/systemd/system/benchly-server.service /usr/share/man/man1/benchly.1.gz /usr/share/man/man1/benchly-cli.1.gz \
/usr/share/man/man8/benchly-server.8.gz" '
  BEGIN { n = split(allowed, ok, " ") }
  { p = $1; sub(/\/$/, "", p); if (p == "") next
    for (i = 1; i <= n; i++)
      if (p == ok[i] || index(p, ok[i] "/") == 1 || index(ok[i], p "/") == 1) next
    print "unexpected: " $0; bad = 1 }
  END { exit bad }' "$work/board.contents" "$work/server.contents" || fail "files outside the layout"
grep -qE 'test|\.a$|\.h$' "$work/board.contents" "$work/server.contents" && fail "test programs, headers or static libraries packaged"

# --- Dependencies, computed from the binaries -----------------------------------------------
board_depends=$(dpkg-deb -f "$board_deb" Depends)
server_depends=$(dpkg-deb -f "$server_deb" Depends)
echo "benchly Depends: $board_depends"
echo "benchly-server Depends: $server_depends"
for dep in libc6 libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins; do
  grep -q "\\b$dep" <<<"$board_depends" || fail "benchly does not depend on $dep"
done
for dep in libc6 libssl3 libsqlite3-0 adduser init-system-helpers; do
  grep -q "\\b$dep" <<<"$server_depends" || fail "benchly-server does not depend on $dep"
done
grep -q libqt6 <<<"$server_depends" && fail "benchly-server depends on Qt"

# --- Maintainer scripts of the server ----------------------------------------------------------
control=$work/server-control
dpkg-deb -e "$server_deb" "$control"
[ "$(cat "$control/conffiles")" = /etc/default/benchly-server ] || fail "conffiles is not /etc/default/benchly-server"
for script in postinst prerm postrm; do
  [ -x "$control/$script" ] || fail "$script is missing or not executable"
  sh -n "$control/$script" || fail "$script has a syntax error"
done
# Stand-ins record what the scripts ask of the system; getent finds no user yet.
shims=$work/shims
mkdir -p "$shims"
for tool in adduser install deb-systemd-helper deb-systemd-invoke systemctl; do
  printf '#!/bin/sh\necho "%s $*" >> "%s"\n' "$tool" "$work/calls" > "$shims/$tool"
done
printf '#!/bin/sh\nexit 2\n' > "$shims/getent"
chmod +x "$shims"/*
PATH="$shims:$PATH" "$control/postinst" configure || fail "postinst configure failed"
grep -qE '^adduser --system --group .*--home /var/lib/benchly-server .*benchly-server$' "$work/calls" ||
  fail "postinst does not create the system user benchly-server: $(cat "$work/calls")"
[ -d /var/lib/benchly-server ] ||
  grep -qx 'install -d -m 0750 -o benchly-server -g benchly-server /var/lib/benchly-server' "$work/calls" ||
  fail "postinst does not make the state folder for benchly-server"
grep -qx 'deb-systemd-helper enable benchly-server.service' "$work/calls" || fail "postinst does not enable the service"
: > "$work/calls"
PATH="$shims:$PATH" "$control/postrm" purge || fail "postrm purge failed"
grep -qx 'deb-systemd-helper purge benchly-server.service' "$work/calls" || fail "postrm purge does not forget the service"

# --- Unpacked into a throw-away root ---------------------------------------------------------
root=$work/root
dpkg-deb -x "$board_deb" "$root"
dpkg-deb -x "$server_deb" "$root"
unit=$root/lib/systemd/system/benchly-server.service
for line in 'User=benchly-server' 'StateDirectory=benchly-server' 'EnvironmentFile=-/etc/default/benchly-server' \
            'ExecStart=/usr/bin/benchly-server $BENCHLY_SERVER_OPTIONS'; do
  grep -qxF "$line" "$unit" || fail "the unit lacks $line"
done
grep -q '^BENCHLY_SERVER_OPTIONS=".*--db /var/lib/benchly-server/' "$root/etc/default/benchly-server" ||
  fail "the default options do not keep the database in /var/lib/benchly-server"
grep -qx 'ExecReload=/bin/kill -HUP $MAINPID' "$unit" || fail "the unit cannot reload the certificate"
grep -q '^MemoryMax=' "$unit" && grep -q '^TasksMax=' "$unit" || fail "the unit sets no MemoryMax= or TasksMax="
# The server faces the network: stack protector, fortified functions, PIE, full RELRO. Not
# control-flow protection: the server's code is built with it, but the linker marks a program
# IBT/SHSTK only when every object linked in is, and not all of Debian 12's are.
hardening-check --nocfprotection "$root/usr/bin/benchly-server" || fail "hardening-check rejects benchly-server"
desktop=$root/usr/share/applications/$app_id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $app_id.desktop"
grep -qx "Icon=$app_id" "$desktop" || fail "the desktop entry's icon is not $app_id"
grep -qx "Exec=benchly" "$desktop" || fail "the desktop entry does not start benchly"
for size in 16 48 256; do
  got=$(file -b "$root/usr/share/icons/hicolor/${size}x$size/apps/$app_id.png")
  grep -q "PNG image data, $size x $size" <<<"$got" || fail "${size}px icon is $got"
done
# The links in /usr/bin reach the programs; the board finds data/libapp.so beside its real path.
"$root/usr/bin/benchly-cli" --help >/dev/null || fail "benchly-cli --help through /usr/bin failed"
"$root/usr/bin/benchly-server" --help >/dev/null || fail "benchly-server --help failed"
# The manual pages, as man finds them once the packages are installed.
for page in benchly:1:--version benchly-cli:1:sync benchly-server:8:--listen; do
  IFS=: read -r name section expected <<<"$page"
  MANWIDTH=100 man --manpath="$root/usr/share/man" "$section" "$name" >"$work/$name.man" 2>&1 ||
    fail "man $section $name: $(head -3 "$work/$name.man")"
  head -1 "$work/$name.man" | grep -q "^${name^^}($section)" || fail "man $name is not ${name^^}($section)"
  grep -q -- "$expected" "$work/$name.man" || fail "man $name lacks $expected from the program's help"
done
home=$work/home
mkdir -p "$home"
set +e
HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home \
  QT_QPA_PLATFORM=offscreen BENCHLY_SERVER=127.0.0.1:9 timeout 4 "$root/usr/bin/benchly" >"$work/board.out" 2>&1
status=$?
set -e
[ "$status" = 124 ] || { cat "$work/board.out"; fail "benchly through /usr/bin ended with $status instead of running"; }
grep -q 'cannot load the application library' "$work/board.out" && fail "benchly did not find data/libapp.so"

stage "contents, dependencies, scripts and programs checked"
# --- lintian -------------------------------------------------------------------------------------
lintian --no-cfg --fail-on error,warning "$board_deb" "$server_deb" > "$work/lintian.txt" 2>&1 ||
  fail "lintian reports errors or warnings"
cat "$work/lintian.txt"
stage "lintian done"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "packages checked: $(basename "$board_deb") $(basename "$server_deb")"
