#!/usr/bin/env python3
"""kill -9 of benchly-server under load, several rounds: every write answered 2xx must be in
the database after the restart.

Writers (one thread and one keep-alive HTTPS connection per user) rename their user again and
again, "w<user>-<n>", and remember the highest n answered 200. Other threads add load with
/api/sync. After a random moment the server gets SIGKILL; it is restarted on the same file and
each user's stored name must be the last acknowledged one, or the one write that was under way.

usage: kill_durability.py SERVER_BINARY WORK_DIR PORT [ROUNDS]
"""
import http.client
import json
import os
import random
import signal
import socket
import ssl
import subprocess
import sys
import threading
import time

server_bin, work, port = sys.argv[1], sys.argv[2], int(sys.argv[3])
rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 10
db = os.path.join(work, "kill.sqlite")
certs = os.path.join(work, "cert")
WRITERS, LOADERS = 6, 4


def start():
    log = open(os.path.join(work, "server.log"), "a")
    proc = subprocess.Popen([server_bin, "--listen", f"127.0.0.1:{port}", "--db", db, "--dev-cert", certs,
                             "--threads", "16", "--rate-identity", "0", "--rate-address", "0",
                             "--users-per-address", "0"], stdout=subprocess.DEVNULL, stderr=log)
    for _ in range(500):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
            return proc
        except OSError:
            time.sleep(0.02)
    raise SystemExit("server did not start")


def context():
    ctx = ssl.create_default_context(cafile=os.path.join(certs, "cert.pem"))
    return ctx


def request(conn, method, path, identity, body=None):
    headers = {"X-User-Hash": identity, "Content-Type": "application/json; charset=UTF-8"}
    if method == "GET":
        conn.request(method, path, headers={"X-User-Hash": identity})
    else:
        conn.request(method, path, body=json.dumps(body) if body is not None else "null", headers=headers)
    answer = conn.getresponse()
    return answer.status, answer.read()


def connect():
    return http.client.HTTPSConnection("localhost", port, context=context(), timeout=5)


identities = [f"kill-test-user-{i:02d}-" + "x" * 30 for i in range(WRITERS)]

proc = start()
conn = connect()
for identity in identities:
    status, _ = request(conn, "POST", "/api/user", identity, {"name": "w-start", "image_url": ""})
    assert status == 201, status
conn.close()

acked = {identity: -1 for identity in identities}
next_n = {identity: 0 for identity in identities}
total_acked = 0
lost = 0
for round_no in range(rounds):
    stop = threading.Event()

    def writer(identity):
        global total_acked
        try:
            c = connect()
            while not stop.is_set():
                n = next_n[identity]
                next_n[identity] = n + 1
                status, _ = request(c, "PUT", "/api/user", identity,
                                    {"name": f"w{identities.index(identity)}-{n}", "image_url": ""})
                if 200 <= status < 300:
                    acked[identity] = n
                    total_acked += 1
        except (OSError, http.client.HTTPException):
            pass

    def loader(identity):
        try:
            c = connect()
            while not stop.is_set():
                request(c, "POST", "/api/sync", identity, {"status_map": "{}"})
        except (OSError, http.client.HTTPException):
            pass

    threads = [threading.Thread(target=writer, args=(i,)) for i in identities]
    threads += [threading.Thread(target=loader, args=(identities[k % WRITERS],)) for k in range(LOADERS)]
    for t in threads:
        t.start()
    time.sleep(random.uniform(0.3, 1.5))
    proc.send_signal(signal.SIGKILL)
    proc.wait()
    stop.set()
    for t in threads:
        t.join()

    proc = start()
    conn = connect()
    for index, identity in enumerate(identities):
        status, body = request(conn, "GET", "/api/user", identity)
        if status != 200:
            proc.kill()
            raise SystemExit(f"round {round_no}: GET /api/user answered {status} {body!r}")
        name = json.loads(body)["name"]
        found = int(name.split("-")[1]) if name != "w-start" else -1
        if found < acked[identity] or found > next_n[identity]:
            lost += 1
            print(f"round {round_no}: user {index} holds write {found}, last acknowledged {acked[identity]}")
        next_n[identity] = max(next_n[identity], found + 1)
    conn.close()
    print(f"round {round_no + 1}: killed; acknowledged writes so far {total_acked}, lost {lost}")

proc.send_signal(signal.SIGTERM)
proc.wait()
print(f"kill -9 rounds: {rounds}, writes answered 2xx: {total_acked}, lost after restart: {lost}")
sys.exit(1 if lost else 0)
