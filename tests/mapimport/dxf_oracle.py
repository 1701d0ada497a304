#!/usr/bin/python3
"""Reads a DXF file with python3-ezdxf and prints its map segments.

usage: dxf_oracle.py [--spherical] FILE...

Output, for each file a line "FILE <path>", then: "REFUSE <why>" for a file outside the map reader's R12 subset (a
"999" comment first, or group codes 370, 65 or 39 ahead of the ENTITIES
section, which R12 does not have); otherwise one block per entity of the
ENTITIES section: "S n m", n lines "x y", m lines "major minor".

Geometry comes from ezdxf's reading (LINE: start and end; POINT: the point
and the point times 1.005; POLYLINE: its vertices, the first again when
closed; CIRCLE/ARC: 40 points per half turn from the start angle to the end
angle). The attribute pair is the last layer (8) or colour (62) group before
the entity's first coordinate, taken from the raw tags in file order: a
colour c gives (|c - 4|, 0), a layer its table colour (|c|, |c|), an unknown
layer (0, 0).
"""
import math
import sys

import ezdxf
from ezdxf.lldxf.tagger import ascii_tags_loader


def refuse_reason(path):
    text = open(path, newline="", errors="replace").read().replace("\r", "")
    lines = text.split("\n")
    if lines and lines[0].startswith("999"):
        return "comment"
    for i in range(0, len(lines) - 1, 2):
        code, value = lines[i].strip(), lines[i + 1].strip()
        if code == "2" and value == "ENTITIES":
            return None
        if code in ("370", "65", "39"):
            return "group " + code
    return None


def entity_attributes(path):
    """Attribute pair per ENTITIES entity, in file order, from raw tags."""
    with open(path, errors="replace") as f:
        tags = list(ascii_tags_loader(f))
    in_entities, pairs, cur, seen_xy, kind, vertex = False, [], None, False, None, False
    layers = {}
    doc = ezdxf.readfile(path)
    for layer in doc.layers:
        layers[layer.dxf.name] = abs(layer.dxf.color)
    kinds = ("LINE", "POINT", "POLYLINE", "CIRCLE", "ARC")
    for tag in tags:
        code, value = tag.code, tag.value
        if code == 2 and value == "ENTITIES":
            in_entities = True
            continue
        if not in_entities:
            continue
        if code == 0:
            if value in kinds:
                cur = [0, 0]
                pairs.append(cur)
                seen_xy, kind, vertex = False, value, False
            elif value == "VERTEX":
                vertex = True
            elif value == "ENDSEC":
                break
            continue
        if cur is None or seen_xy:
            continue
        if code == 10:
            # A POLYLINE's own (dummy) point does not count, its first
            # vertex's does.
            if kind != "POLYLINE" or vertex:
                seen_xy = True
        elif code == 8:
            c = layers.get(value)
            cur[0], cur[1] = (c, c) if c is not None else (0, 0)
        elif code == 62:
            cur[0], cur[1] = abs(int(value) - 4), 0
    return pairs


def arc_points(cx, cy, r, a0, a1):
    if a0 == a1:
        return [(cx, cy)]
    s = a1 - a0 if a1 > a0 else 2 * math.pi - (a0 - a1)
    n = max(2, abs(math.trunc(s * 40 / math.pi)))
    return [(cx + r * math.cos(a0 + k * s / (n - 1)), cy + r * math.sin(a0 + k * s / (n - 1))) for k in range(n)]


def main():
    deg = math.pi / 180 if "--spherical" in sys.argv else 1.0
    for path in sys.argv[1:]:
        if path != "--spherical":
            print("FILE", path)
            print_segments(path, deg)


def print_segments(path, deg):
    why = refuse_reason(path)
    if why:
        print("REFUSE", why)
        return
    doc = ezdxf.readfile(path)
    attrs = entity_attributes(path)
    out, i = [], 0
    for e in doc.modelspace():
        t = e.dxftype()
        if t not in ("LINE", "POINT", "POLYLINE", "CIRCLE", "ARC"):
            continue
        a = attrs[i]
        i += 1
        if t == "LINE":
            pts = [(e.dxf.start.x, e.dxf.start.y), (e.dxf.end.x, e.dxf.end.y)]
        elif t == "POINT":
            p = e.dxf.location
            pts = [(p.x, p.y), (p.x * 1.005, p.y * 1.005)]
        elif t == "POLYLINE":
            pts = [(v.dxf.location.x, v.dxf.location.y) for v in e.vertices]
            if e.is_closed and pts:
                pts.append(pts[0])
        elif t == "CIRCLE":
            pts = arc_points(e.dxf.center.x, e.dxf.center.y, e.dxf.radius, 0.0, 6.2831854820251465)
        else:
            pts = arc_points(e.dxf.center.x, e.dxf.center.y, e.dxf.radius, math.radians(e.dxf.start_angle),
                             math.radians(e.dxf.end_angle))
        if not pts:
            continue
        out.append("S %d 1" % len(pts))
        out.extend("%r %r" % (x * deg, y * deg) for x, y in pts)
        out.append("%d %d" % (a[0], a[1]))
    print("\n".join(out))


main()
