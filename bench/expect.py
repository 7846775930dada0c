#!/usr/bin/env python3
"""Counts the lines that vesk is expected to report for a search, under its
own reading rules: carriage returns are dropped, Control-Z ends a file, and a
line longer than 1,024 characters ends the file. Used to explain where the
count differs from grep's, which reads every line.

usage: expect.py ROOT MODE PATTERN   (MODE: exact, icase or regex)
"""
import os
import re
import sys


def main():
    root, mode, pattern = sys.argv[1], sys.argv[2], sys.argv[3].encode()
    if mode == "exact":
        test = lambda line: pattern in line
    elif mode == "icase":
        upper = pattern.upper()
        test = lambda line: upper in line.upper()
    else:
        rx = re.compile(pattern)
        test = lambda line: rx.search(line) is not None
    total = 0
    cut_files = 0
    for dirpath, _, names in os.walk(root):
        for name in names:
            path = os.path.join(dirpath, name)
            if not os.path.isfile(path):
                continue
            with open(path, "rb") as f:
                data = f.read()
            data = data.replace(b"\r", b"")
            z = data.find(b"\x1a")
            if z >= 0:
                data = data[:z]
            lines = data.split(b"\n")
            if lines and lines[-1] == b"":
                lines.pop()
            for line in lines:
                if len(line) > 1024:
                    cut_files += 1
                    break
                if test(line):
                    total += 1
    print(total, cut_files)


if __name__ == "__main__":
    main()
