#!/usr/bin/env python3
"""Measures fixora-check's CPU use per receiver against simulated receivers.

usage: check_cpu.py [--cycles N] FIXORA_CHECK FIXORA_SIM [RECEIVERS [SECONDS [RATE [BAUD]]]]

Starts RECEIVERS (default 8) fixora-sim receivers on pseudo-terminals, each
at RATE epochs per second (default 10) and BAUD (default 115200), standing
still with a fix at once, and runs fixora-check on all of them for a static
session of SECONDS (default 30), without start cycles, output to a file.
With --cycles N it runs N hot start cycles instead (the simulators fix
1-4 s after each reset), which read every byte as it comes.
It prints fixora-check's CPU time (user and system, from wait4), its wall
time, the share of one core per receiver and the context switches per
second. The simulators are stopped at the end. Build with
-DCMAKE_BUILD_TYPE=Release for figures.
"""
import os
import signal
import subprocess
import sys
import tempfile
import time


def start_receivers(sim, count, rate, baud, ports_dir, cycles):
    sims, devices = [], []
    for n in range(1, count + 1):
        proc = subprocess.Popen(
            [sim, "--ports-dir", ports_dir, "--com", str(n), "--rate", str(rate),
             "--baud", str(baud), "--acquire", "1" if cycles else "0",
             "--static", "46.5197,6.6323,372", "--seed", str(n)],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        sims.append(proc)
        ready = proc.stdout.readline().split()  # "COMn /dev/pts/N"
        if len(ready) != 2:
            raise RuntimeError("fixora-sim did not start: %r" % ready)
        devices.append(ready[1])
    return sims, devices


def main():
    args = sys.argv[1:]
    cycles = 0
    if len(args) > 1 and args[0] == "--cycles":
        cycles, args = int(args[1]), args[2:]
    if len(args) < 2 or len(args) > 6:
        sys.exit(__doc__.strip().splitlines()[2])
    check, sim = args[0], args[1]
    count = int(args[2]) if len(args) > 2 else 8
    seconds = float(args[3]) if len(args) > 3 else 30
    rate = int(args[4]) if len(args) > 4 else 10
    baud = int(args[5]) if len(args) > 5 else 115200
    with tempfile.TemporaryDirectory() as ports_dir:
        sims, devices = start_receivers(sim, count, rate, baud, ports_dir, cycles > 0)
        try:
            time.sleep(1)  # the first epochs are out
            with open(os.path.join(ports_dir, "check.out"), "w") as out:
                start = time.perf_counter()
                plan = (["--ttff", "hot:%d" % cycles, "--timeout", "20"] if cycles
                        else ["--ttff", "cold:0", "--duration", str(seconds)])
                proc = subprocess.Popen([check, "--baud", str(baud)] + plan + devices,
                                        stdout=out, stderr=subprocess.STDOUT)
                _, status, usage = os.wait4(proc.pid, 0)
                wall = time.perf_counter() - start
            with open(os.path.join(ports_dir, "check.out")) as out:
                text = out.read()
        finally:
            for p in sims:
                p.send_signal(signal.SIGTERM)
            for p in sims:
                p.wait()
    if os.waitstatus_to_exitcode(status) != 0:
        print(text)
        sys.exit("fixora-check failed (exit status %d)" % os.waitstatus_to_exitcode(status))
    cpu = usage.ru_utime + usage.ru_stime
    what = "%d hot start cycles" % cycles if cycles else "%.0f s standing still" % seconds
    print("receivers      %d at %d Hz, %d bit/s, %s" % (count, rate, baud, what))
    print("wall           %.2f s" % wall)
    print("CPU            %.3f s (user %.3f, system %.3f)" % (cpu, usage.ru_utime, usage.ru_stime))
    print("per receiver   %.3f %% of a core" % (cpu / wall / count * 100))
    print("switches       %.0f per second (%d voluntary, %d involuntary)"
          % ((usage.ru_nvcsw + usage.ru_nivcsw) / wall, usage.ru_nvcsw, usage.ru_nivcsw))


if __name__ == "__main__":
    main()
