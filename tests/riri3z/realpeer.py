#!/usr/bin/python3
"""Kit for end-to-end runs of riri3Z with the real vuvuDOD under an X server
(run the test under xvfb-run; GL in software).

It builds on app_e2e.py's installation folder, widget map and xdotool
helpers (imported, not copied): the real vuvuDOD and its stroke fonts are
installed beside the resource file, the sample data set is written into the
folder, windows are found by title and controls by name, and vuvuDOD's
graphics window is captured from the X server.

The graphics window is redirected off screen by the Composite extension
(automatic mode: the server still shows it), so a capture holds what vuvuDOD
drew even where dialogs cover the window.

    import realpeer
    realpeer.add_arguments(parser)  # --riri3z --vuvudod --vrf --fonts --sample --app-e2e
    kit = realpeer.Kit(parser.parse_args())
    data = kit.write_sample()
    kit.start()
    kit.started()
    xid = kit.graphics_window()
    shot = kit.wait_shot(xid, lambda s: s.count_other((0, 0, 0)) > 0, "something drawn")
    kit.cleanup()                   # riri3Z, vuvuDOD and the folder go

Without a display the caller should skip (have_display()).
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

from PIL import Image, ImageChops
from Xlib import X, display
from Xlib.ext import composite

_E = None


def load_app_e2e(path):
    """app_e2e.py as a module (its helpers read their options from e.A)."""
    global _E
    if _E is None:
        sys.path.insert(0, os.path.dirname(os.path.abspath(path)))
        import app_e2e
        _E = app_e2e
    return _E


def add_arguments(ap):
    """The options every real-peer scenario takes."""
    ap.add_argument("--riri3z", required=True)
    ap.add_argument("--vuvudod", required=True)
    ap.add_argument("--vrf", required=True)
    ap.add_argument("--fonts", required=True, help="vuvuDOD's stroke fonts' folder")
    ap.add_argument("--sample", required=True, help="the sample data tool (medata_sample)")
    ap.add_argument("--app-e2e", required=True, help="tests/riri3z/app/app_e2e.py")


def have_display():
    try:
        display.Display().close()
        return True
    except Exception:
        return False


class Shot:
    """One capture of a window: its size and the count of pixels per colour
    (r, g, b)."""

    def __init__(self, image):
        self.image = image
        self.size = image.size
        self.colours = {c: n for n, c in image.getcolors(image.size[0] * image.size[1])}

    def background(self):
        """The commonest colour."""
        return max(self.colours.items(), key=lambda kv: kv[1])[0]

    def count_other(self, background):
        """Pixels not of the background colour."""
        return self.size[0] * self.size[1] - self.colours.get(background, 0)

    def count(self, test):
        """Pixels whose colour passes test(r, g, b)."""
        return sum(n for c, n in self.colours.items() if test(*c))

    def coloured(self, tolerance=24):
        """Pixels that are neither grey nor the background: some channel
        differs from another by more than the tolerance."""
        return self.count(lambda r, g, b: max(r, g, b) - min(r, g, b) > tolerance)

    def same_as(self, other):
        return self.size == other.size and self.image.tobytes() == other.image.tobytes()

    def differing(self, other):
        """Pixels that differ from another shot of the same size."""
        r, g, b = ImageChops.difference(self.image, other.image).split()
        most = ImageChops.lighter(ImageChops.lighter(r, g), b)  # the largest channel difference
        return self.size[0] * self.size[1] - most.histogram()[0]

    def save(self, path):
        self.image.save(path)


class Kit:
    def __init__(self, args):
        self.args = args
        e = load_app_e2e(args.app_e2e)
        self.e = e
        e.A = argparse.Namespace(riri3z=args.riri3z, peer=args.vuvudod, vrf=args.vrf)
        self.inst = e.Install()  # installs the real vuvuDOD as "the peer"
        for f in os.listdir(args.fonts):
            shutil.copy(os.path.join(args.fonts, f), self.inst.path(f))
        self.inst.env["LIBGL_ALWAYS_SOFTWARE"] = "1"
        self._redirected = set()
        self._display = None

    # ---- the installation and the programs ----

    def path(self, name):
        return self.inst.path(name)

    def write_sample(self, folder="data"):
        """Writes the sample data set into the folder; returns the path of
        its header file."""
        d = self.inst.path(folder)
        os.makedirs(d, exist_ok=True)
        subprocess.run([self.args.sample, "write", os.path.join(d, "SAMPLE")], check=True, capture_output=True)
        return os.path.join(d, "SAMPLE.DeDOR")

    def summary(self, header):
        base = header[:-len(".DeDOR")] if header.endswith(".DeDOR") else header
        return subprocess.run([self.args.sample, "summary", base], check=True, capture_output=True,
                              text=True).stdout

    def start(self, *args):
        self.inst.start(*args)

    def started(self):
        self.e.started(self.inst)

    def alive(self):
        return self.inst.proc is not None and self.inst.proc.poll() is None

    def vuvudod_pid(self):
        """vuvuDOD's process id: the child of riri3Z running it."""
        try:
            out = subprocess.run(["ps", "-o", "pid=,comm=", "--ppid", str(self.inst.proc.pid)],
                                 capture_output=True, text=True).stdout
        except OSError:
            return None
        for line in out.splitlines():
            pid, comm = line.split(None, 1)
            if comm.strip() == "vuvuDOD":
                return int(pid)
        return None

    def log(self):
        return self.inst.log()

    def cleanup(self):
        pid = self.vuvudod_pid() if self.alive() else None
        if self._display is not None:
            self._display.close()
            self._display = None
        self.inst.cleanup()
        if pid:
            try:
                os.kill(pid, 9)
            except OSError:
                pass

    # ---- the widget map and xdotool (app_e2e's) ----

    def wait_for(self, cond, what, timeout=20.0):
        return self.e.wait_for(cond, what, timeout)

    def check(self, cond, what):
        self.e.check(cond, what)

    def uimap(self):
        return self.inst.uimap()

    def window(self, title):
        for w in self.uimap()["windows"]:
            if w["title"] == title:
                return w
        return None

    def control(self, title, name):
        return self.e.control(self.inst, title, name)

    def wait_control(self, title, name, cond=None, what=None, timeout=20.0):
        """The control once it shows (and passes cond)."""
        def ready():
            c = self.control(title, name)
            return c if c is not None and (cond is None or cond(c)) else None
        return self.wait_for(ready, what or "%s in %r" % (name, title), timeout)

    def click(self, rect):
        self.inst.click(rect)

    def press(self, title, name, then=None, what=None, tries=4, timeout=3.0):
        """Clicks a control; with then, clicks again while then() stays false
        (a click that comes before a window takes input is lost)."""
        for attempt in range(tries):
            c = self.wait_control(title, name)
            self.click(c["rect"])
            if then is None:
                return
            try:
                return self.wait_for(then, what or "the effect of %s" % name, timeout)
            except self.e.Failure:
                if attempt == tries - 1:
                    raise

    def click_row(self, title, name, row, row_height=18):
        """Clicks a row of a list box (the toolkit's rows are row_height
        high) until the box shows it selected."""
        def chosen():
            return self.control(title, name)["value"] == row
        for attempt in range(4):
            x, y, w, h = self.wait_control(title, name)["rect"]
            self.click([x, y + 2 + row * row_height, w, row_height])
            try:
                return self.wait_for(chosen, "row %d of %s" % (row, name), 3)
            except self.e.Failure:
                if attempt == 3:
                    raise

    def type_into(self, title, name, text):
        """Replaces an edit line's text by typing, until the map shows it
        (texts may begin with a minus sign)."""
        for attempt in range(3):
            self.click(self.wait_control(title, name)["rect"])
            time.sleep(0.1)
            subprocess.run(["xdotool", "key", "ctrl+a", "BackSpace"], check=True)
            subprocess.run(["xdotool", "type", "--delay", "5", "--", text], check=True)
            try:
                return self.wait_for(lambda: self.control(title, name)["value"] == text, "the typed text", 5)
            except self.e.Failure:
                if attempt == 2:
                    raise

    def loaded(self):
        """The data set is in: busy ended, the lists chose a data set."""
        ds = self.control("Data", "DataSetListBox")
        return self.uimap()["wait"] == 0 and ds is not None and ds["value"] >= 0

    def row_of(self, name):
        """The operators panel's row (1..4) showing that representation, or
        None."""
        for r in range(1, 5):
            c = self.control("Objects", "Name%dTextBox" % r)
            if c is not None and c["visible"] and c["value"] == name:
                return r
        return None

    def set_representation(self, name):
        r = self.wait_for(lambda: self.row_of(name), "the row of %r" % name)
        self.press("Objects", "Set%dButton" % r,
                   then=lambda: self.control("Objects", "Set%dButton" % r)["value"] == 1, what="%r set" % name)

    def clear_representation(self, name):
        r = self.wait_for(lambda: self.row_of(name), "the row of %r" % name)
        self.press("Objects", "Clear%dButton" % r,
                   then=lambda: self.control("Objects", "Set%dButton" % r)["value"] == 0, what="%r cleared" % name)

    def name_dialog_ok(self, expected=None):
        """The name dialog's OK on the proposed name (checked against
        expected, when given); returns the name."""
        line = self.wait_control("Object Name", "NameEditLine")
        if expected is not None:
            self.check(line["value"] == expected, "proposed name %r, expected %r" % (line["value"], expected))
        self.press("Object Name", "OkButton", then=lambda: self.control("Object Name", "OkButton") is None,
                   what="the name dialog to close")
        return line["value"]

    def key(self, *keys):
        subprocess.run(["xdotool", "key"] + list(keys), check=True)

    def drag(self, x0, y0, x1, y1, steps=8):
        subprocess.run(["xdotool", "mousemove", str(x0), str(y0), "mousedown", "1"], check=True)
        for i in range(1, steps + 1):
            x = x0 + (x1 - x0) * i // steps
            y = y0 + (y1 - y0) * i // steps
            subprocess.run(["xdotool", "mousemove", str(x), str(y)], check=True)
            time.sleep(0.02)
        subprocess.run(["xdotool", "mouseup", "1"], check=True)

    def modal(self):
        return self.inst.modal()

    def answer(self, label, text=None):
        return self.inst.answer(label, text)

    def menu(self, popup_key, item_key):
        """Chooses a menu item by the underlined letters of its popup and
        item (alt+popup, then the item)."""
        ui = self.uimap()
        xid = [w["xid"] for w in ui["windows"] if w["kind"] == "VAppView"][0]
        subprocess.run(["xdotool", "mousemove", "60", "30"], check=True)
        subprocess.run(["xdotool", "windowfocus", str(xid)], check=True)
        subprocess.run(["xdotool", "key", "alt+" + popup_key], check=True)
        time.sleep(0.3)
        subprocess.run(["xdotool", "key", item_key], check=True)

    def quit(self):
        return self.inst.quit()

    # ---- X windows and captures ----

    def _dpy(self):
        if self._display is None:
            self._display = display.Display()
        return self._display

    def find_windows(self, title):
        """The shown top-level X windows of that title (ids)."""
        d = self._dpy()
        found = []
        for w in d.screen().root.query_tree().children:
            try:
                if w.get_wm_name() == title and w.get_attributes().map_state == X.IsViewable:
                    found.append(w.id)
            except Exception:
                continue
        return found

    def graphics_window(self, timeout=30.0):
        """vuvuDOD's graphics window, once shown."""
        return self.wait_for(lambda: (self.find_windows("vuvuDOD") or [None])[0], "the graphics window", timeout)

    def grab(self, xid):
        """The window's geometry and its image (X's get_image reply) of what
        vuvuDOD drew, also where other windows cover it: the window is
        redirected off screen the first time."""
        d = self._dpy()
        win = d.create_resource_object("window", xid)
        if xid not in self._redirected:
            # Without the extension the capture holds only what shows.
            if d.has_extension("Composite"):
                composite.redirect_window(win, composite.RedirectAutomatic)
                d.sync()
            self._redirected.add(xid)
        g = win.get_geometry()
        return g, win.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xFFFFFFFF)

    def capture(self, xid):
        """The window's contents as a Shot."""
        g, raw = self.grab(xid)
        image = Image.frombytes("RGB", (g.width, g.height), raw.data, "raw", "BGRX")
        return Shot(image)

    def wait_shot(self, xid, cond, what, timeout=20.0, describe=None):
        """Captures until cond(shot) holds and the picture is steady (two
        captures alike, so a half-drawn frame does not count). On failure
        the last capture is saved as last-shot.png in the folder and
        describe(shot), when given, goes into the message."""
        last = [None]

        def good():
            s = self.capture(xid)
            prev, last[0] = last[0], s
            if prev is not None and s.same_as(prev) and cond(s):
                return s
            return None
        try:
            return self.wait_for(good, what, timeout)
        except self.e.Failure as x:
            if last[0] is None:
                raise
            last[0].save(self.inst.path("last-shot.png"))
            if describe is None:
                raise
            raise self.e.Failure("%s (%s)" % (x, describe(last[0])))
