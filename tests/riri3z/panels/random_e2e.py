#!/usr/bin/python3
"""Seeded random input over riri3Z with the real vuvuDOD and the sample data
set loaded: clicks, drags and keys over the controls the widget map lists,
the menus, dialogs opened and closed in the middle of what they do, and
loading, unloading and loading again, for a given time.

    random_e2e.py --kit realpeer.py --riri3z PROG --vuvudod PROG --vrf FILE
                  --fonts DIR --sample medata_sample --app-e2e app_e2e.py
                  [--seed N] [--seconds S]

Run under xvfb-run. It fails when riri3Z or vuvuDOD dies, when the widget
map stops answering, or when a box cannot be dismissed; it then prints the
seed and the last 30 actions (the same seed gives the same choices; what
the programs make of them depends on timing). The seed is printed first.
"""
import argparse
import collections
import json
import os
import random
import re
import signal
import subprocess
import sys
import time

from Xlib import X, display, protocol

QUIT_QUESTION = "Are you ready to quit?"
# Letters of the menus' popups and items (underlined in the resource file);
# Quit is in: its question is answered No.
MENUS = {"f": "lctsupaq", "o": "sdbmowzl", "u": "rcs", "w": "cdtom"}
TEXTS = ["0", "1", "-1", "12.5", "99999", "-3.5e3", "abc", "13/45/2026", "01/01/2026", "00:00:00 GMT",
         "", "Slice", "x" * 300, "1e400", "nan", " 7 ", "\u00e9t\u00e9"]
# Boxes that say riri3Z and vuvuDOD no longer agree on what exists: riri3Z
# sent a request for something vuvuDOD has dropped (a data set unloaded
# under an open dialog, an object of no name).
DISAGREEMENTS = [re.compile(r"Unable to find \w+ with Id of"), re.compile(r"Object +not created"),
                 re.compile(r"Unable to find Dataclass")]
KEYS = ["Return", "Escape", "Tab", "Up", "Down", "Left", "Right", "space", "Page_Up", "Page_Down", "Home",
        "End", "BackSpace", "a", "1", "minus"]


class Failure(Exception):
    pass


class Monkey:
    def __init__(self, kit, rng, seconds):
        self.kit = kit
        self.rng = rng
        self.seconds = seconds
        self.actions = collections.deque(maxlen=30)
        self.count = 0
        self.t0 = time.time()
        self.peer = None
        self.stuck = 0  # turns a box has stayed up
        self.last_box = None
        self.boxes = collections.Counter()  # texts of the boxes seen (numbers and names as #)
        self.dpy = display.Display()

    # ---- watching ----

    def note(self, what):
        self.count += 1
        self.actions.append("%5d %6.1f s  %s" % (self.count, time.time() - self.t0, what))

    def alive(self):
        """Fails when riri3Z or vuvuDOD is gone."""
        rc = self.kit.inst.proc.poll()
        if rc is not None:
            raise Failure("riri3Z died (%s)" % (("signal %d" % -rc) if rc < 0 else "exit code %d" % rc))
        try:
            with open("/proc/%d/stat" % self.peer) as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            state = "gone"
        if state in ("Z", "X", "gone"):
            raise Failure("vuvuDOD died (process %d: %s)" % (self.peer, state))

    def ui(self):
        """A fresh widget map: asked again while it does not come, failing
        after 20 s."""
        p = self.kit.path("ui.json")
        before = os.stat(p).st_mtime_ns if os.path.exists(p) else 0
        deadline = time.time() + 20
        while time.time() < deadline:
            self.alive()
            os.kill(self.kit.inst.proc.pid, signal.SIGUSR1)
            asked = time.time()
            while time.time() - asked < 2:
                if os.path.exists(p) and os.stat(p).st_mtime_ns != before:
                    # Texts the programs show may hold bytes that are not
                    # UTF-8 (a name typed, a file's garbage quoted).
                    try:
                        with open(p, "rb") as f:
                            return json.loads(f.read().decode("utf-8", errors="replace"))
                    except (OSError, ValueError):
                        pass
                time.sleep(0.02)
        raise Failure("the widget map stops answering")

    # ---- input ----

    def xdo(self, *args):
        subprocess.run(["xdotool"] + [str(a) for a in args], check=False, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def point_in(self, rect):
        x, y, w, h = rect
        return x + self.rng.randrange(max(1, w)), y + self.rng.randrange(max(1, h))

    def click_at(self, x, y, button=1):
        self.xdo("mousemove", x, y, "click", button)

    def drag(self, x0, y0, x1, y1):
        self.xdo("mousemove", x0, y0, "mousedown", 1)
        for i in range(1, 5):
            self.xdo("mousemove", x0 + (x1 - x0) * i // 4, y0 + (y1 - y0) * i // 4)
        self.xdo("mouseup", 1)

    def close_request(self, xid):
        win = self.dpy.create_resource_object("window", xid)
        proto = self.dpy.intern_atom("WM_PROTOCOLS")
        delete = self.dpy.intern_atom("WM_DELETE_WINDOW")
        ev = protocol.event.ClientMessage(window=win, client_type=proto, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        win.send_event(ev, event_mask=0)
        self.dpy.flush()

    # ---- boxes ----

    def dismiss(self, m):
        """Answers the box: the chooser gets a path or Cancel, the quit
        question No, a question Yes or No, a message its OK."""
        labels = [b["label"].replace("&", "") for b in m["buttons"]]
        kind, text = m.get("kind"), m.get("text", "")
        if m.get("xid") != self.last_box and kind != "file":
            self.last_box = m.get("xid")
            self.boxes[re.sub(r"\d+|'[^']*'", "#", text)[:70]] += 1
            for d in DISAGREEMENTS:
                if d.search(text):
                    raise Failure("riri3Z asked vuvuDOD for something it had dropped: %r" % text)
        if text == QUIT_QUESTION:
            want = "No"
        elif kind == "file":
            choice = self.rng.random()
            if choice < 0.5 and len(self.files()) < 3:
                path = self.rng.choice([self.kit.sample, self.kit.sample, self.kit.garbage, self.kit.missing,
                                        self.kit.path("x" * 300)])
                self.note("chooser: type %s, Enter" % os.path.basename(path)[:40])
                self.xdo("windowfocus", m["xid"])
                self.xdo("key", "ctrl+a", "BackSpace")
                self.xdo("type", "--delay", 2, path)
                self.xdo("key", "Return")
                if self.rng.random() < 0.4:
                    # A menu pulled down at once, while the load goes on.
                    self.act_menu(None, hold=True)
                return
            want = "Cancel"
        elif kind == "yesno":
            want = self.rng.choice(["Yes", "No"])
        else:
            want = next((l for l in ("OK", "Close", "Cancel", "No") if l in labels), labels[0] if labels else None)
        self.note("box %r %r: %s" % (kind, text[:60], want))
        if want in labels and self.stuck % 2 == 0:
            self.click_at(*self.point_in(m["buttons"][labels.index(want)]["rect"]))
        else:
            self.xdo("windowfocus", m["xid"])
            self.xdo("key", "Escape" if want in ("No", "Cancel") else "Return")

    def settle(self, ui):
        """Dismisses boxes until none shows; a box still up after 15 tries
        (with waits between them) fails."""
        for turn in range(60):
            m = ui.get("modal")
            if not m:
                self.stuck = 0
                return ui
            if self.stuck >= 15:
                raise Failure("a box cannot be dismissed: %r %r" % (m.get("kind"), m.get("text")))
            self.dismiss(m)
            self.stuck += 1
            time.sleep(0.3 + 0.1 * self.stuck)
            ui = self.ui()
            if (ui.get("modal") or {}).get("xid") != m.get("xid"):
                self.stuck = 0
        raise Failure("boxes keep coming")

    # ---- what the map shows ----

    def windows(self, ui, app=True):
        return [w for w in ui["windows"] if app or w["kind"] != "VAppView"]

    def controls(self, ui, kinds=None):
        out = []
        for w in ui["windows"]:
            for c in w["controls"]:
                if c["visible"] and c["active"] and c["rect"][2] > 0 and c["rect"][3] > 0:
                    if kinds is None or c["kind"] in kinds:
                        out.append((w["title"], c))
        return out

    def files(self):
        for w in self.ui()["windows"]:
            for c in w["controls"]:
                if c["name"] == "FileListBox":
                    return c.get("rows", [])
        return []

    def app_xid(self, ui):
        return [w["xid"] for w in ui["windows"] if w["kind"] == "VAppView"][0]

    # ---- actions ----

    def act_click(self, ui):
        cs = self.controls(ui)
        if not cs:
            return
        title, c = self.rng.choice(cs)
        x, y = self.point_in(c["rect"])
        self.note("click %s/%s at %d,%d" % (title, c["name"], x, y))
        self.click_at(x, y)

    def act_drag(self, ui):
        cs = self.controls(ui, ("VScrollBar", "TransScrollBar_c", "VDial", "RotateDial_c", "VListBox"))
        if not cs or self.rng.random() < 0.3:
            g = self.graphics()
            if g:
                x0, y0 = self.point_in(g)
                x1, y1 = self.point_in(g)
                self.note("drag in the graphics window %d,%d -> %d,%d" % (x0, y0, x1, y1))
                self.drag(x0, y0, x1, y1)
            return
        title, c = self.rng.choice(cs)
        x0, y0 = self.point_in(c["rect"])
        x1, y1 = self.point_in(c["rect"])
        self.note("drag %s/%s %d,%d -> %d,%d" % (title, c["name"], x0, y0, x1, y1))
        self.drag(x0, y0, x1, y1)

    def act_type(self, ui):
        cs = self.controls(ui, ("VEditLine",))
        if not cs:
            return
        title, c = self.rng.choice(cs)
        text = self.rng.choice(TEXTS)
        enter = self.rng.random() < 0.6
        self.note("type %r into %s/%s%s" % (text[:20], title, c["name"], ", Enter" if enter else ""))
        self.click_at(*self.point_in(c["rect"]))
        self.xdo("key", "ctrl+a", "BackSpace")
        if text:
            self.xdo("type", "--delay", 2, "--", text)
        if enter:
            self.xdo("key", "Return")

    def act_key(self, ui):
        key = self.rng.choice(KEYS)
        self.note("key %s" % key)
        self.xdo("key", key)

    def act_menu(self, ui, hold=False):
        """A popup pulled down and an item chosen, or left with Escape;
        sometimes held down a while with keys and clicks going to it (what
        comes back from vuvuDOD meanwhile must wait for it)."""
        popup = self.rng.choice(sorted(MENUS))
        item = self.rng.choice(MENUS[popup] + "\x1b")
        hold = hold or self.rng.random() < 0.25
        self.note("menu alt+%s,%s %s" % (popup, " held," if hold else "", "Escape" if item == "\x1b" else item))
        if ui is not None:
            self.xdo("windowfocus", self.app_xid(ui))
        self.xdo("key", "alt+" + popup)
        time.sleep(0.1 + 0.3 * self.rng.random())
        if hold:
            end = time.time() + 0.5 + 2.5 * self.rng.random()
            while time.time() < end:
                if self.rng.random() < 0.5:
                    self.xdo("key", self.rng.choice(["Down", "Up", "Right", "Left", "a", "1"]))
                else:
                    self.xdo("mousemove", self.rng.randrange(1280), self.rng.randrange(1024))
                time.sleep(0.2)
        self.xdo("key", "Escape" if item == "\x1b" else item)

    def act_close(self, ui):
        ws = self.windows(ui, app=self.rng.random() < 0.1)
        if not ws:
            return
        w = self.rng.choice(ws)
        self.note("close box of %r" % w["title"])
        self.close_request(w["xid"])

    def press(self, ui, title, name):
        for t, c in self.controls(ui):
            if t == title and c["name"] == name:
                self.click_at(*self.point_in(c["rect"]))
                return True
        return False

    def act_data(self, ui):
        what = self.rng.choice(["LoadPushButton", "UnloadPushButton", "UnloadPushButton"])
        self.note("Data/%s" % what)
        if not self.press(ui, "Data", what):
            self.note("(Data not shown)")

    def act_create(self, ui):
        rows = [c for t, c in self.controls(ui, ("VListBox",)) if t == "Objects" and c["name"] == "ClassListBox"]
        if rows and rows[0].get("rows"):
            x, y, w, h = rows[0]["rect"]
            r = self.rng.randrange(len(rows[0]["rows"]))
            self.note("Objects type row %d (%s), Create" % (r, rows[0]["rows"][r]))
            self.click_at(x + w // 2, y + 2 + r * 18 + 9)
            time.sleep(0.2)
        else:
            self.note("Objects/CreateButton")
        self.press(ui, "Objects", "CreateButton")

    def act_wait(self, ui):
        s = 0.3 + 1.5 * self.rng.random()
        self.note("wait %.1f s" % s)
        time.sleep(s)

    def graphics(self):
        try:
            for w in self.dpy.screen().root.query_tree().children:
                if w.get_wm_name() == "vuvuDOD" and w.get_attributes().map_state == X.IsViewable:
                    g = w.get_geometry()
                    pos = w.translate_coords(self.dpy.screen().root, 0, 0)
                    return [-pos.x, -pos.y, g.width, g.height]
        except Exception as x:  # a window that went while we looked
            self.note("(graphics window: %s)" % x)
        return None

    ACTIONS = [("act_click", 30), ("act_drag", 10), ("act_type", 10), ("act_key", 6), ("act_menu", 14),
               ("act_close", 7), ("act_data", 10), ("act_create", 10), ("act_wait", 4)]

    def run(self):
        names = [a for a, w in self.ACTIONS]
        weights = [w for a, w in self.ACTIONS]
        while time.time() - self.t0 < self.seconds:
            ui = self.settle(self.ui())
            getattr(self, self.rng.choices(names, weights)[0])(ui)
            time.sleep(0.05 + 0.2 * self.rng.random())
        # The end: no menu held open (it takes all input, close requests
        # included), no box left, both alive, and riri3Z quits as asked.
        for turn in range(10):
            ui = self.ui()
            if not ui.get("menu_up"):
                break
            self.note("key Escape (a menu is still up)")
            self.xdo("key", "Escape")
            time.sleep(0.3)
        else:
            raise Failure("a menu stays up")
        self.settle(self.ui())
        self.alive()


def print_stacks(kit, monkey):
    """Where riri3Z and vuvuDOD are, when they still run (gdb, if there)."""
    pids = [("riri3Z", kit.inst.proc.pid if kit.inst.proc.poll() is None else None),
            ("vuvuDOD", monkey.peer if monkey is not None else None)]
    for name, pid in pids:
        if pid is None or not os.path.exists("/usr/bin/gdb"):
            continue
        try:
            out = subprocess.run(["gdb", "-p", str(pid), "-batch", "-nx", "-ex", "thread apply all bt 60"],
                                 capture_output=True, text=True, timeout=60).stdout
        except (OSError, subprocess.TimeoutExpired) as x:
            out = str(x)
        lines = [l for l in out.splitlines() if l.startswith(("#", "Thread"))]
        try:
            with open("/proc/%d/status" % pid) as f:
                print("%s: %s" % (name, " ".join(l.strip() for l in f if l.startswith(("State", "Sig", "Shd")))))
            print("%s's files: %s" % (name, " ".join("%s->%s" % (n, os.readlink("/proc/%d/fd/%s" % (pid, n)))
                                                    for n in sorted(os.listdir("/proc/%d/fd" % pid), key=int))))
        except OSError:
            pass
        print("%s's threads:" % name)
        print("\n".join(lines[:120]))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--kit", required=True, help="tests/riri3z/realpeer.py")
    ap.add_argument("--seed", type=int, default=None)
    ap.add_argument("--seconds", type=float, default=120)
    first = argparse.ArgumentParser(add_help=False)
    first.add_argument("--kit", required=True)
    sys.path.insert(0, os.path.dirname(os.path.abspath(first.parse_known_args()[0].kit)))
    import realpeer
    realpeer.add_arguments(ap)
    a = ap.parse_args()
    seed = a.seed if a.seed is not None else int.from_bytes(os.urandom(4), "big")
    print("seed %d" % seed, flush=True)
    if not os.environ.get("DISPLAY") or not realpeer.have_display():
        print("no X server: skipped")
        return 77
    kit = realpeer.Kit(a)
    # Printing goes to spool folders inside the installation.
    spool = kit.path("spool")
    os.makedirs(os.path.join(spool, "queue"))
    kit.inst.env["REZA_PRINT_SPOOL_DIR"] = spool
    kit.sample = kit.write_sample()
    kit.garbage = kit.path("garbage.nc")
    with open(kit.garbage, "wb") as f:
        f.write(b"CDF" + random.Random(seed).randbytes(200))
    kit.missing = kit.path("missing.DeDOR")
    config = kit.inst.write("sample.config", "datafile = %s\nbounds = on\n" % kit.sample)
    monkey = None
    try:
        kit.start(config)
        kit.started()
        kit.wait_for(kit.loaded, "the sample to load", 90)
        monkey = Monkey(kit, random.Random(seed), a.seconds)
        monkey.peer = kit.wait_for(kit.vuvudod_pid, "vuvuDOD's process")
        monkey.run()
        n = monkey.count
        rc = kit.quit()
        if rc != 2:
            raise Failure("riri3Z ended with %r on quit" % rc)
    except (Failure, kit.e.Failure) as x:
        print("FAILED (seed %d): %s" % (seed, x))
        if monkey is not None:
            print("the last %d actions:" % len(monkey.actions))
            print("\n".join(monkey.actions))
        print("riri3Z's log, the end:")
        print(kit.log()[-3000:])
        try:
            with open(kit.path("vuvuDOD.log"), errors="replace") as f:
                print("vuvuDOD's log, the end:")
                print(f.read()[-3000:])
        except OSError:
            pass
        print_stacks(kit, monkey)
        if os.environ.get("REZA_RANDOM_HOLD"):
            print("holding %s for a look" % kit.path("."), flush=True)
            time.sleep(float(os.environ["REZA_RANDOM_HOLD"]))
        return 1
    finally:
        kit.cleanup()
    print("passed: %d actions in %.0f s (seed %d); boxes seen:" % (n, time.time() - monkey.t0, seed))
    for text, k in monkey.boxes.most_common():
        print("  %3d  %s" % (k, text))
    return 0


if __name__ == "__main__":
    sys.exit(main())
