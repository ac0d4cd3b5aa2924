"""Hostile clients against benchly-server while a board polls, with the server's memory and
reads measured around each attack.

  hostile.py HOST PORT CA_FILE SERVER_PID [--heads N] [--fields N] [--stream-mib N] [--poll-seconds S]

1. Heads: N connections (from 127.0.0.2) each send a request head of FIELDS empty fields
   ("a:") announcing a 64 KiB body, then stall, holding the connection until the server ends
   it or the phase ends. The server's resident memory is read before and at its highest
   during the phase.
2. Stream: one connection (from 127.0.0.3) sends POST /api/sync with Transfer-Encoding
   chunked and then a chunk-size line that never ends ("1;" and STREAM_MIB MiB of "a"), for as
   long as the server takes it. The bytes the server read meanwhile come from its
   /proc/PID/io (rchar), its memory as above.
Meanwhile a poller (hold_and_poll.py in a process of its own, from 127.0.0.4) makes one POST
/api/sync every 100 ms on a fresh connection, as a board does, and times it from the connect to
the whole answer, for POLL_SECONDS (25, enough for both attacks).
Prints:
  RESULT heads=... head_rss_growth_kib=... head_rss_growth_kib_per_conn=... heads_refused=...
         stream_sent_mib=... stream_server_read_mib=... stream_rss_growth_mb=... stream_closed=...
         polls=... failed=... p50_ms=... p99_ms=... max_ms=...
"""
import argparse
import asyncio
import os
import resource
import ssl
import sys
import time

from hold_and_poll import server_memory


def rss_kib(pid):
    return round(server_memory(pid)[0] * 1024)


def read_bytes(pid):
    with open(f"/proc/{pid}/io") as io:
        for line in io:
            if line.startswith("rchar:"):
                return int(line.split()[1])
    return 0


class Sampler:
    """Reads the server's RSS every 50 ms and keeps the highest."""

    def __init__(self, pid):
        self.pid, self.peak, self.running = pid, rss_kib(pid), True

    async def run(self):
        while self.running:
            self.peak = max(self.peak, rss_kib(self.pid))
            await asyncio.sleep(0.05)


async def stalling_head(host, port, context, fields, hold_until, refused):
    head = (b"POST /api/sync HTTP/1.1\r\nHost: localhost\r\nContent-Length: 65536\r\n" + b"a:\r\n" * fields)
    try:
        reader, writer = await asyncio.open_connection(
            host, port, ssl=context, server_hostname="localhost", local_addr=("127.0.0.2", 0))
    except (OSError, ssl.SSLError):
        return
    try:
        writer.write(head)
        await writer.drain()
        answer = await asyncio.wait_for(reader.read(64), timeout=max(0.1, hold_until - time.monotonic()))
        if answer.startswith(b"HTTP/1.1 4"):
            refused.append(1)
        await asyncio.sleep(max(0.0, hold_until - time.monotonic()))
    except (OSError, asyncio.TimeoutError, ssl.SSLError):
        pass
    finally:
        writer.close()


async def endless_size_line(host, port, context, mib):
    reader, writer = await asyncio.open_connection(
        host, port, ssl=context, server_hostname="localhost", local_addr=("127.0.0.3", 0))
    writer.write(b"POST /api/sync HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n1;")
    piece = b"a" * (64 * 1024)
    sent = 0
    closed = False
    try:
        while sent < mib * 1024 * 1024:
            writer.write(piece)
            await asyncio.wait_for(writer.drain(), timeout=10)
            sent += len(piece)
            if reader.at_eof():
                closed = True
                break
    except (OSError, asyncio.TimeoutError, ssl.SSLError):
        closed = True
    writer.close()
    return sent, closed


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("host")
    parser.add_argument("port", type=int)
    parser.add_argument("ca")
    parser.add_argument("pid", type=int)
    parser.add_argument("--heads", type=int, default=300)
    parser.add_argument("--fields", type=int, default=15000)
    parser.add_argument("--stream-mib", type=int, default=256)
    parser.add_argument("--poll-seconds", type=float, default=25)
    parser.add_argument("--identity", default="bench-hostile-poller-0123456789abcdef")
    args = parser.parse_args()
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    context = ssl.create_default_context(cafile=args.ca)

    # The poller in a process of its own, so that the attackers' work does not delay it; it
    # runs through both attacks (about 20 s).
    poller = await asyncio.create_subprocess_exec(
        sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "hold_and_poll.py"), args.host,
        str(args.port), args.ca, str(args.pid), "--tls", "0", "--tcp", "0", "--seconds", str(args.poll_seconds),
        "--identity", args.identity, stdout=asyncio.subprocess.PIPE)
    await asyncio.sleep(3)

    # 1. Stalling heads.
    before = rss_kib(args.pid)
    sampler = Sampler(args.pid)
    sampling = asyncio.create_task(sampler.run())
    hold_until = time.monotonic() + max(8.0, args.heads / 100.0 + 5)
    refused = []
    heads = [asyncio.create_task(stalling_head(args.host, args.port, context, args.fields, hold_until, refused))
             for _ in range(args.heads)]
    await asyncio.gather(*heads)
    sampler.running = False
    await sampling
    head_growth = max(0, sampler.peak - before)

    # 2. A chunk-size line that never ends.
    await asyncio.sleep(1)
    before = rss_kib(args.pid)
    read_before = read_bytes(args.pid)
    sampler = Sampler(args.pid)
    sampling = asyncio.create_task(sampler.run())
    sent, closed = await endless_size_line(args.host, args.port, context, args.stream_mib)
    await asyncio.sleep(3)
    sampler.running = False
    await sampling
    stream_read = read_bytes(args.pid) - read_before
    stream_growth = max(0, sampler.peak - before)

    out = (await poller.stdout.read()).decode()
    await poller.wait()
    line = next((l for l in out.splitlines() if l.startswith("RESULT")), "")
    polled = dict(kv.split("=", 1) for kv in line.split()[1:])

    print(f"RESULT heads={args.heads} head_rss_growth_kib={head_growth} "
          f"head_rss_growth_kib_per_conn={head_growth / max(args.heads, 1):.1f} heads_refused={len(refused)} "
          f"stream_sent_mib={sent / 1048576:.1f} stream_server_read_mib={stream_read / 1048576:.2f} "
          f"stream_rss_growth_mb={stream_growth / 1024:.1f} stream_closed={int(closed)} "
          f"polls={polled.get('polls')} failed={polled.get('failed')} p50_ms={polled.get('p50_ms')} "
          f"p99_ms={polled.get('p99_ms')} max_ms={polled.get('max_ms')}")
    print("\n".join(l for l in out.splitlines() if not l.startswith("RESULT")))


if __name__ == "__main__":
    asyncio.run(main())
