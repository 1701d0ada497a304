#!/usr/bin/python3
"""Golden BACK_SCALE payload (664 bytes), written from the record's layout
alone with the struct module: name[256] NUL-padded, float32 12.0, float32
120.0, then 50 rows of {float32 value, int32 set}, little-endian.

Usage: scale_golden.py NAME [ROW=VALUE ...]; prints the payload in hex.
"""
import struct
import sys

name = sys.argv[1].encode()
rows = [(0.0, 0)] * 50
for arg in sys.argv[2:]:
    row, value = arg.split("=")
    rows[int(row)] = (float(value), 1)
out = struct.pack("<256sff", name, 12.0, 120.0)
out += b"".join(struct.pack("<fi", v, s) for v, s in rows)
assert len(out) == 664
print(out.hex())
