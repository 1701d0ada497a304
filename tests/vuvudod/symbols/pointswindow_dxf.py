#!/usr/bin/python3
"""Writes a DXF map of lines across the sample data set's box (degrees of
longitude and latitude) with python3-ezdxf's R12 writer.

usage: pointswindow_dxf.py FILE

Line k runs from west to east at latitude 45.5 + 0.75 k on layer L1, L2 or
L3 (k modulo 3), whose colours are 1, 2 and 3. The writer makes no header
and no layer table: both are put in front of its entities (the header says
the coordinates are degrees). The group codes are then right-justified in
three columns, the classic layout of DXF files (the writer leaves them
unpadded).
"""
import sys

from ezdxf.addons import r12writer

path = sys.argv[1]
with r12writer(path) as dxf:
    for k in range(9):
        y = 45.5 + 0.75 * k
        dxf.add_line((5.5, y), (14.5, y + 0.2), layer="L%d" % (k % 3 + 1))
with open(path) as f:
    lines = f.read().split("\n")
if lines and lines[-1] == "":
    lines.pop()
head = ["0", "SECTION", "2", "HEADER", "9", "$SPHERICAL", "70", "0", "0", "ENDSEC"]
head += ["0", "SECTION", "2", "TABLES", "0", "TABLE", "2", "LAYER", "70", "3"]
for n in (1, 2, 3):
    head += ["0", "LAYER", "2", "L%d" % n, "70", "0", "62", str(n), "6", "CONTINUOUS"]
head += ["0", "ENDTAB", "0", "ENDSEC"]
lines = head + lines
for i in range(0, len(lines), 2):
    lines[i] = "%3d" % int(lines[i])
with open(path, "w") as f:
    f.write("\n".join(lines) + "\n")
