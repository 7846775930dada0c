#!/usr/bin/env python3
"""Times two commands in turn: ROUNDS rounds of A then B, or B then A in every
second round, so that a slow spell of the machine weighs on both alike. Prints
one line a round: the processor time (user and system, of the command alone,
as wait4 reports it) and the wall time of A, then of B, in microseconds. A
command's standard output goes to the file named before it (so that every line
is searched and reported), its standard error to the null device.

usage: rounds.py ROUNDS OUT-A -- A... -- OUT-B -- B...
"""
import os
import subprocess
import sys
import time


def run(out, argv):
    with open(out, "wb") as sink:
        start = time.perf_counter()
        child = subprocess.Popen(argv, stdout=sink, stderr=subprocess.DEVNULL)
        _, _, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
    child.returncode = 0  # reaped by wait4
    return round((usage.ru_utime + usage.ru_stime) * 1e6), round(wall * 1e6)


def main():
    args = sys.argv[1:]
    try:
        rounds = int(args[0])
        out_a, sep1 = args[1], args[2]
        rest = args[3:]
        split = rest.index("--")
        a = rest[:split]
        out_b, sep2 = rest[split + 1], rest[split + 2]
        b = rest[split + 3:]
    except (IndexError, ValueError):
        sys.exit(__doc__.strip().splitlines()[-1])
    if sep1 != "--" or sep2 != "--" or not a or not b or rounds < 1:
        sys.exit(__doc__.strip().splitlines()[-1])
    for i in range(rounds):
        if i % 2 == 0:
            ta, tb = run(out_a, a), run(out_b, b)
        else:
            tb, ta = run(out_b, b), run(out_a, a)
        print(ta[0], ta[1], tb[0], tb[1], flush=True)


if __name__ == "__main__":
    main()
