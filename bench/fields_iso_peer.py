#!/usr/bin/python3
"""VTK's timings for the isosurface-pass benchmark, on the volume
fields_iso_bench writes (little-endian float32, i fastest, n^3 nodes over
[-1, 1]^3), with one SMP thread:

  fields_iso_peer.py TOOL PATH N LEVEL WARM

TOOL is vtkMarchingCubes_normals, vtkFlyingEdges3D_1thread (normals off) or
vtkFlyingEdges3D_1thread_normals. After an Update() on an 8^3 volume (so
that VTK's own start-up is not timed), the first Update() on the volume is
the fresh one, then the median of WARM more, each with a new filter.

Prints "peer fresh TOOL WALL_MS CPU_MS MINOR_FAULTS TRIANGLES" and
"peer warm TOOL ..." lines.
"""
import os
import resource
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import numpy as np  # noqa: E402
import vtk  # noqa: E402
from fields_peer import image_of, vtk_filter  # noqa: E402

TOOLS = {
    "vtkMarchingCubes_normals": (vtk.vtkMarchingCubes, True),
    "vtkFlyingEdges3D_1thread": (vtk.vtkFlyingEdges3D, False),
    "vtkFlyingEdges3D_1thread_normals": (vtk.vtkFlyingEdges3D, True),
}


def measure(run):
    faults = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
    c0, t0 = time.process_time(), time.perf_counter()
    triangles = run()
    wall, cpu = (time.perf_counter() - t0) * 1000.0, (time.process_time() - c0) * 1000.0
    return wall, cpu, resource.getrusage(resource.RUSAGE_SELF).ru_minflt - faults, triangles


def report(mode, tool, timing):
    wall, cpu, faults, triangles = timing
    print(f"peer {mode} {tool} {wall:.3f} {cpu:.3f} {faults} {triangles}", flush=True)


def main():
    tool, path, n, level, warm = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5])
    cls, normals = TOOLS[tool]
    vtk.vtkSMPTools.Initialize(1)
    small = np.linspace(-1.0, 1.0, 8 ** 3, dtype=np.float32) ** 2
    vtk_filter(cls, image_of(small, (8, 8, 8), -1.0, 2.0 / 7), level, normals)()
    image = image_of(np.fromfile(path, dtype="<f4"), (n, n, n), -1.0, 2.0 / (n - 1))
    run = vtk_filter(cls, image, level, normals)
    report("fresh", tool, measure(run))
    if warm > 0:
        timings = [measure(run) for _ in range(warm)]
        report("warm", tool, tuple(statistics.median(t[f] for t in timings) for f in range(3)) + (timings[-1][3],))


if __name__ == "__main__":
    main()
