#!/usr/bin/env python3
"""Seeds a running benchly-server through its own API with users in teams, and writes the
identities and team hashes as a Lua table for wrk.

usage: seed.py HOST PORT CA_FILE USERS TEAM_SIZE OUT_LUA
"""
import hashlib
import http.client
import json
import ssl
import sys


def main():
    host, port, ca, users, team_size, out = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4]), int(
        sys.argv[5]), sys.argv[6]
    context = ssl.create_default_context(cafile=ca)
    conn = http.client.HTTPSConnection(host, port, context=context)

    def call(method, path, identity, body):
        conn.request(method, path, body=json.dumps(body),
                     headers={"X-User-Hash": identity, "Content-Type": "application/json; charset=UTF-8"})
        response = conn.getresponse()
        data = response.read()
        if response.status >= 300:
            raise SystemExit(f"{method} {path}: {response.status} {data!r}")
        return json.loads(data)

    rows = []
    team_hash = None
    for u in range(users):
        identity = f"bench-{u:05d}-" + hashlib.sha256(str(u).encode()).hexdigest()[:24]
        call("POST", "/api/user", identity, {"name": f"Bench User {u}", "image_url": ""})
        if u % team_size == 0:
            team_hash = call("POST", "/api/team", identity, {"name": f"Bench Team {u // team_size}"})["teamHash"]
        else:
            call("POST", f"/api/team/{team_hash}/user", identity, None)
        call("POST", f"/api/team/{team_hash}/status/", identity, {"user_status": str(1 + u % 3)})
        rows.append((identity, team_hash))
    with open(out, "w") as f:
        f.write("return {\n")
        for identity, team in rows:
            f.write(f'  {{ id = "{identity}", team = "{team}" }},\n')
        f.write("}\n")


if __name__ == "__main__":
    main()
