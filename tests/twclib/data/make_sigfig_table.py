#!/usr/bin/python3
"""Writes sigfig_table.csv: the expected significant-figure texts.

Python's own % formatting (correctly rounded, like glibc's printf) prints each
value by the rule of the significant-figure formatter:
  exponent form "%.*E" with n-1 decimals when |v| >= 10**n, when v is not 0 and
  |v| < 0.001, or when v is not finite;
  else fixed form "%.*f" with n-1 decimals for 0, and otherwise
  n - t + u decimals, t = int(log10|v|) + 1, u = 1 when |v| < 0.1.
The sign flag adds printf's space flag. Run from this directory:
  /usr/bin/python3 make_sigfig_table.py > sigfig_table.csv
"""
import math

VALUES = [
    0.0, 5.0, 0.05, 0.5, 1234.0, 123456.0, 0.0005, -3.14159265358979, 99999.5, 0.1,
    0.001, 0.000999, 1e-300, 1e300, 2.5e-3, 77777777.7, -0.0123456789, 1.0 / 3.0,
    200000.0 / 3.0, 0.099999, 9.5, 0.95, 999999999999.0, 123456789012.5, -987654.321,
    1.5e-7, 6.02214076e23, 42.0, -1.0, 0.25, 0.125, 5e11, 0.0625, -0.5, 31.25, 7.0e-3,
    float("inf"), float("-inf"), float("nan"),
]


def expected(n, sign, v):
    flag = " " if sign else ""
    a = abs(v)
    if not math.isfinite(v) or a >= 10 ** n or (v != 0 and a < 0.001):
        return ("%" + flag + ".*E") % (n - 1, v)
    if v == 0:
        d = n - 1
    else:
        t = int(math.log10(a)) + 1
        u = 1 if a < 0.1 else 0
        d = max(n - t + u, 0)
    return ("%" + flag + ".*f") % (d, v)


print("figures,sign,value,text")
for n in range(1, 13):
    for sign in (0, 1):
        for v in VALUES:
            print("%d,%d,%r,%s" % (n, sign, v, expected(n, sign, v)))
