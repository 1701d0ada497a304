#!/usr/bin/python3
"""Runs riri3Z on the sample data set as a user would: starts it with a
configuration file that loads the data set, waits until the data is loaded,
dumps the graphics window to a GIF file through File, Printer Set Up and
Print (to riri3Z's default file, then moved beside the data), turns the GIF
into a PNG, and quits through the close box.

usage: rundemo.py INSTALL_DIR DATASET OUT_DIR

It drives the real windows with xdotool (the keyboard and the mouse) and finds
them through riri3Z's widget map (REZA_UI_MAP: written on SIGUSR1), so it
needs an X display: scripts/run gives it Xvfb when DISPLAY is not set.
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import time

from Xlib import X, display, protocol


class Failure(Exception):
    pass


def wait_for(cond, what, timeout=30.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        v = cond()
        if v:
            return v
        time.sleep(0.1)
    raise Failure("timed out waiting for " + what)


class Riri3Z:
    def __init__(self, install, out):
        self.install = install
        self.map = os.path.join(out, "ui.json")
        env = dict(os.environ, REZA_PATH=install, REZA_UI_MAP=self.map, LIBGL_ALWAYS_SOFTWARE="1")
        # The start-up's last log line tells when the widget map answers: a
        # log left by an earlier run must not tell it.
        for stale in (os.path.join(install, "riri3Z.log"), self.map):
            if os.path.exists(stale):
                os.remove(stale)
        self.config = os.path.join(out, "sample.config")
        self.proc = subprocess.Popen([os.path.join(install, "riri3Z"), self.config], cwd=out, env=env)

    def started(self):
        """True once the start-up has run (the widget map answers only then)."""
        try:
            with open(os.path.join(self.install, "riri3Z.log"), errors="replace") as f:
                return "riri3Z keeps the normal thread priority" in f.read()
        except OSError:
            return False

    def alive(self):
        return self.proc.poll() is None

    def uimap(self):
        before = os.path.getmtime(self.map) if os.path.exists(self.map) else 0
        os.kill(self.proc.pid, signal.SIGUSR1)
        try:
            wait_for(lambda: os.path.exists(self.map) and os.path.getmtime(self.map) != before, "the widget map", 3)
        except Failure:
            pass
        try:
            with open(self.map) as f:
                return json.load(f)
        except (OSError, ValueError):
            return {"windows": []}

    def window(self, title):
        for w in self.uimap()["windows"]:
            if w["title"] == title:
                return w
        return None

    def control(self, title, name):
        w = self.window(title)
        for c in (w or {}).get("controls", []):
            if c["name"] == name:
                return c
        return None

    @staticmethod
    def click(rect):
        x, y = rect[0] + rect[2] // 2, rect[1] + rect[3] // 2
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)

    def file_menu(self, key):
        xid = [w["xid"] for w in self.uimap()["windows"] if w["kind"] == "VAppView"][0]
        subprocess.run(["xdotool", "windowfocus", str(xid)], check=True)
        subprocess.run(["xdotool", "key", "alt+f"], check=True)
        time.sleep(0.3)
        subprocess.run(["xdotool", "key", key], check=True)
        time.sleep(0.3)

    def answer(self, label):
        """Presses a button of the box that shows; returns the box's text."""
        box = wait_for(lambda: self.alive() and self.uimap().get("modal"), "a message box")
        if label not in [b["label"].replace("&", "") for b in box["buttons"]]:
            raise Failure("the box %r has no button %s" % (box["text"], label))
        button = [b for b in box["buttons"] if b["label"].replace("&", "") == label][0]
        for attempt in range(6):
            self.click(button["rect"])
            try:
                wait_for(lambda: not self.alive() or (self.uimap().get("modal") or {}).get("xid") != box.get("xid"),
                         "the box to close", 2)
                return box["text"]
            except Failure:
                pass
        raise Failure("the box %r did not close" % box["text"])

    def dump_window(self):
        """Graphics window to the set-up's file (riri3Z's default name in its
        installation directory, or whatever the set-up shows); returns the
        file name and what riri3Z said."""
        self.file_menu("u")
        wait_for(lambda: self.control("Printer Set Up", "OkButton"), "the printer set-up dialog")
        time.sleep(0.3)
        # A click before the dialog takes input is lost: click until it shows.
        for radio in ("FileRadioButton", "WindowRadioButton"):
            for attempt in range(5):
                self.click(self.control("Printer Set Up", radio)["rect"])
                try:
                    wait_for(lambda: self.control("Printer Set Up", radio)["value"] == 1, radio, 2)
                    break
                except Failure:
                    if attempt == 4:
                        raise
        gif = self.control("Printer Set Up", "FileNameEditLine")["value"]
        self.click(self.control("Printer Set Up", "OkButton")["rect"])
        wait_for(lambda: not self.control("Printer Set Up", "OkButton"), "the dialog to close")
        self.file_menu("p")
        return gif, self.answer("OK")

    def close_box(self):
        xid = [w["xid"] for w in self.uimap()["windows"] if w["kind"] == "VAppView"][0]
        d = display.Display()
        win = d.create_resource_object("window", xid)
        ev = protocol.event.ClientMessage(window=win, client_type=d.intern_atom("WM_PROTOCOLS"),
                                          data=(32, [d.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        win.send_event(ev, event_mask=0)
        d.sync()
        d.close()

    def quit(self):
        # A close request that arrives while the toolkit is still closing the
        # last box can go unseen: ask again until the question shows.
        for attempt in range(5):
            self.close_box()
            try:
                wait_for(lambda: (self.uimap().get("modal") or {}).get("kind") == "yesno", "the quit question", 4)
                break
            except Failure:
                pass
        self.answer("Yes")
        return self.proc.wait(20)


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    install, dataset, out = (os.path.abspath(a) for a in sys.argv[1:])
    with open(os.path.join(out, "sample.config"), "w") as f:
        f.write("# Loads the sample data set at start-up and shows its bounds.\ndatafile = %s\nbounds = on\n" % dataset)
    app = Riri3Z(install, out)
    try:
        wait_for(lambda: not app.alive() or app.started(), "riri3Z's start-up")
        if not app.alive():
            raise Failure("riri3Z ended at start-up with exit code %d" % app.proc.returncode)
        wait_for(lambda: app.alive() and app.window("riri3Z"), "riri3Z's window")
        print("riri3Z started with %s; loading %s" % (app.config, dataset))
        wait_for(lambda: app.alive() and app.uimap().get("wait") == 0, "the data set to load", 60)
        print("the data set is loaded")
        made, text = app.dump_window()
        print("riri3Z said: %s" % text)
        if not os.path.isfile(made):
            raise Failure("no picture in %s" % made)
        gif = os.path.join(out, "vuvuDOD.gif")
        shutil.move(made, gif)
        png = os.path.join(out, "vuvuDOD.png")
        subprocess.run(["convert", gif, png], check=True)
        rc = app.quit()
        print("quit answered Yes; riri3Z ended with exit code %d (2 is vuvuDOD's normal end)" % rc)
        print("the graphics window's picture: %s and %s" % (gif, png))
        return 0
    except Failure as e:
        print("rundemo: %s" % e, file=sys.stderr)
        log = os.path.join(install, "riri3Z.log")
        if os.path.exists(log):
            print("the end of %s:" % log, file=sys.stderr)
            with open(log, errors="replace") as f:
                sys.stderr.write("".join(f.readlines()[-20:]))
        return 1
    finally:
        if app.alive():
            app.proc.kill()
            app.proc.wait()


if __name__ == "__main__":
    sys.exit(main())
