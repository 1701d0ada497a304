#!/usr/bin/python3
"""Contour crossing points by contourpy's 'serial' algorithm.

Usage: contour_oracle.py NI NJ NLEVELS FILE
FILE holds little-endian float32 arrays, one after the other: x (NI*NJ),
y (NI*NJ), values (NI*NJ), all with i fastest, then the levels. Prints one
line "level-index x y" per point of every line of every level.
"""
import sys

import contourpy
import numpy as np


def main():
    ni, nj, nlevels = (int(a) for a in sys.argv[1:4])
    data = np.fromfile(sys.argv[4], dtype="<f4").astype(np.float64)
    n = ni * nj
    x = data[0:n].reshape(nj, ni)
    y = data[n:2 * n].reshape(nj, ni)
    z = data[2 * n:3 * n].reshape(nj, ni)
    levels = data[3 * n:3 * n + nlevels]
    gen = contourpy.contour_generator(x, y, z, name="serial",
                                      line_type=contourpy.LineType.Separate)
    out = []
    for k, level in enumerate(levels):
        for line in gen.lines(level):
            for px, py in line:
                out.append("%d %.9g %.9g" % (k, px, py))
    sys.stdout.write("\n".join(out) + ("\n" if out else ""))


if __name__ == "__main__":
    main()
