#!/usr/bin/env python3
"""Measures fixora-replay on a capture: throughput and peak memory.

usage: replay_throughput.py [--each] [--peer PROGRAM] FIXORA_REPLAY CAPTURE [RUNS]

Runs the program RUNS times (default 3), output to /dev/null, and prints
the best throughput by wall clock and by CPU time (the second is the
steadier figure on a busy machine). It also runs it once on the first
megabyte of the capture, so the two peak resident sizes show whether
memory depends on the input size. Build with -DCMAKE_BUILD_TYPE=Release
for figures.

--each       runs fixora-replay --each (one JSON object per line) and
             prints the output's size per input byte.
--peer P     also runs P with the capture on its standard input (e.g.
             gpsdecode, which decodes NMEA into JSON reports), alternating
             with fixora-replay, and prints both best CPU times and their
             ratio.

The peak memory is the program's own: the high-water mark of its resident
set (VmHWM) read while it is held at its exit. The child's ru_maxrss would
also count the forking Python, whose pages the child holds until it
executes the program (about 10 MB even for /bin/true).
"""
import ctypes
import os
import signal
import subprocess
import sys
import tempfile
import time

PTRACE_TRACEME, PTRACE_CONT, PTRACE_SETOPTIONS = 0, 7, 0x4200
PTRACE_O_TRACEEXIT, PTRACE_EVENT_EXIT = 0x40, 6

libc = ctypes.CDLL(None, use_errno=True)
libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
libc.ptrace.restype = ctypes.c_long


def peak_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return None


def run(binary, capture, options):
    """Wall seconds, CPU seconds and the program's peak resident KiB."""
    pid = os.fork()
    if pid == 0:
        fd = os.open(os.devnull, os.O_WRONLY)
        os.dup2(fd, 1)
        libc.ptrace(PTRACE_TRACEME, 0, None, None)  # stops at the exec
        os.execv(binary, [binary] + options + [capture])
    start = time.perf_counter()
    peak = None
    _, status = os.waitpid(pid, 0)
    if os.WIFSTOPPED(status):
        libc.ptrace(PTRACE_SETOPTIONS, pid, None, ctypes.c_void_p(PTRACE_O_TRACEEXIT))
        libc.ptrace(PTRACE_CONT, pid, None, None)
        _, status = os.waitpid(pid, 0)
        if os.WIFSTOPPED(status) and status >> 8 == signal.SIGTRAP | PTRACE_EVENT_EXIT << 8:
            peak = peak_kib(pid)  # its memory is still there at the exit stop
            libc.ptrace(PTRACE_CONT, pid, None, None)
    _, status, usage = os.wait4(pid, 0)
    seconds = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("fixora-replay failed on %s" % capture)
    if peak is None:
        sys.exit("cannot trace fixora-replay to read its peak memory")
    return seconds, usage.ru_utime + usage.ru_stime, peak


def run_peer(command, capture):
    """Wall and CPU seconds of a peer program reading the capture on stdin."""
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        os.dup2(os.open(capture, os.O_RDONLY), 0)
        os.dup2(os.open(os.devnull, os.O_WRONLY), 1)
        try:
            os.execvp(command, [command])
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s failed on %s" % (command, capture))
    return time.perf_counter() - start, usage.ru_utime + usage.ru_stime


def output_size(binary, options, capture):
    """Bytes fixora-replay writes for the capture."""
    total = 0
    with subprocess.Popen([binary] + options + [capture], stdout=subprocess.PIPE) as proc:
        for block in iter(lambda: proc.stdout.read(1 << 20), b""):
            total += len(block)
    return total


def main():
    args = sys.argv[1:]
    options, peer = [], None
    while args and args[0].startswith("--"):
        if args[0] == "--each":
            options.append("--each")
            args = args[1:]
        elif args[0] == "--peer" and len(args) > 1:
            peer, args = args[1], args[2:]
        else:
            sys.exit(__doc__.strip().splitlines()[2])
    if len(args) not in (2, 3):
        sys.exit(__doc__.strip().splitlines()[2])
    binary, capture = args[0], args[1]
    runs = int(args[2]) if len(args) == 3 else 3
    size = os.path.getsize(capture)
    results, peers = [], []
    for _ in range(runs):  # alternating, so both see the same load
        results.append(run(binary, capture, options))
        if peer:
            peers.append(run_peer(peer, capture))
    best = min(r[0] for r in results)
    cpu = min(r[1] for r in results)
    rss = max(r[2] for r in results)
    with tempfile.NamedTemporaryFile(suffix=".nmea") as small:
        with open(capture, "rb") as f:
            small.write(f.read(1_000_000))
        small.flush()
        _, _, small_rss = run(binary, small.name, options)
    print("capture        %.1f MB%s" % (size / 1e6, " (--each)" if options else ""))
    print("best of %d      %.3f s" % (runs, best))
    print("throughput     %.0f MB/s wall, %.0f MB/s per CPU second (%.3f s CPU)"
          % (size / 1e6 / best, size / 1e6 / cpu, cpu))
    print("peak memory    %d KiB (1 MB input: %d KiB)" % (rss, small_rss))
    if options:
        print("output         %.1f bytes per input byte" % (output_size(binary, options, capture) / size))
    if peer:
        peer_wall = min(p[0] for p in peers)
        peer_cpu = min(p[1] for p in peers)
        print("%-14s %.3f s wall, %.3f s CPU: fixora-replay takes %.2f times its CPU time"
              % (os.path.basename(peer), peer_wall, peer_cpu, cpu / peer_cpu))


if __name__ == "__main__":
    main()
