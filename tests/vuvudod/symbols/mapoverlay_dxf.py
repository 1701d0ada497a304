#!/usr/bin/python3
"""Writes a DXF map of straight lines with python3-ezdxf's R12 writer.

usage: mapoverlay_dxf.py FILE N

Line k runs from (0.01 k, 0) to (0.01 k + 0.005, 0.01), colour 3 for even k
and 2 for odd k. The group codes are then right-justified in three columns,
the classic layout of DXF files (the writer leaves them unpadded).
"""
import sys

from ezdxf.addons import r12writer

path, n = sys.argv[1], int(sys.argv[2])
with r12writer(path) as dxf:
    for k in range(n):
        dxf.add_line((k * 0.01, 0.0), (k * 0.01 + 0.005, 0.01), color=3 if k % 2 == 0 else 2)
with open(path) as f:
    lines = f.read().split("\n")
if lines and lines[-1] == "":
    lines.pop()
for i in range(0, len(lines), 2):
    lines[i] = "%3d" % int(lines[i])
with open(path, "w") as f:
    f.write("\n".join(lines) + "\n")
