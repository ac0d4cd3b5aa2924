#!/usr/bin/env bash
# The server's TLS as a scanner sees it: testssl.sh's vulnerability (-U), cipher (-E) and
# protocol (-p) checks against a server on loopback, offline. Fails on any line that says
# "VULNERABLE" or "potentially vulnerable", on a protocol below TLS 1.2, on a TLS 1.2 suite
# without ECDHE or AEAD, and on a site page answered compressed.
#   check_tls.sh SERVER_PROGRAM WORK_DIR
set -euo pipefail
server=$1
work=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
scanner=$(command -v testssl || command -v testssl.sh || true)
[ -n "$scanner" ] || fail "testssl.sh is not installed"
rm -rf "$work"
mkdir -p "$work"

source "$(dirname "$0")/../support/benchly-server.sh"
start_benchly_server "$server" "$work" || fail "the server did not start"
trap 'kill $server_pid 2>/dev/null || true' EXIT

# Site pages: never compressed, whatever the client accepts.
for page in / /manual /faq; do
  headers=$(curl -s -D - -o /dev/null --cacert "$work/cert/cert.pem" -H 'Accept-Encoding: gzip, deflate, br' \
    "https://localhost:$port$page")
  grep -q '^HTTP/1.1 200' <<<"$headers" || fail "$page is not served: $headers"
  grep -qi '^Content-Encoding:' <<<"$headers" && fail "$page is answered compressed"
done

"$scanner" --quiet --color 0 --warnings off --nodns min --sneaky -p -U -E "127.0.0.1:$port" >"$work/testssl.txt" 2>&1 ||
  { cat "$work/testssl.txt"; fail "testssl.sh failed"; }
grep -E 'not vulnerable|VULNERABLE|offered|^ x' "$work/testssl.txt" || true
grep -q 'Heartbleed' "$work/testssl.txt" || fail "testssl.sh ran no vulnerability check"
grep -E 'VULNERABLE|potentially vulnerable' "$work/testssl.txt" && fail "testssl.sh reports a vulnerability"
for old in 'SSLv2' 'SSLv3' 'TLS 1 ' 'TLS 1.1'; do
  grep -E "^ $old +offered" "$work/testssl.txt" && fail "$old is offered"
done
# TLS 1.2 suites (testssl's hex codes 0x0000 to 0x1300 and 0xc000 up): ECDHE and AEAD only.
sed -n '/^TLS 1.2/,/^TLS 1.3/p' "$work/testssl.txt" | grep '^ x' >"$work/tls12" || true
[ -s "$work/tls12" ] || fail "no TLS 1.2 suite found"
while read -r _ name _; do
  case $name in
    ECDHE-*-AES*-GCM-*|ECDHE-*-CHACHA20-POLY1305) ;;
    *) fail "TLS 1.2 offers $name" ;;
  esac
done <"$work/tls12"
echo "testssl.sh: nothing vulnerable, TLS 1.2 with ECDHE and AEAD only, pages uncompressed"
