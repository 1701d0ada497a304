#!/usr/bin/python3
"""Peers of the contour and streamline benchmarks, timed on the files
fields_lines_bench writes (little-endian float32, i fastest).

  contour NAME=VALUES:NI:NJ:LEVELS  contourpy 'serial' lines of every level
  stream NAME=A:B:N:REPS            vtkStreamTracer, RK2, 0.45-cell steps,
                                    seeds at every third cell centre, both
                                    directions, at most 2000 steps a line

Prints "peer TOOL/NAME MEDIAN_MS COUNT" per case (COUNT: crossing points,
or traced points), the median of REPS runs (5 for contours).
"""
import statistics
import sys
import time

import numpy as np


def contour(name, spec):
    path, ni, nj, levels = spec.split(":")
    ni, nj = int(ni), int(nj)
    import contourpy
    z = np.fromfile(path, dtype="<f4").astype(np.float64).reshape(nj, ni)
    lv = np.fromfile(levels, dtype="<f4").astype(np.float64)
    times = []
    points = 0
    for _ in range(5):
        t0 = time.perf_counter()
        gen = contourpy.contour_generator(z=z, name="serial",
                                          line_type=contourpy.LineType.SeparateCode)
        points = 0
        for level in lv:
            pts, _codes = gen.lines(level)
            points += sum(len(p) for p in pts)
        times.append((time.perf_counter() - t0) * 1000)
    print("peer contourpy_serial/%s %.3f %d" % (name, statistics.median(times), points), flush=True)


def stream(name, spec):
    pa, pb, n, reps = spec.split(":")
    n, reps = int(n), int(reps)
    import vtk
    from vtk.util import numpy_support
    a = np.fromfile(pa, dtype="<f4")
    b = np.fromfile(pb, dtype="<f4")
    image = vtk.vtkImageData()
    image.SetDimensions(n, n, 1)
    image.SetSpacing(1, 1, 1)
    vec = np.zeros((n * n, 3), dtype=np.float32)
    vec[:, 0] = a
    vec[:, 1] = b
    arr = numpy_support.numpy_to_vtk(vec, deep=1)
    arr.SetName("v")
    image.GetPointData().SetVectors(arr)
    seeds = vtk.vtkPoints()
    for j in range(0, n - 1, 3):
        for i in range(0, n - 1, 3):
            seeds.InsertNextPoint(i + 0.5, j + 0.5, 0)
    poly = vtk.vtkPolyData()
    poly.SetPoints(seeds)
    times = []
    points = 0
    for _ in range(reps):
        tracer = vtk.vtkStreamTracer()
        tracer.SetInputData(image)
        tracer.SetSourceData(poly)
        tracer.SetIntegratorTypeToRungeKutta2()
        tracer.SetIntegrationStepUnit(vtk.vtkStreamTracer.CELL_LENGTH_UNIT)
        tracer.SetInitialIntegrationStep(0.45)
        tracer.SetMaximumNumberOfSteps(2000)
        tracer.SetMaximumPropagation(1e9)
        tracer.SetIntegrationDirectionToBoth()
        t0 = time.perf_counter()
        tracer.Update()
        times.append((time.perf_counter() - t0) * 1000)
        points = tracer.GetOutput().GetNumberOfPoints()
    print("peer vtkStreamTracer/%s %.3f %d" % (name, statistics.median(times), points), flush=True)


def main():
    for kind, arg in zip(sys.argv[1::2], sys.argv[2::2]):
        name, spec = arg.split("=", 1)
        {"contour": contour, "stream": stream}[kind](name, spec)


if __name__ == "__main__":
    main()
