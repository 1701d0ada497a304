#!/usr/bin/python3
"""An independent model of the configuration language (scanner by longest
match, statements, error recovery), compared with the parser over generated
files.

    config_model.py CONFIGTRACE [--files N] [--seed S]

Writes N generated files to a temporary folder, runs CONFIGTRACE over them
and compares its trace of every file with the model's. Exit code 0 when all
traces are equal.
"""
import argparse
import random
import re
import struct
import subprocess
import sys
import tempfile
from fractions import Fraction
import os

KEYWORDS = [
    (b"aspeed", "ASPEED"), (b"tzone", "TZONE"), (b"local_tzone", "LOCAL_TZONE"), (b"coords", "COORDS"),
    (b"cartesian", "CARTESIAN"), (b"cartesiancoords", "CARTESIAN"), (b"spherical", "SPHERICAL"),
    (b"sphericalcoords", "SPHERICAL"), (b"xmax", "XMAX"), (b"xmin", "XMIN"), (b"ymax", "YMAX"),
    (b"ymin", "YMIN"), (b"zmax", "ZMAX"), (b"zmin", "ZMIN"), (b"toppartclip", "TOPPARTCLIP"),
    (b"btmpartclip", "BTMPARTCLIP"), (b"map", "MAP"), (b"parts", "PARTS"), (b"qaver", "QAVER"),
    (b"lpdm", "LPDM"), (b"mefile", "MEFILE"), (b"mem_max", "MEM_MAX"), (b"initzstretch", "INITZSTRETCH"),
    (b"msync", "MSYNC"), (b"on", "ON"), (b"off", "OFF"), (b"animation", "ANIMATION"), (b"forward", "FORWARD"),
    (b"backward", "BACKWARD"), (b"stop", "STOP"), (b"stopped", "STOP"), (b"bounds", "BOUNDS"),
    (b"datafile", "DATAFILE"), (b"significant_digits", "SIGNIFICANT_DIGITS"),
    (b"special_mode", "SPECIAL_MODE"), (b"dravik", "DRAVIK"),
]

# Scanner rules in priority order: (pattern, kind); kind None is skipped.
RULES = [(re.compile(rb"#[^\n]*"), None)]
RULES += [(re.compile(re.escape(text)), kind) for text, kind in KEYWORDS]
RULES += [
    (re.compile(rb"[-=\[\]]"), "CHAR"),
    (re.compile(rb"\r\n|\n|[,;]"), "END"),
    (re.compile(rb"[0-9]+\.[0-9]+"), "REAL"),
    (re.compile(rb"[0-9]+"), "INTEGER"),
    (re.compile(rb"[A-Za-z0-9_./:\\][A-Za-z0-9_./:\\-]*"), "WORD"),
    (re.compile(rb'"[^\n]*"'), "STRING"),
    (re.compile(rb"'[^\n]*'"), "STRING"),
    (re.compile(rb"[ \t]"), None),
    (re.compile(rb"."), "OTHER"),
]


def tokens(data):
    """(kind, text, value, line); text is what an error message shows."""
    pos = 0
    line = 1
    while pos < len(data):
        best = None
        for pattern, kind in RULES:
            m = pattern.match(data, pos)
            if m and (best is None or len(m.group(0)) > len(best[1])):
                best = (kind, m.group(0))
        kind, text = best
        pos += len(text)
        if kind is None:
            continue
        value = text
        if kind == "CHAR":
            kind = text.decode()
        if kind == "STRING":
            value = text[1:-1]
        shown = b"\n" if text == b"\r\n" else text
        yield (kind, shown[:255], value[:255], line, len(value) > 255)
        if kind == "END" and text.endswith(b"\n"):
            line += 1
    yield ("EOF", b"", b"", line, False)


def cstr(b):
    return b.split(b"\0")[0]


def f32(text):
    """Decimal text to the nearest float32 (ties to even), as a float."""
    v = Fraction(text.decode())
    if v == 0:
        return 0.0
    sign = -1 if v < 0 else 1
    a = abs(v)
    e = a.numerator.bit_length() - a.denominator.bit_length()
    if Fraction(2) ** e > a:
        e -= 1
    e = max(e, -126)
    scale = Fraction(2) ** (e - 23)
    q = a / scale
    n = q.numerator // q.denominator
    r = q - n
    if r > Fraction(1, 2) or (r == Fraction(1, 2) and n % 2 == 1):
        n += 1
    result = n * scale
    if result > Fraction(struct.unpack("<f", b"\xff\xff\x7f\x7f")[0]):
        return sign * float("inf")
    return sign * float(result)


class SyntaxErr(Exception):
    def __init__(self, tok):
        self.tok = tok


NUMBER_KW = {"ASPEED": None, "XMAX": "Xmax", "XMIN": "Xmin", "YMAX": "Ymax", "YMIN": "Ymin", "ZMAX": "Zmax",
             "ZMIN": "Zmin", "TOPPARTCLIP": "toppartclip", "BTMPARTCLIP": "btmpartclip", "INITZSTRETCH": None}
FILE_KW = {"MAP", "PARTS", "QAVER", "MEFILE", "LPDM", "DATAFILE"}
START = set(NUMBER_KW) | FILE_KW | {"ANIMATION", "MSYNC", "BOUNDS", "TZONE", "COORDS", "MEM_MAX",
                                    "SIGNIFICANT_DIGITS", "WORD"}


def fmt_f(v):
    return "%f" % v


def model(data):
    out = []
    stream = tokens(data)

    def say(s):
        out.append(s)

    def syntax(tok):
        near = cstr(tok[1]).decode("latin-1")
        near = "end of line" if near == "\n" else "'%s'" % near
        say("msg riri3Z: Configuration file f.config, Line %d: Syntax Error near %s\n" % (tok[3], near))
        say("err Line %d: Syntax Error near %s" % (tok[3], near))

    def need(kinds):
        t = next(stream)
        if t[0] not in kinds:
            raise SyntaxErr(t)
        return t

    def number():
        t = need({"INTEGER", "REAL", "-"})
        if t[0] == "-":
            t = need({"INTEGER", "REAL"})
            return -f32(t[2])
        return f32(t[2])

    def integer():
        t = need({"INTEGER", "-"})
        neg = t[0] == "-"
        if neg:
            t = need({"INTEGER"})
        v = int(t[2].decode())
        if neg:
            v = -v
        if not -2**31 <= v <= 2**31 - 1:
            raise SyntaxErr(t)  # reported at the number, no lookahead read
        return v, t

    def anyval():
        t = next(stream)
        if t[0] in ("WORD", "STRING", "ON", "OFF"):
            return
        if t[0] in ("INTEGER", "REAL"):
            return
        if t[0] == "-":
            need({"INTEGER", "REAL"})
            return
        raise SyntaxErr(t)

    def statement(t):
        k = t[0]
        if k == "WORD":
            word = cstr(t[2]).decode("latin-1")
            n = need({"=", "["})
            if n[0] == "[":
                anyval()
                need({"]"})
                need({"="})
            anyval()
            say("msg riri3Z: Configuration file f.config, Line %d: Undefined Identifier '%s'\n" % (t[3], word))
            say("err Line %d: Undefined Identifier '%s'" % (t[3], word))
            return
        need({"="})
        if k == "ANIMATION":
            v = need({"FORWARD", "BACKWARD", "STOP", "ON", "OFF"})[0]
            d = {"FORWARD": 1, "BACKWARD": -1, "STOP": 0, "ON": 1, "OFF": 0}[v]
            say("dir %d" % d)
            say({"FORWARD": "msg Forward animation turned on\n", "BACKWARD": "msg Backward animation turned on\n",
                 "STOP": "msg Animation turned off\n", "ON": "msg Animation turned On\n",
                 "OFF": "msg Animation turned Off\n"}[v])
        elif k in ("MSYNC", "BOUNDS"):
            v = 1 if need({"ON", "OFF"})[0] == "ON" else 0
            if k == "MSYNC":
                say("msync %d" % v)
                say("msg Model Sync. set to %s\n" % ("On" if v else "Off"))
            else:
                say("bounds %d" % v)
                say("msg Show Data Bounds set %s\n" % ("On" if v else "Off"))
        elif k in NUMBER_KW:
            v = number()
            if k == "ASPEED":
                say("speed %s" % g9(v))
                say("msg Animation Speed = %s\n" % fmt_f(v))
            elif k == "INITZSTRETCH":
                say("stretch %s" % g9(v))
                say("msg Initial ZStretch = %s\n" % fmt_f(v))
            else:
                say("msg %s = %s\n" % (NUMBER_KW[k], fmt_f(v)))
        elif k == "TZONE":
            v = need({"LOCAL_TZONE", "STRING"})
            if v[0] == "LOCAL_TZONE":
                say("tz 1 -")
            else:
                say("tz 0 " + cstr(v[2]).decode("latin-1"))
        elif k == "COORDS":
            v = need({"CARTESIAN", "SPHERICAL"})[0]
            say("msg Cartesian Coordinate System\n" if v == "CARTESIAN" else "msg Spherical Coordinate System\n")
        elif k == "MEM_MAX":
            v, t2 = integer()
            b = v * 1048576
            if not -2**31 <= b <= 2**31 - 1:
                raise SyntaxErr(t2)
            say("msg MemoryMax = %d\n" % b)
        elif k == "SIGNIFICANT_DIGITS":
            v, _ = integer()
            say("digits %d" % v)
            say("msg Number of Significant digits = %d\n" % v)
        elif k in FILE_KW:
            v = need({"WORD", "STRING"})
            name = cstr(v[2]).decode("latin-1")
            if v[4]:  # longer than a token holds: refused, not loaded cut
                text = "File name too long (more than 255 characters): '%s'" % (
                    name[:60] + "..." if len(name) > 60 else name)
                say("msg riri3Z: Configuration file f.config, Line %d: %s\n" % (v[3], text))
                say("err Line %d: %s" % (v[3], text))
            else:
                say("load /d|" + name)

    while True:
        t = next(stream)
        err = None
        if t[0] == "END":
            continue
        if t[0] == "EOF":
            return out, True
        if t[0] not in START:
            err = t
        else:
            try:
                statement(t)
                t = next(stream)
                if t[0] == "END":
                    continue
                if t[0] == "EOF":
                    return out, True
                err = t
            except SyntaxErr as e:
                err = e.tok
        syntax(err)
        # Recovery: discard through the next END (the token in error may be
        # it); end of input while discarding fails the parse.
        t = err
        while t[0] != "END":
            if t[0] == "EOF":
                return out, False
            t = next(stream)


def g9(v):
    s = "%.9g" % v
    return s


# ---- generator ----

VOCAB = [k.decode() for k, _ in KEYWORDS] + ["=", "=", "=", "-", "[", "]", "+", "(", "\r", "\0", "\xe9", "'", '"',
                                             "#x", "1e5", "a-b", "foo", "Aspeed", "12:30:00", "/maps/c.dxf",
                                             "D:\\d\\r.dat", ".5", "5.", "007", "10.5", "3", "0.0", "99999999999",
                                             "2048", "2047", "'s t'", '"q"', "'a\"b'", "x" * 300, "9" * 60]
VALUES = ["1", "2.5", "-3", "- 4", "007", "0.25", "on", "off", "forward", "backward", "stop", "stopped", "'EST5'",
          "local_tzone", "cartesian", "sphericalcoords", "name", "'a b'", '"c # d"', "2048", "-2048", "1e3", "+1",
          "99999999999", "-2147483648", "2147483647", "2147483648", "12345.678", "0.0001"]
STMT_KW = ["aspeed", "tzone", "coords", "xmax", "xmin", "ymax", "ymin", "zmax", "zmin", "toppartclip",
           "btmpartclip", "map", "parts", "qaver", "lpdm", "mefile", "datafile", "mem_max", "initzstretch",
           "msync", "animation", "bounds", "significant_digits", "foo", "bar[1]", "colour[on]"]
SEPS = ["\n", "\n", "\n", "\r\n", ",", ";", " ; ", "\n\n", " # c 'q'\n"]


def gen_line(rnd):
    r = rnd.random()
    if r < 0.6:
        sp = lambda: rnd.choice(["", " ", " ", "\t", "  "])
        return rnd.choice(STMT_KW) + sp() + "=" + sp() + rnd.choice(VALUES)
    if r < 0.9:
        n = rnd.randint(1, 6)
        return "".join(rnd.choice(VOCAB) + rnd.choice(["", " ", " "]) for _ in range(n))
    return rnd.choice(["", "# comment", "  ", "\t# only"])


def gen_file(rnd):
    lines = [gen_line(rnd) for _ in range(rnd.randint(0, 8))]
    text = ""
    for ln in lines:
        text += ln + rnd.choice(SEPS)
    if lines and rnd.random() < 0.3:
        text = text.rstrip("\n\r,; ")
    return text.encode("latin-1")


def escape(b):
    out = []
    for c in b:
        if c == 0x5C:
            out.append("\\\\")
        elif c < 32 or c >= 127:
            out.append("\\x%02x" % c)
        else:
            out.append(chr(c))
    return "".join(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("configtrace")
    ap.add_argument("--files", type=int, default=10000)
    ap.add_argument("--seed", type=int, default=20261212)
    a = ap.parse_args()
    rnd = random.Random(a.seed)
    with tempfile.TemporaryDirectory(prefix="riri3z_cfgmodel_") as d:
        paths = []
        expected = {}
        for i in range(a.files):
            data = gen_file(rnd)
            p = os.path.join(d, "f%05d.config" % i)
            with open(p, "wb") as f:
                f.write(data)
            paths.append(p)
            trace, ok = model(data)
            expected[p] = [escape(s.encode("latin-1")) for s in trace] + ["ok" if ok else "failed"]
        got = {}
        for start in range(0, len(paths), 2000):
            chunk = paths[start:start + 2000]
            out = subprocess.run([a.configtrace] + chunk, check=True, capture_output=True).stdout
            cur = None
            for line in out.decode("latin-1").split("\n"):
                if line.startswith("== "):
                    cur = line[3:]
                    got[cur] = []
                elif cur is not None and line != "":
                    got[cur].append(line)
        bad = 0
        for p in paths:
            if got.get(p) != expected[p]:
                bad += 1
                if bad <= 3:
                    with open(p, "rb") as f:
                        print("file:", repr(f.read()))
                    print(" model:", expected[p])
                    print(" parser:", got.get(p))
        failed = sum(1 for p in paths if expected[p][-1] == "failed")
        errors = sum(1 for p in paths for s in expected[p] if s.startswith("err "))
        print("%d files, %d failed parses, %d errors, %d traces differ" % (len(paths), failed, errors, bad))
        return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
