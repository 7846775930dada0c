#!/usr/bin/env python3
"""Generates the corpora of the benchmarks: ordinary text lines (words of
two to nine small letters, some capitalised, commas and full stops, lines
of up to 120 characters, an empty line now and then), the same on every
run. No word is longer than nine letters, so a string of ten letters
occurs nowhere.

usage: corpus.py big FILE BYTES      one file of about BYTES bytes
       corpus.py flat DIR COUNT      COUNT small files f0000000.txt... in DIR
"""
import os
import random
import sys

rng = random.Random(1989)
LETTERS = "etaoinshrdlcumwfgypbvkjxqz"
WEIGHTS = [12, 9, 8, 8, 7, 7, 6, 6, 6, 4, 4, 3, 3, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1]


def vocabulary(n):
    words = set()
    while len(words) < n:
        words.add("".join(rng.choices(LETTERS, WEIGHTS, k=rng.randint(2, 9))))
    return sorted(words)


def pool(n):
    """n distinct-looking lines, each ending in a line feed."""
    words = vocabulary(3000)
    lines = []
    for _ in range(n):
        if rng.random() < 0.05:
            lines.append("\n")
            continue
        picked = rng.choices(words, k=rng.randint(2, 20))
        picked[0] = picked[0].capitalize()
        line = " ".join(w + "," if rng.random() < 0.08 else w for w in picked)
        lines.append(line[:119].rstrip(" ,") + ".\n")
    return lines


def big(path, size):
    lines = pool(200_000)
    written = 0
    with open(path, "w", encoding="ascii", newline="\n") as f:
        while written < size:
            chunk = "".join(rng.choices(lines, k=100_000))
            f.write(chunk)
            written += len(chunk)


def flat(directory, count):
    lines = pool(50_000)
    os.makedirs(directory, exist_ok=True)
    for i in range(count):
        text = "".join(rng.choices(lines, k=rng.randint(2, 20)))
        with open(os.path.join(directory, "f%07d.txt" % i), "w", encoding="ascii", newline="\n") as f:
            f.write(text)


def main():
    kind, target, amount = sys.argv[1], sys.argv[2], int(sys.argv[3])
    {"big": big, "flat": flat}[kind](target, amount)


if __name__ == "__main__":
    main()
