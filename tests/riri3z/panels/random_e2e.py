#!/usr/bin/python3
"""Seeded random input over riri3Z with the real vuvuDOD and the sample data
set loaded: clicks, drags and keys over the controls the widget map lists,
the menus, dialogs opened and closed in the middle of what they do, and
loading, unloading and loading again, for a given time.

    random_e2e.py --kit realpeer.py --riri3z PROG --vuvudod PROG --vrf FILE
                  --fonts DIR --sample medata_sample --app-e2e app_e2e.py
                  [--seed N] [--seconds S] [--record FILE]
    random_e2e.py --seed N --plan COUNT
    random_e2e.py --seed N --check-replay COUNT

Run under xvfb-run. It fails when riri3Z or vuvuDOD dies, when the widget
map stops answering, or when a box cannot be dismissed; it then prints the
seed and the last 30 actions. The seed is printed first.

The actions come from the seed alone: the seed gives a plan, a list of
actions with all their choices (which button, where in a control, what
text, which key), drawn before anything runs; a run carries out the plan
from its start for as long as it lasts, so a seed replays the same actions
in the same order. What each action meets (which controls show, which box
comes up) depends on timing; the choices an action makes about what it
meets, and the answers to boxes, come from that action's own generator,
so they never shift the actions after it. --plan prints the first COUNT
actions of the seed's plan; --record writes the actions a run carried out,
one a line, in the same form; --check-replay makes the plan twice in two
processes and fails when they differ.
"""
import argparse
import collections
import itertools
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
# under an open dialog, the slicer's plane of a grid gone).
DISAGREEMENTS = [re.compile(r"Unable to find \w+ with Id of"), re.compile(r"Object slicer plane not created"),
                 re.compile(r"Unable to find Dataclass")]
KEYS = ["Return", "Escape", "Tab", "Up", "Down", "Left", "Right", "space", "Page_Up", "Page_Down", "Home",
        "End", "BackSpace", "a", "1", "minus"]


ACTIONS = [("click", 30), ("drag", 10), ("type", 10), ("key", 6), ("menu", 14), ("close", 7), ("data", 10),
           ("create", 10), ("wait", 4)]
HOLD_KEYS = ["Down", "Up", "Right", "Left", "a", "1"]


class Failure(Exception):
    pass


class Step:
    """One planned action: its number, kind, choices and the seed of the
    generator for what it meets."""

    def __init__(self, number, kind, choice, seed):
        self.number, self.kind, self.choice, self.seed = number, kind, choice, seed

    def line(self):
        return "%d %s %s seed=%d" % (self.number, self.kind, json.dumps(self.choice, sort_keys=True), self.seed)


def menu_choice(rng, hold=False):
    """A popup, an item or Escape, and what is done while it is held."""
    popup = rng.choice(sorted(MENUS))
    item = rng.choice(MENUS[popup] + "\x1b")
    hold = hold or rng.random() < 0.25
    wait = round(0.1 + 0.3 * rng.random(), 3)
    held = []
    if hold:
        for _ in range(2 + rng.randrange(12)):
            if rng.random() < 0.5:
                held.append(["key", rng.choice(HOLD_KEYS)])
            else:
                held.append(["move", rng.randrange(1280), rng.randrange(1024)])
    return {"popup": popup, "item": item, "wait": wait, "held": held}


def plan(seed):
    """The seed's actions, one after another for ever. Every number an
    action needs is drawn here, a fixed count per kind, so the list depends
    on the seed alone."""
    rng = random.Random(seed)
    names = [a for a, w in ACTIONS]
    weights = [w for a, w in ACTIONS]
    for number in itertools.count(1):
        kind = rng.choices(names, weights)[0]
        at = lambda: [round(rng.random(), 6), round(rng.random(), 6)]
        if kind == "click":
            choice = {"control": round(rng.random(), 6), "at": at()}
        elif kind == "drag":
            choice = {"graphics": rng.random() < 0.3, "control": round(rng.random(), 6), "from": at(), "to": at()}
        elif kind == "type":
            choice = {"control": round(rng.random(), 6), "at": at(), "text": rng.choice(TEXTS),
                      "enter": rng.random() < 0.6}
        elif kind == "key":
            choice = {"key": rng.choice(KEYS)}
        elif kind == "menu":
            choice = menu_choice(rng)
        elif kind == "close":
            choice = {"app": rng.random() < 0.1, "window": round(rng.random(), 6)}
        elif kind == "data":
            choice = {"button": rng.choice(["LoadPushButton", "UnloadPushButton", "UnloadPushButton"]), "at": at()}
        elif kind == "create":
            choice = {"row": round(rng.random(), 6), "at": at()}
        else:
            choice = {"seconds": round(0.3 + 1.5 * rng.random(), 3)}
        choice["pause"] = round(0.05 + 0.2 * rng.random(), 3)
        yield Step(number, kind, choice, rng.getrandbits(32))


def pick(items, u):
    """The item a fraction from 0 to 1 points at."""
    return items[min(int(u * len(items)), len(items) - 1)]


class Monkey:
    def __init__(self, kit, seed, seconds, record=None):
        self.kit = kit
        self.seed = seed
        self.rng = random.Random(seed)  # replaced by each step's own
        self.seconds = seconds
        self.record = record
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

    def point_in(self, rect, at=None):
        """A point of the rectangle: at the fractions given, else drawn."""
        x, y, w, h = rect
        if at is None:
            at = [self.rng.random(), self.rng.random()]
        return x + min(int(at[0] * max(1, w)), max(1, w) - 1), y + min(int(at[1] * max(1, h)), max(1, h) - 1)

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
                    self.act_menu(None, menu_choice(self.rng, hold=True))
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

    def act_click(self, ui, c):
        cs = self.controls(ui)
        if not cs:
            self.note("click (no control shown)")
            return
        title, w = pick(cs, c["control"])
        x, y = self.point_in(w["rect"], c["at"])
        self.note("click %s/%s at %d,%d" % (title, w["name"], x, y))
        self.click_at(x, y)

    def act_drag(self, ui, c):
        cs = self.controls(ui, ("VScrollBar", "TransScrollBar_c", "VDial", "RotateDial_c", "VListBox"))
        if not cs or c["graphics"]:
            g = self.graphics()
            if g:
                x0, y0 = self.point_in(g, c["from"])
                x1, y1 = self.point_in(g, c["to"])
                self.note("drag in the graphics window %d,%d -> %d,%d" % (x0, y0, x1, y1))
                self.drag(x0, y0, x1, y1)
            else:
                self.note("drag (no graphics window)")
            return
        title, w = pick(cs, c["control"])
        x0, y0 = self.point_in(w["rect"], c["from"])
        x1, y1 = self.point_in(w["rect"], c["to"])
        self.note("drag %s/%s %d,%d -> %d,%d" % (title, w["name"], x0, y0, x1, y1))
        self.drag(x0, y0, x1, y1)

    def act_type(self, ui, c):
        cs = self.controls(ui, ("VEditLine",))
        if not cs:
            self.note("type (no edit line shown)")
            return
        title, w = pick(cs, c["control"])
        text, enter = c["text"], c["enter"]
        self.note("type %r into %s/%s%s" % (text[:20], title, w["name"], ", Enter" if enter else ""))
        self.click_at(*self.point_in(w["rect"], c["at"]))
        self.xdo("key", "ctrl+a", "BackSpace")
        if text:
            self.xdo("type", "--delay", 2, "--", text)
        if enter:
            self.xdo("key", "Return")

    def act_key(self, ui, c):
        self.note("key %s" % c["key"])
        self.xdo("key", c["key"])

    def act_menu(self, ui, c):
        """A popup pulled down and an item chosen, or left with Escape;
        sometimes held down a while with keys and moves going to it (what
        comes back from vuvuDOD meanwhile must wait for it)."""
        popup, item, held = c["popup"], c["item"], c["held"]
        self.note("menu alt+%s,%s %s" % (popup, " held," if held else "", "Escape" if item == "\x1b" else item))
        if ui is not None:
            self.xdo("windowfocus", self.app_xid(ui))
        self.xdo("key", "alt+" + popup)
        # Time decides only how long: the menu is waited for, then held.
        self.wait_menu(c["wait"])
        for h in held:
            if h[0] == "key":
                self.xdo("key", h[1])
            else:
                self.xdo("mousemove", h[1], h[2])
            time.sleep(0.2)
        self.xdo("key", "Escape" if item == "\x1b" else item)

    def wait_menu(self, least):
        """At least that long, and until a menu is up (at most 2 s more)."""
        time.sleep(least)
        end = time.time() + 2
        while time.time() < end:
            if self.ui().get("menu_up"):
                return
            time.sleep(0.05)

    def act_close(self, ui, c):
        ws = self.windows(ui, app=c["app"])
        if not ws:
            self.note("close box (no window)")
            return
        w = pick(ws, c["window"])
        self.note("close box of %r" % w["title"])
        self.close_request(w["xid"])

    def press(self, ui, title, name, at=None):
        for t, c in self.controls(ui):
            if t == title and c["name"] == name:
                self.click_at(*self.point_in(c["rect"], at))
                return True
        return False

    def act_data(self, ui, c):
        what = c["button"]
        self.note("Data/%s" % what)
        if not self.press(ui, "Data", what, c["at"]):
            self.note("(Data not shown)")

    def act_create(self, ui, c):
        rows = [w for t, w in self.controls(ui, ("VListBox",)) if t == "Objects" and w["name"] == "ClassListBox"]
        if rows and rows[0].get("rows"):
            x, y, w, h = rows[0]["rect"]
            r = pick(range(len(rows[0]["rows"])), c["row"])
            self.note("Objects type row %d (%s), Create" % (r, rows[0]["rows"][r]))
            self.click_at(x + w // 2, y + 2 + r * 18 + 9)
            time.sleep(0.2)
        else:
            self.note("Objects/CreateButton")
        self.press(ui, "Objects", "CreateButton", c["at"])

    def act_wait(self, ui, c):
        self.note("wait %.1f s" % c["seconds"])
        time.sleep(c["seconds"])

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

    def run(self):
        out = open(self.record, "w") if self.record else None
        try:
            for step in plan(self.seed):
                if time.time() - self.t0 >= self.seconds:
                    break
                # Everything the step meets draws from its own generator.
                self.rng = random.Random(step.seed)
                if out:
                    out.write(step.line() + "\n")
                    out.flush()
                ui = self.settle(self.ui())
                getattr(self, "act_" + step.kind)(ui, step.choice)
                time.sleep(step.choice["pause"])
        finally:
            if out:
                out.close()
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


def check_replay(seed, count):
    """The plan made in two processes (with different hash seeds) and here:
    all three the same."""
    outs = []
    for hashseed in ("1", "2"):
        env = dict(os.environ, PYTHONHASHSEED=hashseed)
        r = subprocess.run([sys.executable, os.path.abspath(__file__), "--seed", str(seed), "--plan", str(count)],
                           capture_output=True, text=True, env=env, timeout=60)
        if r.returncode != 0:
            print(r.stdout + r.stderr)
            return 1
        outs.append(r.stdout.splitlines())
    here = [st.line() for st in itertools.islice(plan(seed), count)]
    if not (outs[0] == outs[1] == here) or len(here) != count:
        print("FAILED: the plan of seed %d differs between replays" % seed)
        for a, b in zip(outs[0], outs[1]):
            if a != b:
                print("  %s\n  %s" % (a, b))
                break
        return 1
    kinds = collections.Counter(l.split(" ")[1] for l in here)
    print("passed: seed %d plans the same %d actions twice (%s)" %
          (seed, count, ", ".join("%s %d" % kv for kv in sorted(kinds.items()))))
    return 0


def main():
    # The plan alone needs no programs, no X server.
    alone = argparse.ArgumentParser(add_help=False)
    alone.add_argument("--seed", type=int, default=None)
    alone.add_argument("--plan", type=int, default=None)
    alone.add_argument("--check-replay", type=int, default=None)
    pa = alone.parse_known_args()[0]
    if pa.plan is not None or pa.check_replay is not None:
        if pa.seed is None:
            print("--plan and --check-replay need --seed")
            return 2
        if pa.check_replay is not None:
            return check_replay(pa.seed, pa.check_replay)
        for st in itertools.islice(plan(pa.seed), pa.plan):
            print(st.line())
        return 0
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--kit", required=True, help="tests/riri3z/realpeer.py")
    ap.add_argument("--seed", type=int, default=None)
    ap.add_argument("--seconds", type=float, default=120)
    ap.add_argument("--record", default=None, help="writes the actions carried out, one a line")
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
        monkey = Monkey(kit, seed, a.seconds, a.record)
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
