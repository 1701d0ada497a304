#!/usr/bin/python3
"""Writes, with python3-ezdxf, an R12 drawing of POLYLINE entities whose
headers carry mesh counts (71, 72), smoothing densities (73, 74) and
smoothing types (75) after their flags (70), odd and even values both, on
open and closed outlines.

ezdxf marks the drawings it writes with extended data (groups 1000 and up)
on the model space block; R12 readers that know no extended data refuse
them, so those groups are left out of the file.

usage: dxf_meshes.py FILE
"""
import io
import sys

import ezdxf

CLOSED, CURVE_FIT, SPLINE_FIT, MESH = 1, 2, 4, 16


def main():
    doc = ezdxf.new("R12")
    msp = doc.modelspace()
    square = [(0, 0), (4, 0), (4, 3), (0, 3)]
    outlines = [
        (CLOSED, {"m_count": 2}),
        (CLOSED | CURVE_FIT, {"smooth_type": 6}),
        (SPLINE_FIT, {"smooth_type": 5}),
        (0, {"m_count": 3, "n_count": 1}),
        (CLOSED | SPLINE_FIT, {"m_smooth_density": 3, "n_smooth_density": 4, "smooth_type": 8}),
    ]
    for i, (flags, attribs) in enumerate(outlines):
        points = [(x + 10 * i, y) for x, y in square]
        line = msp.add_polyline2d(points, dxfattribs=attribs)
        line.dxf.flags = flags
    meshes = [
        (MESH, (3, 3), {}),
        (MESH | CLOSED, (3, 2), {}),
        (MESH | CLOSED | SPLINE_FIT, (2, 3), {"m_smooth_density": 5, "n_smooth_density": 2, "smooth_type": 8}),
    ]
    for i, (flags, size, attribs) in enumerate(meshes):
        mesh = msp.add_polymesh(size=size, dxfattribs=attribs)
        mesh.dxf.flags = flags
        for m in range(size[0]):
            for n in range(size[1]):
                mesh.set_mesh_vertex((m, n), (m + 10 * i, n + 20, 0))
    stream = io.StringIO()
    doc.write(stream)
    lines = stream.getvalue().split("\n")
    kept = []
    for i in range(0, len(lines) - 1, 2):
        if int(lines[i]) < 1000:
            kept += lines[i : i + 2]
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(kept) + "\n")


main()
