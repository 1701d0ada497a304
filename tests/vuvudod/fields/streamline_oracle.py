#!/usr/bin/python3
"""The flow direction at query points by scipy's RegularGridInterpolator
(linear, that is bilinear on a rectilinear grid).

Usage: streamline_oracle.py NU NV NQ FILE
FILE holds little-endian float32 arrays one after the other: the NU grid
coordinates along u, the NV along v, the component a (NU*NV, u fastest), the
component b, then NQ query points (u, v). Prints "a b" per query point.
"""
import sys

import numpy as np
from scipy.interpolate import RegularGridInterpolator


def main():
    nu, nv, nq = (int(a) for a in sys.argv[1:4])
    data = np.fromfile(sys.argv[4], dtype="<f4").astype(np.float64)
    us = data[0:nu]
    vs = data[nu:nu + nv]
    o = nu + nv
    a = data[o:o + nu * nv].reshape(nv, nu)
    b = data[o + nu * nv:o + 2 * nu * nv].reshape(nv, nu)
    q = data[o + 2 * nu * nv:o + 2 * nu * nv + 2 * nq].reshape(nq, 2)
    pts = q[:, ::-1]  # (v, u) order for arrays indexed [v][u]
    fa = RegularGridInterpolator((vs, us), a, method="linear")(pts)
    fb = RegularGridInterpolator((vs, us), b, method="linear")(pts)
    sys.stdout.write("".join("%.12g %.12g\n" % (x, y) for x, y in zip(fa, fb)))


if __name__ == "__main__":
    main()
