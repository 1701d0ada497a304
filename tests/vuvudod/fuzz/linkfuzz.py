#!/usr/bin/python3
"""Seeded fuzzer of vuvuDOD's link.

Runs vuvuDOD (best the sanitizer build) under the link test driver with the
sample data set loaded and its window open, and sends it batches of records
made from the link's catalogue: every type with hostile field values, records
cut short, longer than their type, empty, of unknown types, the sequences
that once brought it down, and used-up memory limits followed by creations,
removals, purging renders, unloads, loads and the quit. After each batch a snapshot request must be
answered; at the end MSG_QUIT must end it with code 2, and no sanitizer may
have reported anything. A failing session prints its seed; --seed replays it.

usage: linkfuzz.py BUILD_DIR [--seconds N] [--seed S] [--batches N]
"""
import argparse
import math
import os
import random
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))

INT32 = [0, 1, -1, 2, 3, 4, 7, -5, 100, 65535, 100000, 1 << 20, 1074428276, 2147483646, 2147483647,
         -2147483648, -1291098716]
INT16 = [0, 1, 2, 3, -1, 4, 100, 32767, -32768]
REALS = [0.0, 1.0, -1.0, 0.5, 8.0, 1e6, -1e30, 1e30, 1e-30, float("nan"), float("inf"), float("-inf"),
         3.4e38, -3.4e38]
QUIT = 48
SNAPSHOT_BEGIN, SNAPSHOT_END = 47, 46


def parse_catalogue(text):
    types = {}
    for line in text.splitlines():
        words = line.split()
        if len(words) < 4 or words[0] != "type":
            continue
        fields = []
        for w in words[4:]:
            kind, offset, width, name = w.split(":", 3)
            fields.append((kind, int(offset), int(width), name))
        types[int(words[1])] = (words[2], int(words[3]), fields)
    return types


class Maker:
    """Records of the catalogue's types, filled with hostile values."""

    def __init__(self, rng, types, texts):
        self.rng = rng
        self.types = types
        self.texts = texts

    def i32(self):
        r = self.rng
        return r.choice(INT32) if r.random() < 0.7 else r.randint(-2**31, 2**31 - 1)

    def real(self):
        r = self.rng
        return r.choice(REALS) if r.random() < 0.7 else r.uniform(-1e4, 1e4)

    def text(self, width):
        r = self.rng
        pick = r.random()
        if pick < 0.4:
            t = r.choice(self.texts).encode()
        elif pick < 0.7:
            # No NUL anywhere: the field is full to its last byte.
            return bytes(r.randint(1, 255) for _ in range(width))
        else:
            t = bytes(r.randint(32, 126) for _ in range(r.randint(0, width)))
        return t[:width].ljust(width, b"\0")

    def field(self, kind, width):
        r = self.rng
        if kind == "i16":
            return struct.pack("<h", r.choice(INT16) if r.random() < 0.8 else r.randint(-32768, 32767))
        if kind in ("i32", "present", "num32"):
            if kind == "num32" and r.random() < 0.5:
                return struct.pack("<f", self.real())
            return struct.pack("<i", self.i32())
        if kind == "f32":
            v = self.real()
            return struct.pack("<f", v if math.isnan(v) or math.isinf(v) or abs(v) < 3.4e38 else math.copysign(3.4e38, v))
        if kind == "f64":
            return struct.pack("<d", self.real())
        if kind == "char":
            return bytes([r.choice([ord("x"), ord("y"), ord("z"), 0, 255, r.randint(0, 255)])])
        if kind == "text":
            return self.text(width)
        if kind == "ints":
            return b"".join(struct.pack("<i", self.i32()) for _ in range(width // 4))
        pick = r.random()
        if pick < 0.3:
            return bytes(width)
        if pick < 0.5:
            return b"\xff" * width
        if pick < 0.7 and width % 4 == 0:
            return b"".join(struct.pack("<i", self.i32()) for _ in range(width // 4))
        return bytes(r.randint(0, 255) for _ in range(width))

    def payload(self, t):
        _, size, fields = self.types[t]
        body = bytearray(size)
        for kind, offset, width, _ in fields:
            body[offset:offset + width] = self.field(kind, width)
        return bytes(body)

    def record(self):
        """One raw record, as a driver line."""
        r = self.rng
        known = [t for t in self.types if t != QUIT]
        pick = r.random()
        if pick < 0.08:
            t = r.choice([0, -1, 67, 200, 2**31 - 1, -2**31])
            data = struct.pack("<i", t) + bytes(r.randint(0, 255) for _ in range(r.randint(0, 64)))
        elif pick < 0.12:
            data = bytes(r.randint(0, 255) for _ in range(r.randint(0, 3)))
        else:
            t = r.choice(known)
            data = struct.pack("<i", t) + self.payload(t)
            if pick < 0.25:
                data = data[:r.randint(4, max(4, len(data) - 1))]
            elif pick < 0.32:
                data += bytes(r.randint(0, 255) for _ in range(r.randint(1, 1926)))
        return "raw " + (data.hex() if data else "-")


def sequences(rng, ids):
    """The sequences that once ended or stalled vuvuDOD, as driver lines."""
    u = rng.choice([1074428276, 2147483647, 65536, 16385])
    v = rng.choice([-1, 0, 1, -2147483648])
    return [
        ["send MSG_OPEN_WINDOW i:2 i:0 i:0 i:-5 i:100", "slice - 5 4 2 0 %s 60 60 0 0 0" % ids,
         "send MSG_RENDER_NOW i:1"],
        ["send MSG_OPEN_WINDOW i:3 i:0 i:0 i:100000 i:100000", "send MSG_RENDER_NOW i:1"],
        ["send MSG_CONFIGURE i:1 i:0 d:0 d:0 d:0 d:0 d:0 d:0 d:0 d:0 i:0 i:0", "send MSG_UNLOAD_ALL"],
        ["send MSG_CONFIGURE i:100000 i:0 d:0 d:0 d:0 d:0 d:0 d:0 d:0 d:0 i:0 i:0",
         "send MSG_ANNOTATION i:0 i:0 i:10 i:10 i:12 t:Hello", "send MSG_RENDER_NOW i:1"],
        ["send MSG_FRAME_INTERVAL d:1e6", "send MSG_ANIMATE i:1"],
        ["send MSG_FRAME_INTERVAL d:8", "send MSG_ANIMATE i:1"],
        ["send MSG_FRAME_INTERVAL d:0", "send MSG_ANIMATE i:%d" % rng.choice([3, -1, 32767])],
        ["slice - 5 4 2 0 %s %d %d 0 0 0" % (ids, u, v), "send MSG_RENDER_NOW i:1"],
        ["send MSG_ANNOTATION i:0 i:0 i:10 i:10 i:-1291098716 t:" + "W" * 255, "send MSG_RENDER_NOW i:1"],
        ["send MSG_LINE_WIDTH i:2147483646", "send MSG_ANNOTATION i:0 i:0 i:5 i:5 i:20 t:wide",
         "send MSG_RENDER_NOW i:1"],
        ["send MSG_CLOSE_WINDOW i:7", "send MSG_SNAPSHOT_BEGIN i:1 t:/nonexistent/folder/shot.gif",
         "send MSG_SNAPSHOT_END"],
        ["send MSG_UNLOAD i:1 i:1", "send MSG_LOAD i:2 t:%s i:7" % SAMPLE_PATH[0]],
    ]


CONFIGURE = "send MSG_CONFIGURE i:%d i:0 d:0 d:0 d:0 d:0 d:0 d:0 d:0 d:0 i:0 i:0"
# Memory limits that leave nothing, or next to nothing, to allocate.
TIGHT = [1, 100, 4096, 65536, 1 << 20, 4 << 20]


def small_limit(rng):
    """A memory limit: one that leaves nothing to allocate, or one near what
    vuvuDOD's own allocations hold with the sample loaded (a few hundred
    kilobytes to a few megabytes: 256 KB to 8 MB), which a load or a
    creation reaches part way through, so that its constructors are refused
    in the middle of their work."""
    if rng.random() < 0.3:
        return rng.choice(TIGHT)
    return int(2 ** rng.uniform(18, 23))


def field_of(line, key):
    for w in line.split():
        if w.startswith(key + "="):
            return w[len(key) + 1:]
    return "0"


def scene_of(lines):
    """The ids the session has seen: the sample's grid ("class scheme", the
    newest load's) and every object announced, as (type, id)."""
    ids, objects = None, []
    for l in lines:
        if l.startswith("< BACK_SCHEME_ADDED") and 'name="atmosphere"' in l:
            ids = "%s %s" % (field_of(l, "class_id"), field_of(l, "scheme_id"))
        elif l.startswith("< BACK_OBJECT_ADDED"):
            objects.append((field_of(l, "object_type"), field_of(l, "object_id")))
    return ids, objects


def tight(rng, ids, objects):
    """Small memory limits around what takes things down and makes them
    anew: creations, removals, renders that purge, unloads and loads, each
    step perhaps under a limit of its own; the limit is lifted again at the
    end, or left for the batches after."""
    lines = [CONFIGURE % small_limit(rng)]
    unloaded = False
    for _ in range(rng.randint(1, 6)):
        if rng.random() < 0.5:
            lines.append(CONFIGURE % small_limit(rng))
        pick = rng.random()
        if pick < 0.2:
            lines += ["send MSG_SELECT_SCALAR t:temp", "send MSG_CREATE_OBJECT t:Iso i:0 i:%s i:%s n" % tuple(ids.split())]
        elif pick < 0.25:
            lines.append("slice - 5 4 2 0 %s 60 60 0 0 0" % ids)
        elif pick < 0.3:
            # A slice set, queued and built, then drawn.
            name = "Cut%d" % rng.randint(1, 99)
            lines += ["slice %s %d 2 2 1 %s 0 0 0 0 0" % (name, action, ids) for action in (6, 4, 2)]
            lines.append("send MSG_RENDER_NOW i:1")
        elif pick < 0.55 and objects:
            kind, oid = rng.choice(objects)
            lines.append("send MSG_REMOVE_OBJECT i:%s i:%s" % (kind, oid))
        elif pick < 0.65 and objects:
            kind, oid = rng.choice(objects)
            lines.append("send MSG_ENABLE_OPERATOR i:%s i:%s i:%d i:1" % (kind, oid, rng.choice([2, 8, 11, 12])))
        elif pick < 0.8:
            lines.append("send MSG_RENDER_NOW i:1")
        elif pick < 0.9:
            lines += ["send MSG_UNLOAD i:2 i:7", "send MSG_LOAD i:2 t:%s i:7" % SAMPLE_PATH[0]]
            unloaded = True
        else:
            lines += ["send MSG_UNLOAD_ALL", "send MSG_LOAD i:2 t:%s i:7" % SAMPLE_PATH[0]]
            unloaded = True
    if rng.random() < 0.7:
        # Lifted, the sample is there again for the batches after.
        lines.append(CONFIGURE % 0)
        if unloaded:
            lines += ["send MSG_UNLOAD i:2 i:7", "send MSG_LOAD i:2 t:%s i:7" % SAMPLE_PATH[0]]
    return lines


SAMPLE_PATH = [""]
LAST_LINES = []


class Driver:
    def __init__(self, command, env, cwd):
        self.p = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, env=env, cwd=cwd)
        self.buffer = b""
        self.lines = LAST_LINES
        del self.lines[:]

    def write(self, lines):
        self.lines.extend("> " + l for l in lines)
        try:
            self.p.stdin.write(("\n".join(lines) + "\n").encode())
            self.p.stdin.flush()
        except BrokenPipeError:
            pass

    def read_until(self, predicate, timeout):
        """Reads lines until one satisfies predicate: that line, or None."""
        end = time.monotonic() + timeout
        while True:
            while b"\n" in self.buffer:
                line, self.buffer = self.buffer.split(b"\n", 1)
                text = line.decode(errors="replace")
                self.lines.append(text)
                if predicate(text):
                    return text
            left = end - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.p.stdout], [], [], left)
            if not ready:
                return None
            chunk = os.read(self.p.stdout.fileno(), 65536)
            if not chunk:
                return None
            self.buffer += chunk

    def finish(self, timeout):
        try:
            self.p.stdin.close()
        except BrokenPipeError:
            pass
        self.read_until(lambda _: False, timeout)
        try:
            return self.p.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.p.kill()
            return self.p.wait()


def sanitizer_report(folder):
    """The first sanitizer report of the session, or ""."""
    reports = sorted(os.listdir(os.path.join(folder, "san")))
    if not reports:
        return ""
    with open(os.path.join(folder, "san", reports[0]), errors="replace") as f:
        return "a sanitizer report:\n" + f.read()[:6000]


def session(seed, args, types, folder):
    """One vuvuDOD from start to quit; None or the reason it failed."""
    rng = random.Random(seed)
    for sub in ("run", "home", "data", "san"):
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    sample = os.path.join(folder, "data", "SAMPLE.DeDOR")
    SAMPLE_PATH[0] = sample
    env = dict(os.environ)
    env.update(REZA_RUNTIME_DIR=os.path.join(folder, "run"), REZA_WINDOW="headless", LIBGL_ALWAYS_SOFTWARE="1")
    san = os.path.join(folder, "san", "report")
    env["ASAN_OPTIONS"] = "detect_leaks=1:abort_on_error=0:log_path=" + san
    env["UBSAN_OPTIONS"] = "print_stacktrace=1:log_path=" + san
    env["LSAN_OPTIONS"] = "suppressions=%s/tests/lsan-suppressions.txt:print_suppressions=0" % TOP
    texts = ["", "Temperature", "atmosphere", sample, "/nonexistent/folder/file", "x" * 300, "%s%n%s",
             folder + "/out.gif", "Cut"]
    maker = Maker(rng, types, texts)
    d = Driver([args.linkdriver, "-p", args.vuvudod, "-h", os.path.join(folder, "home")], env, folder)
    d.write(["wait started", "send MSG_OPEN_WINDOW i:1 i:0 i:0 i:200 i:150",
             "send MSG_LOAD i:2 t:%s i:7" % sample, "wait BACK_LOADED 60000", "mark"])
    scheme = d.read_until(lambda l: 'name="atmosphere"' in l or l.startswith("timeout"), 90)
    if not scheme or scheme.startswith("timeout") or not d.read_until(lambda l: l == "marked", 60):
        d.finish(5)
        return "the sample did not load:\n" + "\n".join(d.lines[-20:])

    ids = "%s %s" % (field_of(scheme, "class_id"), field_of(scheme, "scheme_id"))
    seqs = sequences(rng, ids)
    for batch in range(args.batches):
        lines = []
        if rng.random() < 0.3:
            lines += rng.choice(seqs)
        if rng.random() < 0.3:
            seen, objects = scene_of(d.lines)
            lines += tight(rng, seen or ids, objects)
        for _ in range(rng.randint(1, 6)):
            lines.append(maker.record())
        if rng.random() < 0.2:
            lines.append("slice %s %d %d %d %s %s %d %d %s %s %d" % (
                rng.choice(["-", "Cut"]), rng.randint(0, 6), rng.randint(0, 5), rng.randint(-1, 3),
                rng.choice(["0", "1", "-1", "1e9", "-1e300"]), ids, maker.i32(), maker.i32(),
                rng.choice(["0", "45", "-1e30", "1e300"]), rng.choice(["0", "30", "1e30"]), rng.randint(0, 1)))
        # The answer that shows the batch was read: a snapshot request.
        lines += ["mark", "send MSG_SNAPSHOT_BEGIN i:0 t:", "await BACK_SNAPSHOT_READY 120000",
                  "send MSG_SNAPSHOT_END", "mark"]
        d.write(lines)
        got = 0
        while got < 2:
            line = d.read_until(lambda l: l == "marked" or l.startswith("timeout"), 180)
            if line is None or line.startswith("timeout"):
                d.finish(5)
                return "batch %d was not answered; its records:\n  %s\nlast lines:\n%s\n%s" % (
                    batch, "\n  ".join(lines), "\n".join(d.lines[-15:]), sanitizer_report(folder))
            got += 1
    ending = []
    if rng.random() < 0.5:
        # The quit under a used-up limit, with objects removed just before.
        _, objects = scene_of(d.lines)
        ending.append(CONFIGURE % small_limit(rng))
        for kind, oid in rng.sample(objects, min(len(objects), rng.randint(0, 3))):
            ending.append("send MSG_REMOVE_OBJECT i:%s i:%s" % (kind, oid))
    d.write(ending + ["send MSG_QUIT", "exit 60000"])
    line = d.read_until(lambda l: l.startswith("exit ") or l.startswith("timeout"), 90)
    rc = d.finish(10)
    if line != "exit 2":
        return "MSG_QUIT did not end vuvuDOD with code 2 (%r, driver %d):\n%s" % (line, rc, "\n".join(d.lines[-15:]))
    return sanitizer_report(folder) or None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--seconds", type=float, default=90)
    parser.add_argument("--seed", type=int)
    parser.add_argument("--batches", type=int, default=30)
    parser.add_argument("--log", help="the driver's whole output of a failing session goes here")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    args.vuvudod = os.path.join(build, "vuvudod", "program", "vuvuDOD")
    args.linkdriver = os.path.join(build, "tools", "linkdriver", "linkdriver")
    sample = os.path.join(build, "tools", "sampledata", "medata_sample")
    with tempfile.TemporaryDirectory(prefix="linkfuzz") as scratch:
        out = subprocess.run([args.linkdriver, "-p", "/bin/false"], input=b"catalogue\n", capture_output=True,
                             cwd=scratch)
    types = parse_catalogue(out.stdout.decode())
    if not types:
        print("linkfuzz: no catalogue from", args.linkdriver)
        return 1
    seeds = [args.seed] if args.seed is not None else None
    first = random.SystemRandom().randint(1, 10**6) if seeds is None else seeds[0]
    started = time.monotonic()
    runs = 0
    while True:
        seed = seeds[0] if seeds else first + runs
        folder = tempfile.mkdtemp(prefix="linkfuzz")
        os.makedirs(os.path.join(folder, "data"))
        try:
            subprocess.run([sample, "write", os.path.join(folder, "data", "SAMPLE"), "--size", "8",
                            "--frames", "3"], check=True, capture_output=True)
            why = session(seed, args, types, folder)
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        runs += 1
        if why:
            if args.log:
                with open(args.log, "w") as f:
                    f.write("\n".join(LAST_LINES))
            print("linkfuzz: FAILED with seed %d (replay: %s %s --seed %d --batches %d)\n%s" % (
                seed, sys.argv[0], args.build, seed, args.batches, why))
            return 1
        print("linkfuzz: seed %d passed (%d batches)" % (seed, args.batches), flush=True)
        if seeds or time.monotonic() - started > args.seconds:
            break
    print("linkfuzz: %d sessions passed in %.0f s" % (runs, time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
