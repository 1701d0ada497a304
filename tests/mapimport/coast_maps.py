#!/usr/bin/python3
"""Map files made from GMT coastline points, for the map reader's tests.

usage: coast_maps.py FORM COAST.txt OUT

COAST.txt is the output of "gmt coast -W -M" (segments introduced by ">",
then "lon lat" lines). FORM is one of:
  dxf      R12 DXF with one POLYLINE per segment, written by ezdxf; the
           application data ezdxf adds (group codes above 999) is stripped
  dlg0     DLG, reference system 0: UTM zone 17 by pyproj's forward projection
  dlg3     DLG, reference system 3: Albers (29.5/45.5, origin 23 N, 6 E)
  dlg8     DLG, reference system 8: degrees
  french   French " * --" map: the French maps' Lambert cone, kilometres
  frenchc  French " $$$$C" (cartesian) map holding the degrees as they are
Besides OUT, OUT.expect holds the segments as the reader should give them
("S n 0" then n lines "lon lat" in radians, or x y for DXF).
"""
import math
import sys


def read_coast(path):
    segs, cur = [], None
    for line in open(path):
        if line.startswith(">"):
            cur = []
            segs.append(cur)
        elif line.strip() and cur is not None:
            lon, lat = (float(v) for v in line.split()[:2])
            cur.append((lon, lat))
    return [s for s in segs if len(s) >= 2]


def record(fields, start=""):
    r = list(start.ljust(80))
    for first, last, value in fields:
        v = str(value)[: last - first + 1]
        r[last - len(v):last] = v
    return "".join(r) + "\n"


def dlg(segs, code, project, fmt="%.6f %.6f"):
    out = [record([], "COASTLINE"), record([], "FROM GMT"), record([], "")]
    out.append(record([(7, 12, code), (13, 18, 17), (55, 60, 0), (61, 66, 1)]))
    out += [record([], "RECORD %d" % i) for i in range(5, 10)]
    out.append(record([(1, 18, "0.1D+01"), (19, 36, "0.0"), (37, 54, "0.0"), (55, 72, "0.0")]))
    out.append(record([(31, 36, 0), (47, 52, 0), (63, 68, len(segs))], "CATEGORY"))
    for s in segs:
        out.append(record([(43, 48, len(s)), (49, 54, 0)], "L     1"))
        xy = [project(lon, lat) for lon, lat in s]
        for k in range(0, len(xy), 3):
            out.append(" ".join(fmt % p for p in xy[k:k + 3]).ljust(80) + "\n")
    return "".join(out)


def french(segs, project, first=" * -- COTES\n"):
    out = [first] + [" EN-TETE %d\n" % i for i in range(11)]
    out += [" * BLOC\n", "  FIL\n", "%5d\n" % len(segs)]
    for s in segs:
        out += ["  ELEMENT NUMERO\n", "  AUTRE    frontier\n", "%5d\n" % len(s)]
        xy = [project(lon, lat) for lon, lat in s]
        for k in range(0, len(xy), 3):
            out.append(" ".join("%.9f %.9f" % p for p in xy[k:k + 3]).ljust(80) + "\n")
    return "".join(out)


def main():
    form, coast, out = sys.argv[1], sys.argv[2], sys.argv[3]
    segs = read_coast(coast)
    rad = math.pi / 180
    if form == "dxf":
        import ezdxf
        doc = ezdxf.new("R12")
        msp = doc.modelspace()
        for s in segs:
            msp.add_polyline2d(s)
        doc.saveas(out)
        lines = open(out).read().split("\n")
        kept = []
        for i in range(0, len(lines) - 1, 2):
            if int(lines[i]) <= 999:
                kept += [lines[i], lines[i + 1]]
        open(out, "w").write("\n".join(kept) + "\n")
        scale = 1.0
    else:
        from pyproj import Proj
        if form == "dlg0":
            p = Proj("+proj=tmerc +lat_0=0 +lon_0=-81 +k_0=0.9996 +x_0=500000 +y_0=0 +a=6378137 +b=6356752.3")
            text = dlg(segs, 0, lambda lon, lat: p(lon, lat))
        elif form == "dlg3":
            p = Proj("+proj=aea +lat_1=29.5 +lat_2=45.5 +lat_0=23 +lon_0=6 +x_0=0 +y_0=0 +a=6378137 "
                     "+es=0.006694384442")
            text = dlg(segs, 3, lambda lon, lat: p(lon, lat))
        elif form == "frenchc":
            text = french(segs, lambda lon, lat: (lon, lat), " $$$$C COTES\n EN-TETE\n")
        elif form == "dlg8":
            text = dlg(segs, 8, lambda lon, lat: (lon, lat), "%.12f %.12f")
        else:
            deg = 0.0174532925199433
            p = Proj("+proj=lcc +lat_0=%.15f +lat_1=50 +lat_2=60 +lon_0=%.15f +x_0=600000 +y_0=2200000 "
                     "+a=6378137 +rf=298.257" % (0.7289686 / deg + 5.0343, 0.040792 / deg - 0.007))
            text = french(segs, lambda lon, lat: tuple(v / 1000 for v in p(lon, lat)))
        open(out, "w").write(text)
        scale = rad
    with open(out + ".expect", "w") as f:
        for s in segs:
            f.write("S %d 0\n" % len(s))
            f.writelines("%r %r\n" % (lon * scale, lat * scale) for lon, lat in s)



main()
