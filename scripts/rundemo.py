#!/usr/bin/python3
"""Runs riri3Z on the sample data set as a user would, through its own
windows: starts it with a configuration file that loads the data set; in the
objects dialog creates an isosurface of the temperature (the second object
type, Create, the name dialog's OK, Set on "Render Isosurface") and a
horizontal slice through the slicer with a coloured field of the temperature
on it; tilts the view with the control panel's X rotation dial and backs it
off with its Z move slider until the whole box shows, stretches the box 25
times in height (Options, Z Stretch) and backs off again; dumps the graphics
window to a GIF through File, Printer Set Up and Print (riri3Z's default
file, then moved beside the data), turns it into a PNG and quits through the
close box.

usage: rundemo.py INSTALL_DIR DATASET OUT_DIR

It drives the real windows with xdotool (the keyboard and the mouse), finds
them through riri3Z's widget map (REZA_UI_MAP: written on SIGUSR1) with the
real-peer test kit (tests/riri3z/realpeer.py), and reads vuvuDOD's graphics
window back from the X server to see what it drew. Every step waits for what
it brings about, with a time limit. It needs an X display: scripts/run gives
it Xvfb when DISPLAY is not set.
"""
import os
import shutil
import subprocess
import sys
import time
import types
from collections import Counter

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KIT = os.path.join(TOP, "tests", "riri3z", "realpeer.py")
APP_E2E = os.path.join(TOP, "tests", "riri3z", "app", "app_e2e.py")

try:
    import PIL  # noqa: F401  (the kit's own captures use it)
except ImportError:
    # A machine set up to run, not to test, has no imaging library: the kit
    # is used for driving the windows only, the captures are read here.
    sys.modules["PIL"] = types.SimpleNamespace(Image=None, ImageChops=None)
sys.path.insert(0, os.path.dirname(KIT))
import realpeer  # noqa: E402

E = realpeer.load_app_e2e(APP_E2E)
Failure = E.Failure
BLACK = 0  # vuvuDOD's background, as a pixel (0x00RRGGBB)


class Picture:
    """One capture of a window: its size, its raw pixels (B, G, R, X) and
    the count of pixels per colour."""

    def __init__(self, width, height, raw):
        self.size = (width, height)
        self.raw = bytes(raw)
        words = memoryview(self.raw).cast("I")
        self.colours = Counter(w & 0xFFFFFF for w in words)

    def same_as(self, other):
        return self.size == other.size and self.raw == other.raw

    def count_other(self, background=BLACK):
        return self.size[0] * self.size[1] - self.colours.get(background, 0)

    def coloured(self, tolerance=24):
        """Pixels neither grey nor black: some channel differs from another
        by more than the tolerance."""
        def spread(c):
            r, g, b = c >> 16, (c >> 8) & 255, c & 255
            return max(r, g, b) - min(r, g, b)
        return sum(n for c, n in self.colours.items() if spread(c) > tolerance)

    def edge_other(self, width=3, background=BLACK):
        """Pixels not of the background in a frame of that width along the
        window's edges: none when the whole scene lies inside the window."""
        w, h = self.size
        words = memoryview(self.raw).cast("I")
        n = 0
        for y in range(h):
            row = words[y * w:(y + 1) * w]
            cells = row if y < width or y >= h - width else list(row[:width]) + list(row[w - width:])
            n += sum(1 for p in cells if p & 0xFFFFFF != background)
        return n

    def save(self, path):
        w, h = self.size
        rgb = bytearray(w * h * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = self.raw[2::4], self.raw[1::4], self.raw[0::4]
        subprocess.run(["convert", "-size", "%dx%d" % (w, h), "-depth", "8", "rgb:-", path], input=bytes(rgb),
                       check=True)

    def describe(self):
        return "%d pixels drawn, %d coloured, %d at the edges" % (self.count_other(), self.coloured(),
                                                                  self.edge_other())


class Installed(E.Install):
    """riri3Z in its installation directory (REZA_PATH), started in the data's
    folder with a configuration file there; its widget map and log are
    written in the installation directory."""

    def __init__(self, install, out):
        self.dir = install
        self.out = out
        self.env = dict(os.environ, REZA_PATH=install, REZA_UI_MAP=self.path("ui.json"), LIBGL_ALWAYS_SOFTWARE="1")
        self.proc = None
        # The start-up's last log line tells when the widget map answers: a
        # log left by an earlier run must not tell it.
        for stale in ("riri3Z.log", "ui.json"):
            if os.path.exists(self.path(stale)):
                os.remove(self.path(stale))

    def start(self, *args):
        self.proc = subprocess.Popen([self.path("riri3Z")] + list(args), cwd=self.out, env=self.env)

    def peer_pid(self):
        return None

    def quit(self):
        """The close box, Yes to the question; the exit code. While riri3Z
        ends its widget map goes stale: Yes is clicked again only when it
        has not ended after a while (a click that comes before the box
        takes input is lost)."""
        self.ask_to_quit()
        box = self.modal()
        yes = [b for b in box["buttons"] if b["label"].replace("&", "") == "Yes"][0]
        for attempt in range(4):
            time.sleep(0.2)
            self.click(yes["rect"])
            try:
                return self.proc.wait(5)
            except subprocess.TimeoutExpired:
                if (self.modal() or {}).get("xid") != box.get("xid"):
                    break
        return self.proc.wait(15)

    def cleanup(self):
        # The installation stays: only the program goes.
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


class Demo(realpeer.Kit):
    """The kit bound to the installed riri3Z and the real vuvuDOD beside it,
    its captures read without an imaging library."""

    def __init__(self, install, out):
        self.args = None
        self.e = E
        self.inst = Installed(install, out)
        self._redirected = set()
        self._display = None

    def capture(self, xid):
        g, raw = self.grab(xid)
        if len(raw.data) != g.width * g.height * 4:
            raise Failure("the graphics window's pixels are not 32 bits (a display of depth %d)" % raw.depth)
        return Picture(g.width, g.height, raw.data)

    def wait_shot(self, xid, cond, what, timeout=20.0, settle=0.5):
        """A steady capture (unchanged for settle seconds, so neither a
        half-drawn frame nor one vuvuDOD is about to replace counts) that
        passes cond."""
        last = [None]
        since = [0.0]

        def good():
            s = self.capture(xid)
            now = time.monotonic()
            if last[0] is None or not s.same_as(last[0]):
                since[0] = now
            last[0] = s
            return s if now - since[0] >= settle and cond(s) else None
        try:
            return self.wait_for(good, what, timeout)
        except Failure as x:
            raise Failure("%s (%s)" % (x, last[0].describe() if last[0] else "no capture"))


_said = [0]


def step(kit, what):
    """Prints what a step did, and what vuvuDOD said meanwhile (its
    messages go to riri3Z's message window and log)."""
    print("  " + what, flush=True)
    lines = [l.split(": ", 2)[2].strip() for l in kit.log().splitlines() if l.startswith("msgprintf(99): vuvuDOD: ")]
    for line in lines[_said[0]:]:
        if not line.startswith("Loading Data File"):
            print("    vuvuDOD said: %s" % line, flush=True)
    _said[0] = len(lines)


def make_isosurface(kit, g):
    # The gridded "atmosphere" is the data set chosen after the load: its
    # object types are Slice (the first row) and Isosurface (the second).
    kit.click_row("Objects", "ClassListBox", 1)
    # "temp", the first scalar.
    kit.click_row("Data", "ScalarsListBox", 0)
    kit.press("Objects", "CreateButton", then=lambda: kit.control("Object Name", "OkButton"), what="the name dialog")
    name = kit.name_dialog_ok()
    kit.wait_control("Objects", "ObjectListBox", lambda c: c["value"] >= 0, "%r listed and chosen" % name)
    before = kit.wait_shot(g, lambda s: True, "a steady picture").count_other()
    kit.set_representation("Render Isosurface")
    # From the start-up view the surface may cover the whole window.
    shot = kit.wait_shot(g, lambda s: s.count_other() > before + 2000, "the isosurface drawn", 30)
    step(kit, "%r: the isosurface of temp at its default level (%s)" % (name, shot.describe()))


def make_slice(kit, g):
    """A horizontal slice through the slicer (XY, a page above the middle),
    a coloured field of temp on it."""
    kit.click_row("Objects", "ClassListBox", 0)
    kit.press("Objects", "CreateButton", then=lambda: kit.control("Slicer", "SlicerXYButton"), what="the slicer")
    kit.press("Slicer", "SlicerXYButton")
    bar = kit.wait_control("Slicer", "SlicerScrollBar")
    start = bar["value"]
    bx, by, bw, bh = bar["rect"]
    kit.click([bx + bw - 30, by, 20, bh])  # a page on
    kit.wait_control("Slicer", "SlicerScrollBar", lambda c: c["value"] > start, "the plane to move")
    kit.press("Slicer", "OkButton", then=lambda: kit.control("Object Name", "OkButton"), what="the slice's name")
    name = kit.name_dialog_ok()
    kit.wait_for(lambda: kit.control("Slicer", "OkButton") is None, "the slicer to close")
    kit.wait_for(lambda: kit.row_of("Colored Fields"), "the slice's representations")
    plain = kit.wait_shot(g, lambda s: True, "a steady picture").coloured()
    kit.set_representation("Colored Fields")
    shot = kit.wait_shot(g, lambda s: s.coloured() > plain + 2000, "the slice coloured", 30)
    step(kit, "%r: a coloured field of temp (%s)" % (name, shot.describe()))


def stretch(kit, g, value):
    """Options, Z Stretch: the box's height times the value (the data's
    layers are thin beside its width)."""
    before = kit.wait_shot(g, lambda s: True, "a steady picture")
    kit.menu("o", "z")
    kit.wait_control("Z Stretch", "OkButton", what="the Z stretch dialog")
    kit.type_into("Z Stretch", "ValueEditLine", value)
    kit.press("Z Stretch", "OkButton", then=lambda: kit.control("Z Stretch", "OkButton") is None,
              what="the Z stretch dialog to close")
    shot = kit.wait_shot(g, lambda s: not s.same_as(before), "the box to stretch", 30)
    step(kit, "stretched %s times in height with Options, Z Stretch: %s" % (value, shot.describe()))


def slider_to(kit, name, target):
    """Pages the control panel's slider (a click in its trough) until it
    reaches the target position."""
    for page in range(200):
        c = kit.wait_control("Control Panel", name)
        now = c["value"]
        if abs(now - target) < 100:
            return now
        x, y, w, h = c["rect"]
        # The trough beside the arrow at the end towards the target.
        kit.click([x + 30, y, 8, h] if target < now else [x + w - 38, y, 8, h])
        kit.wait_control("Control Panel", name, lambda c: c["value"] != now, "%s to move from %d" % (name, now), 5)
    raise Failure("%s did not reach %d" % (name, target))


def back_off(kit, g):
    """The Z move slider back (a page is 100 units) until the whole box shows
    in the window."""
    # The Z slider's middle (5000) is the start-up view, its left end 5000
    # units back. A first guess well inside the box's reach (never nearer
    # than now), then a page at a time until nothing of the scene touches
    # the window's edges.
    now = kit.wait_control("Control Panel", "ZTranslateSlider")["value"]
    pos = slider_to(kit, "ZTranslateSlider", min(now, 3000))
    for page in range(30):
        shot = kit.wait_shot(g, lambda s: True, "a steady picture", 30)
        if shot.count_other() > 0 and shot.edge_other() == 0:
            break
        pos = slider_to(kit, "ZTranslateSlider", pos - 100)
    else:
        raise Failure("the box does not fit in the window (%s)" % shot.describe())
    step(kit, "backed off %d units with the Z move slider: %s" % ((5000 - pos), shot.describe()))


def tilt(kit, g, before):
    # The dial's thumb sits on its outer ring at the top (value 0): dragged
    # round towards the left the view tilts the box's top towards the eye.
    dx, dy, dw, dh = kit.wait_control("Control Panel", "XRotateDial")["rect"]
    kit.drag(dx + 40, dy + 7, dx + 13, dy + 21)
    shot = kit.wait_shot(g, lambda s: not s.same_as(before), "the view to tilt", 30)
    step(kit, "tilted with the X rotation dial: %s" % shot.describe())
    return shot


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    install, dataset, out = (os.path.abspath(a) for a in sys.argv[1:])
    t0 = time.monotonic()
    config = os.path.join(out, "sample.config")
    with open(config, "w") as f:
        f.write("# Loads the sample data set at start-up and shows its bounds.\ndatafile = %s\nbounds = on\n" % dataset)
    kit = Demo(install, out)
    try:
        kit.start(config)
        kit.wait_for(lambda: not kit.alive() or "riri3Z keeps the normal thread priority" in kit.log(),
                     "riri3Z's start-up", 30)
        if not kit.alive():
            raise Failure("riri3Z ended at start-up with exit code %d" % kit.inst.proc.returncode)
        g = kit.graphics_window()
        print("riri3Z started with %s; loading %s" % (config, dataset))
        kit.wait_for(lambda: kit.alive() and kit.loaded(), "the data set to load", 60)
        print("the data set is loaded; through the objects dialog and the control panel:")
        make_isosurface(kit, g)
        make_slice(kit, g)
        tilt(kit, g, kit.wait_shot(g, lambda s: True, "a steady picture"))
        back_off(kit, g)
        # From outside the box: inside it the stretch shows nothing.
        stretch(kit, g, "25")
        back_off(kit, g)
        made, text = dump_window(kit)
        print("riri3Z said: %s" % text)
        if not os.path.isfile(made):
            raise Failure("no picture in %s" % made)
        gif = os.path.join(out, "vuvuDOD.gif")
        shutil.move(made, gif)
        png = os.path.join(out, "vuvuDOD.png")
        subprocess.run(["convert", gif, png], check=True)
        rc = kit.quit()
        print("quit answered Yes; riri3Z ended with exit code %d (2 is vuvuDOD's normal end)" % rc)
        print("the graphics window's picture: %s and %s (%.0f s)" % (gif, png, time.monotonic() - t0))
        return 0
    except Failure as e:
        print("rundemo: %s" % e, file=sys.stderr)
        log = kit.log()
        if log:
            print("the end of %s:" % kit.path("riri3Z.log"), file=sys.stderr)
            sys.stderr.write("".join(log.splitlines(True)[-20:]))
        return 1
    finally:
        kit.cleanup()


def dump_window(kit):
    """Graphics window to the set-up's file (riri3Z's default name in its
    installation directory, or whatever the set-up shows); returns the file
    name and what riri3Z said."""
    kit.menu("f", "u")
    kit.wait_control("Printer Set Up", "OkButton", what="the printer set-up dialog")
    # A click before the dialog takes input is lost: click until it shows.
    for radio in ("FileRadioButton", "WindowRadioButton"):
        kit.press("Printer Set Up", radio, then=lambda: kit.control("Printer Set Up", radio)["value"] == 1,
                  what=radio, tries=5, timeout=2)
    gif = kit.control("Printer Set Up", "FileNameEditLine")["value"]
    kit.press("Printer Set Up", "OkButton", then=lambda: not kit.control("Printer Set Up", "OkButton"),
              what="the dialog to close")
    kit.menu("f", "p")
    return gif, kit.answer("OK")["text"]


if __name__ == "__main__":
    sys.exit(main())
