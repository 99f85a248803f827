#!/usr/bin/env python3
"""Measures fixora-replay on a capture: throughput and peak memory.

usage: replay_throughput.py FIXORA_REPLAY CAPTURE [RUNS]

Runs the program RUNS times (default 3) without --each, output to
/dev/null, and prints the best throughput by wall clock and by CPU time
(the second is the steadier figure on a busy machine). It also runs it once
on the first megabyte of the capture, so the two peak resident sizes show
whether memory depends on the input size. Build with
-DCMAKE_BUILD_TYPE=Release for figures.
"""
import os
import resource
import subprocess
import sys
import tempfile
import time


def run(binary, capture):
    """Wall seconds, CPU seconds and peak resident KiB of one run."""
    pid = os.fork()
    if pid == 0:
        fd = os.open(os.devnull, os.O_WRONLY)
        os.dup2(fd, 1)
        os.execv(binary, [binary, capture])
    start = time.perf_counter()
    _, status, usage = os.wait4(pid, 0)
    seconds = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("fixora-replay failed on %s" % capture)
    return seconds, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__.strip().splitlines()[2])
    binary, capture = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) == 4 else 3
    size = os.path.getsize(capture)
    results = [run(binary, capture) for _ in range(runs)]
    best = min(r[0] for r in results)
    cpu = min(r[1] for r in results)
    rss = max(r[2] for r in results)
    with tempfile.NamedTemporaryFile(suffix=".nmea") as small:
        with open(capture, "rb") as f:
            small.write(f.read(1_000_000))
        small.flush()
        _, _, small_rss = run(binary, small.name)
    print("capture        %.1f MB" % (size / 1e6))
    print("best of %d      %.3f s" % (runs, best))
    print("throughput     %.0f MB/s wall, %.0f MB/s per CPU second (%.3f s CPU)"
          % (size / 1e6 / best, size / 1e6 / cpu, cpu))
    print("peak memory    %d KiB (1 MB input: %d KiB)" % (rss, small_rss))


if __name__ == "__main__":
    main()
