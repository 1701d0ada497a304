#!/usr/bin/python3
"""Peer timings for the marching-cubes benchmark, on the volumes the
benchmark wrote: VTK's vtkMarchingCubes (one thread, normals on),
vtkFlyingEdges3D (normals off; one thread and all threads) and
scikit-image's marching_cubes ('lorensen' and 'lewiner').

Usage: fields_peer.py RUNS NAME=PATH:NX:NY:NZ:ORIGIN:SPACING:LEVEL ...
Prints "peer <tool>/<name> <median ms> <triangles>" per tool and volume, and
"peer_info <key> <value>" lines (VTK's SMP backend, thread counts).
"""
import os
import statistics
import sys
import time

import numpy as np
import vtk
from vtk.util import numpy_support


def image_of(vol, n, origin, spacing):
    image = vtk.vtkImageData()
    image.SetDimensions(*n)
    image.SetOrigin(origin, origin, origin)
    image.SetSpacing(spacing, spacing, spacing)
    image.GetPointData().SetScalars(numpy_support.numpy_to_vtk(vol, deep=True, array_type=vtk.VTK_FLOAT))
    return image


def timed(runs, fn):
    times, count = [], 0
    for _ in range(runs):
        t0 = time.perf_counter()
        count = fn()
        times.append((time.perf_counter() - t0) * 1000.0)
    return statistics.median(times), count


def vtk_filter(cls, image, level, normals):
    def run():
        f = cls()
        f.SetInputData(image)
        f.SetValue(0, level)
        f.SetComputeNormals(1 if normals else 0)
        if hasattr(f, "SetComputeGradients"):
            f.SetComputeGradients(0)
        f.SetComputeScalars(0)
        f.Update()
        return f.GetOutput().GetNumberOfPolys()
    return run


def skimage_run(vol, n, spacing, level, method):
    from skimage import measure
    data = vol.reshape(n[2], n[1], n[0])

    def run():
        _, faces, _, _ = measure.marching_cubes(data, level, spacing=(spacing,) * 3, method=method)
        return len(faces)
    return run


def main():
    runs = int(sys.argv[1])
    volumes = []
    for arg in sys.argv[2:]:
        name, spec = arg.split("=", 1)
        path, nx, ny, nz, origin, spacing, level = spec.split(":")
        n = (int(nx), int(ny), int(nz))
        vol = np.fromfile(path, dtype="<f4")
        volumes.append((name, vol, n, float(origin), float(spacing), float(level)))
    print(f"peer_info vtk_backend {vtk.vtkSMPTools.GetBackend()}")
    print(f"peer_info cpus {os.cpu_count()}")
    for threads, label in ((1, "1thread"), (os.cpu_count(), "allthreads")):
        vtk.vtkSMPTools.Initialize(threads)
        for name, vol, n, origin, spacing, level in volumes:
            image = image_of(vol, n, origin, spacing)
            if threads == 1:
                ms, tri = timed(runs, vtk_filter(vtk.vtkMarchingCubes, image, level, True))
                print(f"peer vtkMarchingCubes_normals/{name} {ms:.3f} {tri}")
            ms, tri = timed(runs, vtk_filter(vtk.vtkFlyingEdges3D, image, level, False))
            print(f"peer vtkFlyingEdges3D_{label}/{name} {ms:.3f} {tri}")
            sys.stdout.flush()
    for name, vol, n, origin, spacing, level in volumes:
        for method in ("lorensen", "lewiner"):
            ms, tri = timed(runs, skimage_run(vol, n, spacing, level, method))
            print(f"peer skimage_{method}/{name} {ms:.3f} {tri}")
            sys.stdout.flush()


if __name__ == "__main__":
    main()
