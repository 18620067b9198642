#!/usr/bin/env python3
"""What serving the live report costs: backtrail-scan --serve against --follow alone, in the same run.

  bench/live_report.py --scan build/src/cli/backtrail-scan [--seconds 60] [--rate 10000] [--pages 4]

Each run follows a log that a writer grows by RATE lines a second for SECONDS
(--interval 0.5, with --details, which a report needs, and the rows written as
TSV to a file each round in both runs): first with --follow alone, then with
--serve and PAGES connections reading the page's events, as open pages do;
then, for comparison, --follow --format report (the report file written anew
each round). Printed: the CPU time of backtrail-scan in
each run and the difference as a share of one core (target: at most 10%),
its resident memory at each quarter of the run (target: flat), and how long a
marked line took from being appended to reaching a page (target: within 1 s
after the round that reads it, so at most the interval + 1 s). Everything
stays on 127.0.0.1.
"""
import argparse
import os
import random
import re
import socket
import subprocess
import tempfile
import threading
import time


def clock_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def resident_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


# 1,000 sites of 10 pages each, sending visitors to 5 pages: the log the
# benchmark starts from holds nearly every pair already, so that what the run
# keeps stays the same size and memory that grows would be the program's.
def log_line(rng, when, referrer=None):
    if referrer is None:
        referrer = "http://site%d.example/page%d" % (rng.randrange(1000), rng.randrange(10))
    return '10.0.%d.%d - - [%s] "GET /p%d HTTP/1.1" 200 100 "%s" "Mozilla/5.0 (X11; Linux x86_64) Firefox/120.0"\n' \
        % (rng.randrange(256), rng.randrange(256), when, rng.randrange(5), referrer)


class Reader(threading.Thread):
    """One open page: reads the events as they come and notes when a marked referrer shows."""

    def __init__(self, port):
        super().__init__(daemon=True)
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.sendall(b"GET /events HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % port)
        self.seen = {}
        self.bytes = 0

    def run(self):
        tail = b""
        while True:
            try:
                data = self.sock.recv(1 << 20)
            except OSError:
                return
            if not data:
                return
            self.bytes += len(data)
            now = time.monotonic()
            for mark in re.findall(rb"marker(\d+)\.example", tail + data):
                self.seen.setdefault(int(mark), now)
            tail = data[-64:]


def run(args, serve, output_format="tsv"):
    rng = random.Random(1)
    folder = tempfile.mkdtemp()
    log = os.path.join(folder, "access.log")
    when = time.strftime("%d/%b/%Y:%H:%M:%S +0000", time.gmtime())
    with open(log, "w") as f:
        f.write("".join(log_line(rng, when) for _ in range(100000)))
    command = [args.scan, "--interval", "0.5", "--quiet", "--details", "--format", output_format, "--output",
               os.path.join(folder, "out"), "--domain", "example.org", log]
    command[1:1] = ["--serve", "127.0.0.1:0"] if serve else ["--follow"]
    process = subprocess.Popen(command, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL)
    readers = []
    if serve:
        port = int(re.search(rb"127\.0\.0\.1:(\d+)/", process.stderr.readline()).group(1))
        readers = [Reader(port) for _ in range(args.pages)]
        for r in readers:
            r.start()
    time.sleep(3)  # the first scan
    start_ticks = clock_ticks(process.pid)
    start = time.monotonic()
    memory = []
    marks = {}
    with open(log, "a") as f:
        second = 0
        while time.monotonic() - start < args.seconds:
            when = time.strftime("%d/%b/%Y:%H:%M:%S +0000", time.gmtime())
            for tenth in range(10):
                lines = [log_line(rng, when) for _ in range(args.rate // 10)]
                if tenth == 0:
                    lines[-1] = log_line(rng, when, "http://marker%d.example/" % second)
                f.write("".join(lines))
                f.flush()
                if tenth == 0:
                    marks[second] = time.monotonic()
                time.sleep(max(0.0, start + second + (tenth + 1) / 10 - time.monotonic()))
            if second % max(1, args.seconds // 4) == 0:
                memory.append(resident_mb(process.pid))
            second += 1
    time.sleep(1.5)  # the last rounds
    ticks = clock_ticks(process.pid) - start_ticks
    elapsed = time.monotonic() - start
    memory.append(resident_mb(process.pid))
    process.terminate()
    process.wait()
    delays = []
    for r in readers:
        delays += [r.seen[m] - marks[m] for m in marks if m in r.seen]
    missed = sum(1 for r in readers for m in marks if m not in r.seen)
    return ticks / os.sysconf("SC_CLK_TCK"), elapsed, memory, delays, missed, sum(r.bytes for r in readers)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scan", required=True)
    parser.add_argument("--seconds", type=int, default=60)
    parser.add_argument("--rate", type=int, default=10000)
    parser.add_argument("--pages", type=int, default=4)
    args = parser.parse_args()
    follow_cpu, follow_time, follow_memory, _, _, _ = run(args, False)
    serve_cpu, serve_time, serve_memory, delays, missed, sent = run(args, True)
    print("lines appended: %d a second for %d s, --interval 0.5" % (args.rate, args.seconds))
    print("--follow alone:           CPU %.1f s in %.1f s = %.1f%% of a core; memory (MB) %s"
          % (follow_cpu, follow_time, 100 * follow_cpu / follow_time, " ".join("%.0f" % m for m in follow_memory)))
    print("--serve, %d pages reading: CPU %.1f s in %.1f s = %.1f%% of a core; memory (MB) %s"
          % (args.pages, serve_cpu, serve_time, 100 * serve_cpu / serve_time,
             " ".join("%.0f" % m for m in serve_memory)))
    print("server's cost: %.1f%% of a core (target <= 10%%); %.1f MB sent to the pages"
          % (100 * (serve_cpu / serve_time - follow_cpu / follow_time), sent / 1e6))
    report_cpu, report_time, report_memory, _, _, _ = run(args, False, "report")
    print("--follow --format report:  CPU %.1f s in %.1f s = %.1f%% of a core; memory (MB) %s"
          % (report_cpu, report_time, 100 * report_cpu / report_time, " ".join("%.0f" % m for m in report_memory)))
    if delays:
        delays.sort()
        print("a marked line appended -> on a page: median %.2f s, worst %.2f s (target <= 1.5 s); %d not seen"
              % (delays[len(delays) // 2], delays[-1], missed))


if __name__ == "__main__":
    main()
