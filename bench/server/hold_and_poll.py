"""Holds many idle connections to benchly-server (TLS connections that shook hands and send
nothing, plain TCP connections that never start TLS) while a normal client polls, then reports
the poller's latencies, how many connections were held at the end, and the server's memory.

  hold_and_poll.py HOST PORT CA_FILE SERVER_PID --tls N --tcp N --seconds S [--poll-interval S]

Each kind of connection comes from a loopback address of its own (127.0.0.2 for TLS, 127.0.0.3
for plain TCP; the poller from 127.0.0.4), so the server's per-address cap sees three clients.
A held connection that the server closes is opened again. The connections are opened first
(a few hundred a second); then the poller, a process of its own, makes one request at a time
as a board does: a new TLS connection, POST /api/sync, the answer, closed; its latency runs
from the connect to the whole answer. Prints one line:
  RESULT held_tls=... held_tcp=... polls=... failed=... p50_ms=... p99_ms=... max_ms=... rss_mb=... peak_rss_mb=...
"""
import argparse
import asyncio
import json
import sys
import resource
import ssl
import time


def server_memory(pid):
    rss = hwm = 0
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1]) / 1024
            elif line.startswith("VmHWM:"):
                hwm = int(line.split()[1]) / 1024
    return rss, hwm


class Holder:
    def __init__(self, host, port, context, source, count, deadline):
        self.host, self.port, self.context, self.source = host, port, context, source
        self.count, self.deadline = count, deadline
        self.open = 0
        self.reopened = 0

    async def hold_one(self, first_delay):
        await asyncio.sleep(first_delay)
        while time.monotonic() < self.deadline:
            writer = None
            try:
                reader, writer = await asyncio.open_connection(
                    self.host, self.port, ssl=self.context, local_addr=(self.source, 0),
                    server_hostname="localhost" if self.context else None)
                self.open += 1
                try:
                    # Idle: sends nothing, waits for the server to end it or the run to end.
                    await asyncio.wait_for(reader.read(1), timeout=max(0.1, self.deadline - time.monotonic()))
                except asyncio.TimeoutError:
                    pass
                self.open -= 1
                if time.monotonic() < self.deadline - 0.5:
                    self.reopened += 1
            except OSError:
                await asyncio.sleep(0.5)
            finally:
                if writer is not None:
                    writer.close()

    def tasks(self):
        # Opened a few hundred a second, so the listen queue never overflows.
        return [asyncio.create_task(self.hold_one(i / 400.0)) for i in range(self.count)]


async def poll(host, port, context, identity, interval, start, deadline, latencies, failures):
    body = json.dumps({"status_map": "{}"}).encode()
    request = (f"POST /api/sync HTTP/1.1\r\nHost: localhost\r\nX-User-Hash: {identity}\r\n"
               f"Content-Type: application/json; charset=UTF-8\r\nContent-Length: {len(body)}\r\n"
               f"Connection: close\r\n\r\n").encode() + body
    await asyncio.sleep(max(0.0, start - time.monotonic()))
    while time.monotonic() < deadline:
        began = time.monotonic()
        try:
            reader, writer = await asyncio.wait_for(asyncio.open_connection(
                host, port, ssl=context, server_hostname="localhost", local_addr=("127.0.0.4", 0)), timeout=5)
            writer.write(request)
            answer = await asyncio.wait_for(reader.read(), timeout=5)
            writer.close()
            if answer.startswith(b"HTTP/1.1 200"):
                latencies.append((time.monotonic() - began) * 1000)
            else:
                failures.append(answer[:40])
        except (OSError, asyncio.TimeoutError, ssl.SSLError) as error:
            failures.append(repr(error))
        await asyncio.sleep(max(0.0, interval - (time.monotonic() - began)))


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("host")
    parser.add_argument("port", type=int)
    parser.add_argument("ca")
    parser.add_argument("pid", type=int)
    parser.add_argument("--tls", type=int, default=10000)
    parser.add_argument("--tcp", type=int, default=10000)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--poll-interval", type=float, default=0.1)
    parser.add_argument("--identity", default="bench-poller-identity-0123456789abcdef")
    # Only holds (a second process for more connections than one process may open).
    parser.add_argument("--hold-only", action="store_true")
    args = parser.parse_args()

    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    context = ssl.create_default_context(cafile=args.ca)

    # The poller's user (creating it again changes nothing).
    reader, writer = await asyncio.open_connection(args.host, args.port, ssl=context, server_hostname="localhost")
    body = json.dumps({"name": "Poller", "image_url": ""}).encode()
    writer.write((f"POST /api/user HTTP/1.1\r\nHost: localhost\r\nX-User-Hash: {args.identity}\r\n"
                  f"Content-Length: {len(body)}\r\nConnection: close\r\n\r\n").encode() + body)
    await reader.read()
    writer.close()

    start = time.monotonic()
    deadline = start + args.seconds
    latencies, failures = [], []
    if args.tls == 0 and args.tcp == 0:
        await poll(args.host, args.port, context, args.identity, args.poll_interval, start, deadline, latencies,
                   failures)
        held_tls = held_tcp = reopened = 0
        rss, hwm = server_memory(args.pid)
        peak = hwm
    else:
        tls = Holder(args.host, args.port, context, "127.0.0.2", args.tls, deadline)
        tcp = Holder(args.host, args.port, None, "127.0.0.3", args.tcp, deadline)
        tasks = tls.tasks() + tcp.tasks()
        opening = max(args.tls, args.tcp) / 400.0 + 3
        await asyncio.sleep(opening)
        if args.hold_only:
            await asyncio.sleep(max(0.0, deadline - time.monotonic()))
            print(f"RESULT held_tls={tls.open} held_tcp={tcp.open}")
            return
        # The poller in a process of its own, so that the holders' work does not delay it.
        poller = await asyncio.create_subprocess_exec(
            sys.executable, __file__, args.host, str(args.port), args.ca, str(args.pid), "--tls", "0", "--tcp", "0",
            "--seconds", str(max(1.0, deadline - time.monotonic() - 1)), "--poll-interval", str(args.poll_interval),
            "--identity", args.identity, stdout=asyncio.subprocess.PIPE)
        # Read once before the loop: on a loaded machine the poller may have ended before its first turn.
        rss, hwm = server_memory(args.pid)
        peak = rss
        held_tls, held_tcp = tls.open, tcp.open
        while poller.returncode is None:
            try:
                await asyncio.wait_for(poller.wait(), timeout=1)
            except asyncio.TimeoutError:
                pass
            rss, hwm = server_memory(args.pid)
            peak = max(peak, rss)
            held_tls, held_tcp = max(held_tls, tls.open), max(held_tcp, tcp.open)
        out = (await poller.stdout.read()).decode()
        reopened = tls.reopened + tcp.reopened
        for task in tasks:
            task.cancel()
        await asyncio.gather(*tasks, return_exceptions=True)
        line = next((l for l in out.splitlines() if l.startswith("RESULT")), "")
        fields = dict(kv.split("=", 1) for kv in line.split()[1:])
        print(f"RESULT held_tls={held_tls} held_tcp={held_tcp} reopened={reopened} polls={fields.get('polls')} "
              f"failed={fields.get('failed')} p50_ms={fields.get('p50_ms')} p99_ms={fields.get('p99_ms')} "
              f"max_ms={fields.get('max_ms')} rss_mb={rss:.0f} peak_rss_mb={max(peak, hwm):.0f}")
        print("\n".join(l for l in out.splitlines() if not l.startswith("RESULT")))
        return
    latencies.sort()

    def pct(p):
        return latencies[min(len(latencies) - 1, int(p * len(latencies)))] if latencies else float("nan")

    print(f"RESULT held_tls={held_tls} held_tcp={held_tcp} reopened={reopened} "
          f"polls={len(latencies) + len(failures)} failed={len(failures)} p50_ms={pct(0.5):.1f} "
          f"p99_ms={pct(0.99):.1f} max_ms={latencies[-1] if latencies else float('nan'):.1f} "
          f"rss_mb={rss:.0f} peak_rss_mb={max(peak, hwm):.0f}")
    if failures:
        print("failures (first 5):", failures[:5])


if __name__ == "__main__":
    asyncio.run(main())
