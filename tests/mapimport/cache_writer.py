#!/usr/bin/python3
"""An independent writer of the binary map cache, with Python's struct module.

usage: cache_writer.py OUT KIND CARTESIAN NORTH SOUTH EAST WEST SEGMENTS.txt

SEGMENTS.txt holds segments as "S n m", then n lines "x y", then m lines
"major minor". Everything is big-endian; the header is 108 bytes with zeros
at 88-107.
"""
import struct
import sys


def read_segments(path):
    words = open(path).read().split()
    segs, i = [], 0
    while i < len(words) and words[i] == "S":
        n, m = int(words[i + 1]), int(words[i + 2])
        i += 3
        pts = [float(w) for w in words[i:i + 2 * n]]
        i += 2 * n
        attrs = [int(w) for w in words[i:i + 2 * m]]
        i += 2 * m
        segs.append((pts, attrs))
    return segs


def main():
    out, kind, cart = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    north, south, east, west = (float(v) for v in sys.argv[4:8])
    segs = read_segments(sys.argv[8])
    desc = bytearray(40)
    if cart:
        desc[0] |= 0x80
    data = bytearray(b"{NEWMAP}" + bytes(desc))
    data += struct.pack(">i4di", kind, north, south, east, west, len(segs))
    data += bytes(108 - len(data))
    coord = ">ff" if kind == 1 else ">dd"
    for pts, attrs in segs:
        n, m = len(pts) // 2, len(attrs) // 2
        data += struct.pack(">ii", n, m)
        for k in range(n):
            data += struct.pack(coord, pts[2 * k], pts[2 * k + 1])
        for k in range(m):
            data += struct.pack(">ii", attrs[2 * k], attrs[2 * k + 1])
    open(out, "wb").write(bytes(data))


main()
