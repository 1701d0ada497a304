#!/usr/bin/python3
"""riri3Z as a whole program under an X server, with the scriptable stand-in
for vuvuDOD: start-up, configuration, pop-ups, quit, and failures at start.

    app_e2e.py --riri3z PROG --peer PEER --vrf FILE SCENARIO

Run under xvfb-run. Each scenario builds a fresh installation folder (the
resource file and the stand-in installed as vuvuDOD) and checks what the
program and the stand-in did.
"""
import argparse
import fcntl
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from Xlib import X, display, protocol

A = None


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


def wait_for(cond, what, timeout=20.0):
    end = time.time() + timeout
    while time.time() < end:
        v = cond()
        if v:
            return v
        time.sleep(0.05)
    raise Failure("timed out waiting for " + what)


class Install:
    def __init__(self, vrf=None, peer=True, script=None):
        self.dir = tempfile.mkdtemp(prefix="riri3z_e2e_")
        self.run = os.path.join(self.dir, "run")
        os.mkdir(self.run)
        if vrf is None:
            shutil.copy(A.vrf, os.path.join(self.dir, "riri3Z.vrf"))
        else:
            with open(os.path.join(self.dir, "riri3Z.vrf"), "w") as f:
                f.write(vrf)
        if peer:
            shutil.copy(A.peer, os.path.join(self.dir, "vuvuDOD"))
        self.env = dict(os.environ, REZA_PATH=self.dir, REZA_RUNTIME_DIR=self.run,
                        REZA_UI_MAP=os.path.join(self.dir, "ui.json"))
        if script is not None:
            p = os.path.join(self.dir, "script")
            with open(p, "w") as f:
                f.write(script)
            self.env["REZA_PEER_SCRIPT"] = p
        self.proc = None

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, text):
        with open(self.path(name), "w") as f:
            f.write(text)
        return self.path(name)

    def start(self, *args):
        self.proc = subprocess.Popen([A.riri3z] + list(args), cwd=self.dir, env=self.env)

    def log(self):
        try:
            with open(self.path("riri3Z.log"), errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def peer_log(self):
        try:
            with open(self.path("peer.log")) as f:
                return [l.rstrip("\n") for l in f]
        except OSError:
            return []

    def peer_pid(self):
        try:
            with open(self.path("peer.log.pid")) as f:
                return int(f.read())
        except (OSError, ValueError):
            return None

    def uimap(self):
        """The widget map as riri3Z writes it on SIGUSR1. The old file goes
        first, so what is read was written after the request; a request
        lost under load is sent again."""
        p = self.path("ui.json")
        end = time.time() + 30
        while True:
            try:
                os.remove(p)
            except FileNotFoundError:
                pass
            os.kill(self.proc.pid, signal.SIGUSR1)
            try:
                wait_for(lambda: os.path.exists(p) or self.proc.poll() is not None, "the widget map", 5)
            except Failure:
                pass
            if os.path.exists(p):
                with open(p) as f:
                    return json.load(f)
            if self.proc.poll() is not None or time.time() > end:
                raise Failure("no widget map")

    def modal(self):
        if self.proc.poll() is not None:
            return None
        return self.uimap().get("modal")

    def click(self, rect):
        x, y = rect[0] + rect[2] // 2, rect[1] + rect[3] // 2
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)

    def answer(self, label, text=None):
        m = wait_for(lambda: self.modal(), "a box")
        if text is not None:
            check(m["text"] == text, "box text %r, expected %r" % (m["text"], text))
        for b in m["buttons"]:
            if b["label"].replace("&", "") == label:
                def closed():
                    if self.proc.poll() is not None:
                        return True
                    now = self.modal()
                    return now is None or now.get("xid") != m.get("xid")
                # A box that has only just appeared may not take the first
                # click yet: try again while it stays.
                end = time.time() + 40
                attempt = -1
                while attempt < 3 or time.time() < end:
                    attempt += 1
                    time.sleep(0.2)
                    if attempt % 2 == 0:
                        self.click(b["rect"])
                    else:
                        # The keyboard: Enter takes the default (Yes, OK),
                        # Escape answers No.
                        subprocess.run(["xdotool", "windowfocus", str(m["xid"])])
                        subprocess.run(["xdotool", "key", "Escape" if label == "No" else "Return"])
                    try:
                        wait_for(closed, "the box to close", 3)
                        return m
                    except Failure:
                        pass
                raise Failure("the box %r did not close" % m["text"])
        raise Failure("no button %r in %r" % (label, m))

    def close_main(self):
        ui = self.uimap()
        xid = [w["xid"] for w in ui["windows"] if w["kind"] == "VAppView"]
        check(xid, "the application view is shown")
        d = display.Display()
        win = d.create_resource_object("window", xid[0])
        proto = d.intern_atom("WM_PROTOCOLS")
        delete = d.intern_atom("WM_DELETE_WINDOW")
        ev = protocol.event.ClientMessage(window=win, client_type=proto, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        win.send_event(ev, event_mask=0)
        # A round trip: the server has delivered the event before the
        # connection closes (a close right after a flush can lose it).
        d.sync()
        d.close()

    def ask_to_quit(self):
        """The close box until the quit question shows. A close request
        that arrives while the toolkit is still busy with the last box is
        dropped: it is sent again while no box shows."""
        end = time.time() + 60
        sent = None
        while time.time() < end:
            m = self.modal()
            if m and m.get("kind") == "yesno":
                return
            if m is None and (sent is None or time.time() - sent > 4):
                self.close_main()
                sent = time.time()
            time.sleep(0.1)
        raise Failure("no quit question")

    def quit(self):
        self.ask_to_quit()
        self.answer("Yes", "Are you ready to quit?")
        rc = self.proc.wait(15)
        return rc

    def no_child_left(self):
        pid = self.peer_pid()
        if pid is None:
            return True
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return True
        # A zombie of a reaped parent is not ours; look at its state.
        try:
            with open("/proc/%d/stat" % pid) as f:
                return f.read().split()[2] == "Z"
        except OSError:
            return True

    def cleanup(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        pid = self.peer_pid()
        if pid:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        shutil.rmtree(self.dir, ignore_errors=True)


def started(inst):
    wait_for(lambda: "riri3Z keeps the normal thread priority" in inst.log(), "the start-up")


def scenario_config(inst):
    """Start-up with a configuration that has one typo: the rest loads in
    record order, statement lines, the error box after each end of busy,
    quit with exit code 2."""
    inst.write("set.nc", "CDF\x01" + "\0" * 60)  # a netCDF header: riri3Z reads it before loading
    cfg = inst.write("site.config", "datafile = set.nc\naspeed = 2\nfoo bar\n")
    inst.start("site.config")
    started(inst)
    wait_for(lambda: "MSG_SYNC" in inst.peer_log(), "the configuration's records")
    # The tool palette's records (made at start-up) are not the configuration's.
    records = [l for l in inst.peer_log() if not l.startswith("MSG_TOOL_")]
    names = [l.split(" ")[0] for l in records]
    check(names == ["MSG_OPEN_WINDOW", "MSG_UNLOAD_ALL", "MSG_FRAME_INTERVAL", "MSG_Z_STRETCH", "MSG_ANNOTATION",
                    "MSG_CONFIGURE", "MSG_LOAD", "MSG_FRAME_INTERVAL", "MSG_CONFIGURE", "MSG_FRAME", "MSG_SET_FLAG",
                    "MSG_SYNC"], "record order %r" % names)
    check(records[0] == "MSG_OPEN_WINDOW window_id=1 x=180 y=162 width=680 height=556", records[0])
    log = inst.log()
    check("msgprintf(99): Animation Speed = 2.000000" in log, "statement line in the message window")
    check("Line 3: Syntax Error near 'bar'" in log, "syntax error line")
    text = "The configuration file contained errors:\n\n  Line 3: Syntax Error near 'bar'"
    inst.answer("OK", text)  # BACK_LOADED
    inst.answer("OK", text)  # BACK_DONE, which clears them
    time.sleep(0.5)
    check(inst.modal() is None, "no third box")
    ui = inst.uimap()
    check(ui["wait"] == 0, "the busy state ended")
    rc = inst.quit()
    check(rc == 2, "exit code %r" % rc)
    wait_for(inst.no_child_left, "vuvuDOD to end", 5)
    check(os.listdir(inst.run) == [], "run directory left: %r" % os.listdir(inst.run))


def scenario_messages(inst):
    """Three BACK_MESSAGE records give three boxes, one after another; No to
    the quit question keeps both programs."""
    inst.env["REZA_PEER_SCRIPT"] = inst.write(
        "script", "start BACK_MESSAGE i:1 t:one\nstart BACK_MESSAGE i:0 t:two\nstart BACK_MESSAGE i:3 t:three\n"
                  "on MSG_QUIT exit 2\n")
    inst.start()
    started(inst)
    for t in ("one", "two", "three"):
        m = inst.answer("OK", t)
        check(m["title"] == "riri3Z Message", "title %r" % m["title"])
    time.sleep(0.5)
    check(inst.modal() is None, "no fourth box")
    inst.ask_to_quit()
    inst.answer("No", "Are you ready to quit?")
    time.sleep(0.5)
    check(inst.proc.poll() is None, "riri3Z still runs after No")
    check(not inst.no_child_left(), "vuvuDOD still runs after No")
    check(inst.quit() == 2, "exit code 2")
    wait_for(inst.no_child_left, "vuvuDOD to end", 5)


ENDED = "vuvuDOD has ended.\n\nNothing can be loaded, shown or printed until riri3Z is started again."


def scenario_peer_killed(inst):
    """vuvuDOD killed while riri3Z waits for it, animating, with a drawing
    pass under way: one line and one box, every busy state ends, a load is
    refused with a box, riri3Z lives, quit exits 2."""
    # The stand-in never answers the configuration's MSG_SYNC: riri3Z stays busy.
    inst.env["REZA_PEER_SCRIPT"] = inst.write("script", "start BACK_STATUS t:Rendering\n")
    inst.write("site.config", "animation = forward\n")
    inst.start("site.config")
    started(inst)
    wait_for(lambda: "MSG_SYNC" in [l.split(" ")[0] for l in inst.peer_log()], "the configuration's records")
    status = lambda: (control(inst, "Control Panel", "TimeTextBox") or {}).get("value")
    wait_for(lambda: status() == "Rendering", "the status of the drawing pass")
    check(inst.uimap()["wait"] > 0, "busy while vuvuDOD works")
    pid = wait_for(inst.peer_pid, "the stand-in's pid")
    os.kill(pid, signal.SIGKILL)
    inst.answer("OK", ENDED)
    ui = inst.uimap()
    check(ui["wait"] == 0, "the busy state ended: %r" % ui["wait"])
    check(status() != "Rendering", "the panel still shows a drawing pass")
    check(inst.log().count("vuvuDOD has ended;") == 1, "one line")
    # A load is refused before its file box opens, and leaves nothing busy.
    menu(inst, "l")
    inst.answer("OK", "Load Data File needs vuvuDOD, which has ended.\nStart riri3Z again to go on.")
    time.sleep(0.5)
    check(inst.modal() is None, "no box after the refusal")
    check(inst.uimap()["wait"] == 0, "nothing busy after the refused load")
    check(inst.proc.poll() is None, "riri3Z lives on")
    check(inst.quit() == 2, "exit code 2")


def scenario_no_started(inst):
    """A stand-in that never answers the handshake: quit ends both."""
    inst.env["REZA_PEER_SCRIPT"] = inst.write("script", "no-started\n")
    inst.start()
    started(inst)
    wait_for(inst.peer_pid, "the stand-in's pid")
    check(inst.quit() == 2, "exit code 2")
    wait_for(inst.no_child_left, "vuvuDOD to end", 5)
    check(os.listdir(inst.run) == [], "run directory left")


def scenario_same_second(inst):
    """Two riri3Z started at once, beside runs that hold the link numbers of
    these seconds: each takes a free number and works with its own
    vuvuDOD."""
    now = int(time.time())
    for n in range(now - 1, now + 10):
        os.mkdir(os.path.join(inst.run, "reza-%d-%d" % (os.getuid(), n)), 0o700)
    other = Install()
    other.env["REZA_RUNTIME_DIR"] = inst.run
    try:
        inst.start()
        other.start()
        for one in (inst, other):
            started(one)
            wait_for(lambda: any(l.startswith("MSG_OPEN_WINDOW") for l in one.peer_log()), "the link to work")
            check("is in use; took " in one.log(), "the log line of the number taken")
        check(inst.peer_pid() != other.peer_pid(), "one vuvuDOD each")
        for one in (inst, other):
            check(one.quit() == 2, "exit code 2")
            wait_for(one.no_child_left, "vuvuDOD to end", 5)
    finally:
        other.cleanup()


def ended_by_signal(inst, sig):
    inst.proc.send_signal(sig)
    rc = inst.proc.wait(30)
    check(rc == 2, "exit code %r after signal %d" % (rc, sig))
    wait_for(inst.no_child_left, "vuvuDOD to end", 10)
    check(os.listdir(inst.run) == [], "run directory left after signal %d: %r" % (sig, os.listdir(inst.run)))


def scenario_signals(inst):
    """SIGTERM, SIGHUP and SIGINT end riri3Z as Yes to the quit question does,
    without the question: vuvuDOD asked to end, the run directory removed,
    exit code 2; also while a box is open."""
    for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        one = inst if sig == signal.SIGTERM else Install()
        try:
            one.start()
            started(one)
            wait_for(lambda: any(l.startswith("MSG_OPEN_WINDOW") for l in one.peer_log()), "the link to work")
            check(os.listdir(one.run), "the run directory")
            if sig == signal.SIGHUP:
                one.ask_to_quit()
            ended_by_signal(one, sig)
            check("MSG_QUIT" in [l.split(" ")[0] for l in one.peer_log()], "vuvuDOD was asked to end: %r" % one.peer_log())
            check("riri3Z: asked to end by a signal" in one.log(), "the log line")
        finally:
            if one is not inst:
                one.cleanup()


def scenario_signal_peer_killed(inst):
    """vuvuDOD killed, then SIGTERM: riri3Z still removes its run directory
    and exits 2."""
    inst.start()
    started(inst)
    pid = wait_for(inst.peer_pid, "the stand-in's pid")
    os.kill(pid, signal.SIGKILL)
    wait_for(lambda: "vuvuDOD has ended" in inst.log(), "the line about vuvuDOD")
    ended_by_signal(inst, signal.SIGTERM)


def run_plain(inst, env=None, cwd=None):
    p = subprocess.run([A.riri3z], cwd=cwd or inst.dir, env=env or inst.env, timeout=30)
    return p.returncode


def scenario_no_reza_path(inst):
    """Without REZA_PATH the log of the current folder says why; it is
    emptied first, unless another run writes it (holds it locked), which
    keeps its lines."""
    env = dict(inst.env)
    del env["REZA_PATH"]
    cwd = inst.path("cwd")
    os.mkdir(cwd)
    path = os.path.join(cwd, "riri3Z.log")
    for in_use in (True, False):
        with open(path, "a") as other:
            other.write("\nthe other run's line")
            other.flush()
            if in_use:
                fcntl.flock(other, fcntl.LOCK_SH)
            check(run_plain(inst, env, cwd) == 1, "exit code 1")
        with open(path) as f:
            log = f.read()
        check("main(128): Unable to get REZA_PATH environment variable" in log, log)
        check("main(129): Program terminated" in log, log)
        check(("the other run's line" in log) == in_use, "the other run's line kept: %r" % log)


def scenario_no_vuvudod(inst):
    os.remove(inst.path("vuvuDOD"))
    check(run_plain(inst) == 1, "exit code 1")
    check("Unable to Start Session '%s/vuvuDOD' reason = " % inst.dir in inst.log(), inst.log())


def scenario_corrupt_vrf(inst):
    with open(inst.path("riri3Z.vrf"), "w") as f:
        f.write("vrf 1\ndialog \"AboutDialog\" size 10\n")
    check(run_plain(inst) == 1, "exit code 1")
    check("Unable to Init Dials from Resource File" in inst.log(), inst.log())
    wait_for(inst.no_child_left, "no vuvuDOD left", 5)
    check(os.listdir(inst.run) == [], "run directory left")


def close_by_window_manager(name):
    """Asks the shown top-level X window of that name to close, as a window
    manager's close box does."""
    d = display.Display()
    try:
        for w in d.screen().root.query_tree().children:
            try:
                if w.get_wm_name() != name or w.get_attributes().map_state != X.IsViewable:
                    continue
            except Exception:
                continue
            proto = d.intern_atom("WM_PROTOCOLS")
            delete = d.intern_atom("WM_DELETE_WINDOW")
            check(delete in (w.get_wm_protocols() or []), "the window %r takes WM_DELETE_WINDOW" % name)
            w.send_event(protocol.event.ClientMessage(window=w, client_type=proto,
                                                      data=(32, [delete, X.CurrentTime, 0, 0, 0])),
                         event_mask=0)
            d.sync()
            return
        raise Failure("no window %r" % name)
    finally:
        d.close()


def window_geometry(name):
    """(width, height, x, y) of the shown top-level X window of that name, or
    None."""
    d = display.Display()
    try:
        root = d.screen().root
        for w in root.query_tree().children:
            try:
                if w.get_wm_name() != name or w.get_attributes().map_state != X.IsViewable:
                    continue
                g = w.get_geometry()
                pos = w.translate_coords(root, 0, 0)
                return g.width, g.height, -pos.x, -pos.y
            except Exception:
                continue
        return None
    finally:
        d.close()


def menu(inst, key):
    """Chooses a File item by its underlined letter."""
    ui = inst.uimap()
    xid = [w["xid"] for w in ui["windows"] if w["kind"] == "VAppView"][0]
    subprocess.run(["xdotool", "mousemove", "60", "30"], check=True)
    subprocess.run(["xdotool", "windowfocus", str(xid)], check=True)
    subprocess.run(["xdotool", "key", "alt+f"], check=True)
    time.sleep(0.3)
    subprocess.run(["xdotool", "key", key], check=True)
    time.sleep(0.3)


def control(inst, dialog_title, name):
    for w in inst.uimap()["windows"]:
        if w["title"] == dialog_title:
            for c in w["controls"]:
                if c["name"] == name:
                    return c
    return None


def set_up_print(inst, mode, path):
    menu(inst, "u")
    wait_for(lambda: control(inst, "Printer Set Up", "OkButton"), "the printer set-up dialog")
    # A click that comes before the dialog takes the focus sends the typing
    # elsewhere (a letter may even press a button's shortcut and open the file
    # box): close what opened and type again.
    for attempt in range(3):
        line = control(inst, "Printer Set Up", "FileNameEditLine")
        inst.click(line["rect"])
        time.sleep(0.2)
        subprocess.run(["xdotool", "key", "ctrl+a", "BackSpace"], check=True)
        subprocess.run(["xdotool", "type", "--delay", "5", path], check=True)
        try:
            wait_for(lambda: control(inst, "Printer Set Up", "FileNameEditLine")["value"] == path, "the typed name", 5)
            break
        except Failure:
            if attempt == 2:
                raise
            # Escape closes a box and does nothing in the dialog itself.
            subprocess.run(["xdotool", "key", "Escape"], check=True)
            wait_for(lambda: not inst.modal(), "the stray box to close", 5)
    # The mode last: typing that went astray may have pressed a shortcut
    # (the "g" of "&Graphics window").
    choose_and_close(inst, ("FileRadioButton", "ScreenRadioButton" if mode == "screen" else "WindowRadioButton"))


def choose_and_close(inst, radios):
    """Turns the radio buttons of the printer set-up on and closes it with
    OK. A click before the dialog takes input is lost: click until the
    mode shows."""
    for radio in radios:
        for attempt in range(5):
            inst.click(control(inst, "Printer Set Up", radio)["rect"])
            try:
                wait_for(lambda: control(inst, "Printer Set Up", radio)["value"] == 1, "the mode", 2)
                break
            except Failure:
                if attempt == 4:
                    raise
    inst.click(control(inst, "Printer Set Up", "OkButton")["rect"])
    wait_for(lambda: not control(inst, "Printer Set Up", "OkButton"), "the dialog to close")


def set_up_printer(inst, mode):
    """The printer set-up: the first print queue, and the window or the
    screen."""
    menu(inst, "u")
    wait_for(lambda: control(inst, "Printer Set Up", "OkButton"), "the printer set-up dialog")
    choose_and_close(inst, ("PrinterRadioButton", "ScreenRadioButton" if mode == "screen" else "WindowRadioButton"))


def rgb_of(path, crop):
    w, h, x, y = crop
    return subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "-depth", "8", "rgb:-"],
                          capture_output=True, check=True).stdout


def screen_size():
    d = display.Display()
    try:
        s = d.screen()
        return s.width_in_pixels, s.height_in_pixels
    finally:
        d.close()


def differing_pixels(a, b, width, tolerance):
    """The pixels of the RGB pictures a and b (one size, top row first,
    width pixels a row) that have a channel further apart than tolerance:
    their count and their bounding box (x0, y0, x1, y1), None when none."""
    import numpy
    pa = numpy.frombuffer(a, dtype=numpy.uint8).reshape(-1, width, 3).astype(numpy.int16)
    pb = numpy.frombuffer(b, dtype=numpy.uint8).reshape(-1, width, 3).astype(numpy.int16)
    far = (numpy.abs(pa - pb) > tolerance).any(axis=2)
    ys, xs = numpy.nonzero(far)
    if not len(xs):
        return 0, None
    return len(xs), (int(xs.min()), int(ys.min()), int(xs.max()), int(ys.max()))


def install_real(inst):
    """Puts the real vuvuDOD, its fonts and the sample data set
    (data/SAMPLE.DeDOR) into the installation, drawing in software."""
    shutil.copy(A.vuvudod, inst.path("vuvuDOD"))
    for f in os.listdir(A.fonts):
        shutil.copy(os.path.join(A.fonts, f), inst.path(f))
    os.mkdir(inst.path("data"))
    subprocess.run([A.sample, "write", inst.path("data/SAMPLE")], check=True, capture_output=True)
    inst.env["LIBGL_ALWAYS_SOFTWARE"] = "1"


def start_real(inst):
    """riri3Z with the real vuvuDOD and the sample data set loaded; the
    graphics window's geometry once the load has ended."""
    install_real(inst)
    inst.write("sample.config", "datafile = data/SAMPLE.DeDOR\naspeed = 2\n")
    inst.start("sample.config")
    started(inst)
    geo = wait_for(lambda: window_geometry("vuvuDOD"), "the graphics window")
    check(geo[:2] == (680, 556), "graphics window %r" % (geo,))
    check("msgprintf(99): Animation Speed = 2.000000" in inst.log(), "statement line")
    wait_for(lambda: inst.uimap()["wait"] == 0, "the busy state to end")
    return geo


def scenario_real(inst):
    """The real vuvuDOD and the sample data set: the graphics window, the
    busy state ending on BACK_LOADED, screen and window dumps, quit."""
    geo = start_real(inst)

    shot = inst.path("screen.gif")
    set_up_print(inst, "screen", shot)
    # The dump is compared with the screen after it: on a loaded machine the
    # windows may still be drawing, so the screen is let settle first (two
    # takes alike, half a second apart).
    ref = inst.path("ref.png")
    sw, sh = screen_size()
    whole = (sw, sh, 0, 0)
    last = None
    end = time.time() + 30
    while time.time() < end:
        subprocess.run(["import", "-window", "root", ref], check=True)
        now = rgb_of(ref, whole)
        if now == last:
            break
        last = now
        time.sleep(0.5)
    menu(inst, "p")
    inst.answer("OK", "Screen Dumped to '%s'" % shot)
    # The whole screen, every pixel of it.
    size = subprocess.run(["identify", "-format", "%w %h", shot], capture_output=True, text=True).stdout
    check(size == "%d %d" % (sw, sh), "the screen dump is %r, the screen %d x %d" % (size, sw, sh))
    dumped = rgb_of(shot, whole)
    # Up to 256 colours the dump is the screen exactly; beyond, each pixel is
    # the nearest of the 6x7x6 cube, within half a step of the cube.
    tolerance = 26 if "the picture was reduced" in inst.log() else 0
    # The box lay over the menu bar, which riri3Z draws again once the box
    # has gone; on a loaded machine the screen is taken again until it has.
    # A small part that the dump caught while it changed (a 60 s wait did
    # not end it on a loaded machine of two cores) may differ: at most a
    # hundredth of the screen, far less than a window, or a picture cut short
    # or painted over.
    end = time.time() + 60
    while True:
        subprocess.run(["import", "-window", "root", ref], check=True)
        now = rgb_of(ref, whole)
        check(len(now) == len(dumped), "the screen changed its size")
        count, box = differing_pixels(dumped, now, sw, tolerance)
        if count == 0 or time.time() > end:
            break
        time.sleep(0.25)
    check(count <= sw * sh // 100,
          "the dump differs from the screen by more than %d in %d pixels, within %r" % (tolerance, count, box))

    dump = inst.path("window.gif")
    set_up_print(inst, "window", dump)
    menu(inst, "p")
    inst.answer("OK", "Graphics Window Dumped to '%s'" % dump)
    size = subprocess.run(["identify", "-format", "%w %h", dump], capture_output=True, text=True).stdout
    check(size == "680 556", "vuvuDOD's dump is %r" % size)

    # The graphics window's close is no quit: the window and vuvuDOD stay.
    close_by_window_manager("vuvuDOD")
    time.sleep(1.5)
    check(window_geometry("vuvuDOD") == geo, "the graphics window after its close")
    check("vuvuDOD has ended" not in inst.log(), "vuvuDOD ended on its window's close")
    check(inst.modal() is None, "a box after the graphics window's close")

    check(inst.quit() == 2, "exit code 2")
    wait_for(inst.no_child_left, "vuvuDOD to end", 10)
    check(os.listdir(inst.run) == [], "run directory left")


def choose_file(inst, path):
    """The file chooser that comes up gets the path typed and Enter."""
    m = wait_for(lambda: (lambda m: m if m and m.get("kind") == "file" else None)(inst.modal()), "the chooser")
    subprocess.run(["xdotool", "windowfocus", str(m["xid"])], check=True)
    subprocess.run(["xdotool", "key", "End", "shift+Home", "BackSpace"], check=True)
    subprocess.run(["xdotool", "type", "--delay", "2", path], check=True)
    subprocess.run(["xdotool", "key", "Return"], check=True)
    wait_for(lambda: (inst.modal() or {}).get("xid") != m["xid"], "the chooser to close")


def scenario_real_memory_escape(inst):
    """Started with a memory limit of 1 MB and the sample: the drawing pass
    that fails for want of memory reports once, however often it fails; the
    user answers the box, loads a configuration with a limit of 1024 MB,
    then loads the data set again, which loads and draws without an error."""
    install_real(inst)
    inst.write("small.config", "mem_max = 1\nbounds = on\ndatafile = data/SAMPLE.DeDOR\n")
    big = inst.write("big.config", "mem_max = 1024\n")
    inst.start("small.config")
    started(inst)
    vlog = lambda: open(inst.path("vuvuDOD.log"), errors="replace").read()
    failure = "A call to allocate memory has failed"
    box = wait_for(lambda: inst.modal(), "the box of the failing pass", 60)
    check(failure in box["text"], "the box: %r" % box["text"])
    inst.answer("OK")
    # The pass goes on failing, once a second, without a box.
    time.sleep(4)
    check(inst.modal() is None, "a box again: %r" % inst.modal())
    check(vlog().count("puprintf(39)") == 1, "reports raised again:\n%s" % vlog()[-2000:])
    menu(inst, "c")
    choose_file(inst, big)
    wait_for(lambda: "MemoryMax = 1073741824" in inst.log(), "the configuration's limit")
    menu(inst, "l")
    choose_file(inst, inst.path("data/SAMPLE.DeDOR"))
    loads = lambda: vlog().count("Loading Data File")
    wait_for(lambda: loads() == 2, "the second load")
    wait_for(lambda: inst.uimap()["wait"] == 0, "the load to end", 60)
    before = vlog().count(failure)
    # A drawing pass or two under the new limit: no failure, no box.
    time.sleep(3)
    check(vlog().count(failure) == before, "the pass still fails:\n%s" % vlog()[-2000:])
    check(inst.modal() is None, "a box after the escape: %r" % inst.modal())
    check(inst.quit() == 2, "exit code 2")


def own_x_server():
    """An X server of the scenario's own (Xvfb on a free display): its
    process and its display name."""
    r, w = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    with os.fdopen(r) as f:
        number = f.readline().strip()
    check(number.isdigit(), "Xvfb did not name its display")
    return proc, ":" + number


def child_named(parent, name):
    """The process id of parent's child running name, or None."""
    out = subprocess.run(["ps", "-o", "pid=,comm=", "--ppid", str(parent)], capture_output=True, text=True).stdout
    for line in out.splitlines():
        pid, comm = line.split(None, 1)
        if comm.strip() == name:
            return int(pid)
    return None


def process_alive(pid):
    """Whether pid runs (a zombie does not count)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


SANITIZER_REPORT = re.compile(r"AddressSanitizer|LeakSanitizer|runtime error:|ThreadSanitizer")


def scenario_real_display_lost(inst):
    """The X server goes away under riri3Z and the real vuvuDOD while they
    animate the sample: vuvuDOD ends through its normal end (its log says
    why), riri3Z ends as at a quit (exit code 2, vuvuDOD's end in its log,
    the run directory removed), and neither reports a sanitizer error."""
    server, name = own_x_server()
    try:
        install_real(inst)
        inst.env["DISPLAY"] = name
        inst.write("sample.config", "datafile = data/SAMPLE.DeDOR\nanimation = forward\naspeed = 20\n")
        errors = open(inst.path("stderr.txt"), "w+")
        inst.proc = subprocess.Popen([A.riri3z, "sample.config"], cwd=inst.dir, env=inst.env, stderr=errors)
        started(inst)
        wait_for(lambda: inst.uimap()["wait"] == 0, "the load to end", 60)
        vlog = lambda: open(inst.path("vuvuDOD.log"), errors="replace").read()
        vuvudod = wait_for(lambda: child_named(inst.proc.pid, "vuvuDOD"), "vuvuDOD's process")
        # Frames go by: the graphics window draws while the server goes.
        time.sleep(2)
        server.kill()
        server.wait()
        try:
            rc = inst.proc.wait(60)
        except subprocess.TimeoutExpired:
            raise Failure("riri3Z did not end when its display went")
        wait_for(lambda: not process_alive(vuvudod), "vuvuDOD to end", 20)
        errors.seek(0)
        found = [l for l in errors.read().splitlines() if SANITIZER_REPORT.search(l)]
        errors.seek(0)
        check(not found, "sanitizer reports: %r\n%s" % (found[:5], errors.read()[-6000:]))
        check(rc == 2, "riri3Z's exit code %r" % rc)
        check("The connection to the display has been lost; vuvuDOD ends" in vlog(), "vuvuDOD's log says why: %r" % vlog()[-1500:])
        lines = inst.log().splitlines()
        check("riri3Z: the connection to the display has been lost" in inst.log(), "riri3Z's log says why")
        check(any("vuvuDOD has ended with exit code 2" in l for l in lines), "vuvuDOD's end in riri3Z's log")
        check(lines and lines[-1].endswith("riri3Z ends"), "riri3Z's log ends with its end: %r" % lines[-3:])
        check(os.listdir(inst.run) == [], "run directory left")
    finally:
        if server.poll() is None:
            server.kill()
            server.wait()


def read_ppm(path):
    """(width, height, RGB bytes, top row first) of a binary PPM file."""
    with open(path, "rb") as f:
        data = f.read()
    fields, i = [], 0
    while len(fields) < 4:
        while data[i:i + 1].isspace():
            i += 1
        if data[i:i + 1] == b"#":
            i = data.index(b"\n", i) + 1
            continue
        j = i
        while not data[j:j + 1].isspace():
            j += 1
        fields.append(data[i:j])
        i = j
    check(fields[0] == b"P6" and fields[3] == b"255", "a PPM of 8-bit RGB")
    w, h = int(fields[1]), int(fields[2])
    return w, h, data[i + 1:i + 1 + 3 * w * h]


def printed_picture(page, width, height):
    """The picture on a printed page as Ghostscript draws it, read back as
    width x height RGB pels, top row first. The page is drawn at the
    resolution that makes one pel of the picture one pixel across; each pel
    is read at its centre."""
    with open(page, errors="replace") as f:
        text = f.read()
    m = re.search(r"\n([\d.]+) ([\d.]+) translate\n([\d.]+) ([\d.]+) scale\n", text)
    check(m, "the picture's place on the page")
    tx, ty, sx, sy = (float(v) for v in m.groups())
    res = 72.0 * width / sx
    ppm = page + ".ppm"
    subprocess.run(["gs", "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=ppmraw", "-r%.6f" % res,
                    "-sOutputFile=" + ppm, page], check=True, capture_output=True)
    pw, ph, px = read_ppm(ppm)
    os.remove(ppm)
    k = res / 72.0
    top = ph - (ty + sy) * k
    out = bytearray()
    for j in range(height):
        row = int(top + (j + 0.5) * sy * k / height)
        for i in range(width):
            at = (row * pw + int(tx * k + (i + 0.5) * sx * k / width)) * 3
            out += px[at:at + 3]
    return bytes(out)


def differing(a, b):
    """The share of RGB pels that differ between two pictures of one size."""
    check(len(a) == len(b) and len(a) % 3 == 0, "pictures of one size")
    n = len(a) // 3
    return sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3]) / n


def scenario_real_print(inst):
    """The graphics window printed while riri3Z's Data dialog covers part of
    it: the page shows the scene as vuvuDOD's own dump of the same view
    does, not the dialog; no file of the print is left behind."""
    spool = inst.path("spool")
    os.makedirs(os.path.join(spool, "lp"))
    tmp = inst.path("tmp")
    os.mkdir(tmp)
    inst.env["REZA_PRINT_SPOOL_DIR"] = spool
    inst.env["TMPDIR"] = tmp
    gw, gh, gx, gy = start_real(inst)

    dump = inst.path("window.gif")
    set_up_print(inst, "window", dump)
    menu(inst, "p")
    inst.answer("OK", "Graphics Window Dumped to '%s'" % dump)
    scene = rgb_of(dump, (gw, gh, 0, 0))

    set_up_printer(inst, "window")
    data = [w for w in inst.uimap()["windows"] if w["title"] == "Data"]
    check(data, "the Data dialog is shown")
    subprocess.run(["xdotool", "windowraise", str(data[0]["xid"])], check=True)
    time.sleep(0.5)
    screen = inst.path("screen.png")
    subprocess.run(["import", "-window", "root", screen], check=True)
    covered = differing(rgb_of(screen, (gw, gh, gx, gy)), scene)
    check(covered > 0.1, "the Data dialog covers the graphics window (%.3f of it differs)" % covered)

    menu(inst, "p")
    inst.answer("OK", "Graphics Window sent to printer queue")
    page = os.path.join(spool, "lp", "job-1.ps")
    check(os.path.exists(page), "the page in the queue")
    off = differing(printed_picture(page, gw, gh), scene)
    check(off < 0.002, "the printed page differs from vuvuDOD's dump in %.4f of its pels" % off)
    check(os.listdir(tmp) == [], "files of the print left: %r" % os.listdir(tmp))

    check(inst.quit() == 2, "exit code 2")
    wait_for(inst.no_child_left, "vuvuDOD to end", 10)
    check(os.listdir(inst.run) == [], "run directory left")


SCENARIOS = {
    "real": scenario_real,
    "real_print": scenario_real_print,
    "real_display_lost": scenario_real_display_lost,
    "real_memory_escape": scenario_real_memory_escape,
    "config": scenario_config,
    "messages": scenario_messages,
    "peer_killed": scenario_peer_killed,
    "signals": scenario_signals,
    "same_second": scenario_same_second,
    "signal_peer_killed": scenario_signal_peer_killed,
    "no_started": scenario_no_started,
    "no_reza_path": scenario_no_reza_path,
    "no_vuvudod": scenario_no_vuvudod,
    "corrupt_vrf": scenario_corrupt_vrf,
}


def main():
    global A
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--riri3z", required=True)
    ap.add_argument("--peer", required=True)
    ap.add_argument("--vrf", required=True)
    ap.add_argument("--vuvudod", help="the real vuvuDOD (scenario real)")
    ap.add_argument("--fonts", help="its stroke fonts' folder")
    ap.add_argument("--sample", help="the sample data tool")
    ap.add_argument("scenario", choices=sorted(SCENARIOS))
    A = ap.parse_args()
    inst = Install()
    try:
        SCENARIOS[A.scenario](inst)
    except Failure as e:
        print("FAILED:", e)
        subprocess.run(["ps", "-o", "pid,stat,wchan:20,cmd", "--ppid", str(os.getpid())])
        if inst.proc and inst.proc.poll() is None:
            subprocess.run(["ps", "-o", "pid,stat,wchan:20,cmd", "--ppid", str(inst.proc.pid)])
            try:
                print("modal:", inst.modal())
            except Exception as x:
                print(x)
        print(inst.log()[-3000:])
        return 1
    finally:
        inst.cleanup()
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
