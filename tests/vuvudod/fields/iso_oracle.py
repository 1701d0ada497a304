#!/usr/bin/python3
"""Independent marching-cubes oracle: VTK's vtkMarchingCubes and
scikit-image's marching_cubes(method='lorensen') on the same float32
volume, compared with the unique vertex set of the program under test.

Usage: iso_oracle.py VOLUME NX NY NZ ORIGIN SPACING LEVEL OURS
  VOLUME  raw float32 little-endian values, x fastest (then y, then z)
  ORIGIN, SPACING  the uniform grid: node (i, j, k) at ORIGIN + SPACING * (i, j, k)
  OURS    raw float32 x y z triples: the unique vertices under test

Prints "<tool>_<key> <value>" lines for tool vtk and skimage: count (unique
vertices), ours_to_ref and ref_to_ours (largest nearest-neighbour distance
both ways, in cells) and area (of the tool's mesh).
"""
import sys

import numpy as np
from scipy.spatial import cKDTree


def area(verts, faces):
    a = verts[faces[:, 0]]
    b = verts[faces[:, 1]]
    c = verts[faces[:, 2]]
    return float(0.5 * np.linalg.norm(np.cross(b - a, c - a), axis=1).sum())


def compare(name, ours, verts, faces, spacing):
    ref = np.unique(verts, axis=0)
    d1, _ = cKDTree(ref).query(ours)
    d2, _ = cKDTree(ours).query(ref)
    print(f"{name}_count {len(ref)}")
    print(f"{name}_ours_to_ref {d1.max() / spacing:.9g}")
    print(f"{name}_ref_to_ours {d2.max() / spacing:.9g}")
    print(f"{name}_area {area(verts, faces):.9g}")


def run_vtk(vol, nx, ny, nz, origin, spacing, level):
    import vtk
    from vtk.util import numpy_support

    image = vtk.vtkImageData()
    image.SetDimensions(nx, ny, nz)
    image.SetOrigin(origin, origin, origin)
    image.SetSpacing(spacing, spacing, spacing)
    array = numpy_support.numpy_to_vtk(vol.ravel(order="C"), deep=True, array_type=vtk.VTK_FLOAT)
    image.GetPointData().SetScalars(array)
    mc = vtk.vtkMarchingCubes()
    mc.SetInputData(image)
    mc.SetValue(0, level)
    mc.ComputeNormalsOff()
    mc.Update()
    out = mc.GetOutput()
    verts = numpy_support.vtk_to_numpy(out.GetPoints().GetData()).astype(np.float64)
    polys = numpy_support.vtk_to_numpy(out.GetPolys().GetData()).reshape(-1, 4)[:, 1:]
    return verts, polys


def run_skimage(vol, nx, ny, nz, origin, spacing, level):
    from skimage import measure

    # Index order (i, j, k) so that the vertices come back as x, y, z.
    data = vol.reshape(nz, ny, nx).transpose(2, 1, 0)
    verts, faces, _, _ = measure.marching_cubes(
        data, level, spacing=(spacing, spacing, spacing), method="lorensen")
    return verts.astype(np.float64) + origin, faces


def main():
    path, nx, ny, nz, origin, spacing, level, ours_path = sys.argv[1:9]
    nx, ny, nz = int(nx), int(ny), int(nz)
    origin, spacing, level = float(origin), float(spacing), float(level)
    vol = np.fromfile(path, dtype="<f4")
    assert vol.size == nx * ny * nz
    ours = np.fromfile(ours_path, dtype="<f4").astype(np.float64).reshape(-1, 3)
    compare("vtk", ours, *run_vtk(vol, nx, ny, nz, origin, spacing, level), spacing)
    compare("skimage", ours, *run_skimage(vol, nx, ny, nz, origin, spacing, level), spacing)


main()
