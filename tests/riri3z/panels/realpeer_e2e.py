#!/usr/bin/python3
"""riri3Z's panels with the real vuvuDOD on the sample data set, driven by
xdotool through the widget map; vuvuDOD's graphics window is captured and its
pixels counted.

    realpeer_e2e.py --riri3z PROG --vuvudod PROG --vrf FILE --fonts DIR
                    --sample medata_sample --app-e2e app_e2e.py --kit realpeer.py SCENARIO

Run under xvfb-run. Every step waits for what it should bring about (with a
time limit) rather than sleeping: the machine may be busy with other tests.
"""
import argparse
import os
import signal
import subprocess
import sys
import re
import time

BLACK = (0, 0, 0)


def WHITE(r, g, b):
    return min(r, g, b) >= 240


def step(what):
    print("--", what, flush=True)


def load_through_chooser(kit, path):
    """Load..., the path typed into the chooser, OK."""
    kit.press("Data", "LoadPushButton", then=lambda: (kit.modal() or {}).get("kind") == "file", what="the chooser")
    # The chooser's file name line has the focus: the path and Enter.
    chooser = kit.modal()["xid"]
    for attempt in range(3):
        time.sleep(0.3)
        subprocess.run(["xdotool", "windowfocus", str(chooser)], check=False)
        subprocess.run(["xdotool", "type", "--delay", "5", path], check=True)
        kit.key("Return")
        try:
            # A load that fails at once may raise its box as the chooser
            # closes: the chooser gone is enough.
            kit.wait_for(lambda: (kit.modal() or {}).get("xid") != chooser, "the chooser to close", 5)
            return
        except kit.e.Failure:
            if attempt == 2:
                raise
            kit.key("ctrl+a", "BackSpace")


def scenario_full(kit):
    """Load, isosurface, slice with coloured fields, line width, animation,
    the X dial and Home View, Unload."""
    data = kit.write_sample()
    kit.start()
    kit.started()
    g = kit.graphics_window()
    kit.wait_shot(g, lambda s: s.count_other(BLACK) == 0, "an empty graphics window")

    step("load through the chooser")
    load_through_chooser(kit, data)
    kit.wait_for(kit.loaded, "the data set to load", 60)
    kit.check("Loading Data File %s" % data in kit.log(), "vuvuDOD loads the typed path")
    # The boxes show what the data library's own summary of the file says:
    # its schemes and the chosen (first) scheme's scalars and vectors.
    summary = kit.summary(data)
    schemes, scalars, vectors, current = [], [], [], None
    for line in summary.splitlines():
        m = re.match(r"scheme (\d+): (\S+) ", line)
        if m:
            current = int(m.group(1))
            schemes.append(m.group(2))
            continue
        m = re.match(r"\s+variable (\S+)\s+(scalar|vector)\b", line)
        if m and current == 0:
            (scalars if m.group(2) == "scalar" else vectors).append(m.group(1))
    listed = lambda name: kit.control("Data", name).get("rows", [])
    kit.wait_for(lambda: listed("DataSetListBox") != [], "the data sets listed")
    shown = listed("DataSetListBox")
    kit.check(set(shown) <= set(schemes) and schemes[0] in shown, "data sets %r, summary %r" % (shown, schemes))
    # vuvuDOD also offers each vector's magnitude as a scalar of its name.
    kit.check(sorted(listed("ScalarsListBox")) == sorted(scalars + vectors),
              "scalars %r, summary %r" % (listed("ScalarsListBox"), scalars))
    kit.check(listed("VectorsListBox") == vectors, "vectors %r, summary %r" % (listed("VectorsListBox"), vectors))
    types = kit.control("Objects", "ClassListBox").get("rows", [])
    kit.check(types == ["Slice", "Isosurface"], "object types %r" % types)
    # The first data set is the gridded "atmosphere": its types, in order,
    # are Slice (the first row, chosen) and Isosurface; there is no third.
    # What the rows make shows them too: the second proposes the name
    # "Isosurface 1", the first opens the slicer.
    kit.wait_control("Objects", "ClassListBox", lambda c: c["value"] == 0, "the first type chosen")
    kit.click_row("Objects", "ClassListBox", 1)
    x, y, w, h = kit.control("Objects", "ClassListBox")["rect"]
    kit.click([x, y + 2 + 2 * 18, w, 18])
    time.sleep(0.3)  # a click on no row changes nothing: nothing to wait for
    kit.check(kit.control("Objects", "ClassListBox")["value"] in (-1, 1), "only two object types")
    # "temp", the first scalar, for the isosurface.
    kit.click_row("Data", "ScalarsListBox", 0)

    step("create an isosurface")
    kit.press("Objects", "CreateButton", then=lambda: kit.control("Object Name", "OkButton"), what="the name dialog")
    kit.name_dialog_ok("Isosurface 1")
    kit.wait_control("Objects", "ObjectListBox", lambda c: c["value"] == 0, "the isosurface listed and chosen")
    unset = kit.wait_shot(g, lambda s: True, "the window before the isosurface is set").count_other(BLACK)
    kit.set_representation("Render Isosurface")
    # From the start-up view the camera is close over the data: the surface
    # may cover the whole window.
    iso = kit.wait_shot(g, lambda s: s.count_other(BLACK) > unset + 2000, "the isosurface drawn", 30)
    step("non-background pixels %d -> %d" % (unset, iso.count_other(BLACK)))

    step("slice through the slicer")
    kit.click_row("Objects", "ClassListBox", 0)
    kit.press("Objects", "CreateButton", then=lambda: kit.control("Slicer", "SlicerXYButton"), what="the slicer")
    kit.press("Slicer", "SlicerXYButton")
    bar = kit.wait_control("Slicer", "SlicerScrollBar")
    bx, by, bw, bh = bar["rect"]
    kit.click([bx + bw - 30, by, 20, bh])  # a page towards the top
    kit.wait_control("Slicer", "SlicerScrollBar", lambda c: c["value"] > 5000, "the plane moved")
    kit.press("Slicer", "OkButton", then=lambda: kit.control("Object Name", "OkButton"), what="the slice's name")
    kit.check(kit.control("Object Name", "NameEditLine")["value"] != "", "a name proposed for the slice")
    kit.name_dialog_ok()
    kit.wait_for(lambda: kit.control("Slicer", "OkButton") is None, "the slicer to close")
    kit.wait_control("Objects", "ObjectListBox", lambda c: c["value"] == 0, "the slice listed and chosen")
    plain = kit.wait_shot(g, lambda s: s.count_other(BLACK) > 0, "the slice drawn plain")
    kit.set_representation("Colored Fields")
    coloured = kit.wait_shot(g, lambda s: s.coloured() > plain.coloured() + 2000, "the slice coloured", 30)

    step("line width 5")
    # Contour lines alone on the slice (its colours cleared): white lines on
    # the grey plane.
    kit.clear_representation("Colored Fields")
    kit.wait_shot(g, lambda s: s.coloured() < coloured.coloured() // 2, "the colours cleared", 30)
    kit.set_representation("Contours")
    thin = kit.wait_shot(g, lambda s: s.differing(iso) > 500, "the contour lines", 30)
    kit.menu("o", "l")
    kit.wait_control("Line Width", "WidthScrollBar")
    for attempt in range(10):
        c = kit.control("Line Width", "WidthScrollBar")
        if c["value"] >= 5:
            break
        x, y, w, h = c["rect"]
        kit.click([x + w - 20, y, 16, h])  # one step up
        kit.wait_for(lambda: kit.control("Line Width", "WidthScrollBar")["value"] != c["value"], "a step", 3)
    kit.check(kit.control("Line Width", "WidthScrollBar")["value"] == 5, "width 5")
    kit.press("Line Width", "OkButton", then=lambda: kit.control("Line Width", "OkButton") is None,
              what="the line width dialog to close")
    lines = thin.count(WHITE)
    kit.check(lines > 500, "white contour lines: %d pixels" % lines)
    wide = kit.wait_shot(g, lambda s: s.count(WHITE) > 2 * lines, "wider lines", 30)
    step("line pixels %d -> %d" % (lines, wide.count(WHITE)))

    step("animate forward")
    date0 = kit.control("Control Panel", "DateTextBox")["value"]
    time0 = kit.control("Control Panel", "TimeTextBox")["value"]
    kit.press("Control Panel", "AnimateForwardButton")
    # The time box shows the status ("Rendering") while a frame is drawn: a
    # time is a value that ends in GMT.
    def advanced(c):
        return c["value"] != time0 and c["value"].endswith("GMT")
    kit.wait_control("Control Panel", "TimeTextBox", advanced, "the time to advance", 30)
    kit.press("Control Panel", "StopButton")
    t1 = kit.wait_control("Control Panel", "TimeTextBox", advanced, "a time after the stop", 30)["value"]
    kit.check(t1.endswith("GMT") and t1 != time0, "time %r after %r" % (t1, time0))
    step("date %r time %r -> %r" % (date0, time0, t1))

    step("the X dial and Home View")
    # The home view first, as the reference (the start-up view need not be it).
    kit.press("Control Panel", "HomeViewButton")
    time.sleep(0.5)
    home = kit.wait_shot(g, lambda s: True, "a steady picture")
    # The dial's thumb sits on its outer ring at the top (value 0); dragged
    # a quarter turn clockwise.
    dx, dy, dw, dh = kit.wait_control("Control Panel", "XRotateDial")["rect"]
    kit.drag(dx + 40, dy + 7, dx + 73, dy + 40)
    turned = kit.wait_shot(g, lambda s: s.differing(home) > 2000, "the view turned", 30,
                           describe=lambda s: "%d pixels differ" % s.differing(home))
    kit.press("Control Panel", "HomeViewButton")
    back = kit.wait_shot(g, lambda s: s.differing(home) < 50, "the home view again", 30,
                         describe=lambda s: "%d pixels differ" % s.differing(home))
    step("turned: %d pixels differ; home again: %d" % (turned.differing(home), back.differing(home)))

    step("unload")
    kit.press("Data", "UnloadPushButton", then=lambda: kit.modal(), what="the unload question")
    kit.answer("Yes", "Unload 'SAMPLE.DeDOR'")

    def lists_empty():
        return all(kit.control(t, n)["value"] == -1 for t, n in (
            ("Data", "FileListBox"), ("Data", "ClassListBox"), ("Data", "DataSetListBox"),
            ("Data", "ScalarsListBox"), ("Data", "VectorsListBox"), ("Objects", "ObjectListBox")))
    kit.wait_for(lists_empty, "the lists and objects empty")
    kit.wait_shot(g, lambda s: s.count_other(BLACK) == 0, "the window back to its background", 30)
    rc = kit.quit()
    kit.check(rc == 2, "exit code %r" % rc)


def start_loaded(kit):
    """riri3Z started and the sample data set loaded through the chooser."""
    data = kit.write_sample()
    kit.start()
    kit.started()
    g = kit.graphics_window()
    load_through_chooser(kit, data)
    kit.wait_for(kit.loaded, "the data set to load", 60)
    return g


def ended_lines(kit):
    return kit.log().count("vuvuDOD has ended; the link is closed")


def kill_vuvudod(kit):
    pid = kit.wait_for(kit.vuvudod_pid, "vuvuDOD's process")
    os.kill(pid, signal.SIGKILL)
    kit.wait_for(lambda: ended_lines(kit) >= 1, "the line about vuvuDOD's end")
    kit.answer("OK", kit.e.ENDED)
    return pid


def still_responding(kit):
    """riri3Z lives, answers the widget map and writes one line about
    vuvuDOD's end; quit ends it with code 2."""
    kit.check(kit.alive(), "riri3Z lives")
    kit.check(kit.uimap()["wait"] == 0, "no busy state left")
    time.sleep(0.5)
    kit.check(ended_lines(kit) == 1, "one line about vuvuDOD's end, not %d" % ended_lines(kit))
    rc = kit.quit()
    kit.check(rc == 2, "exit code %r" % rc)


def scenario_deleted(kit):
    """A file chosen and then deleted before Load: the error box, no record
    for vuvuDOD, an empty file list; the next load still works."""
    data = kit.write_sample()
    gone = kit.path("gone.nc")
    kit.start()
    kit.started()
    kit.graphics_window()
    # Typing that comes before the chooser takes input goes astray; the
    # chooser then gives nothing and no box comes: again from the start.
    for attempt in range(3):
        with open(gone, "wb") as f:
            f.write(b"CDF\x01" + bytes(60))
        kit.press("Data", "LoadPushButton", then=lambda: (kit.modal() or {}).get("kind") == "file",
                  what="the chooser")
        time.sleep(0.3)
        subprocess.run(["xdotool", "windowfocus", str(kit.modal()["xid"])], check=False)
        subprocess.run(["xdotool", "type", "--delay", "5", gone], check=True)
        os.remove(gone)
        # The chooser's OK (its Enter refuses a file that is not there).
        ok = [b for b in kit.modal()["buttons"] if b["label"] == "OK"][0]
        for click in range(4):
            kit.click(ok["rect"])
            try:
                kit.wait_for(lambda: (kit.modal() or {}).get("kind") != "file", "the chooser to close", 2)
                break
            except kit.e.Failure:
                pass
        if (kit.modal() or {}).get("kind") == "file":
            kit.answer("Cancel")
            continue
        try:
            kit.wait_for(lambda: (kit.modal() or {}).get("kind") not in (None, "file"), "the error box", 5)
            break
        except kit.e.Failure:
            if attempt == 2:
                raise
    kit.answer("OK", "Unable to open '%s' - No such file or directory" % gone)
    kit.wait_for(lambda: kit.modal() is None, "no other box")
    kit.check(kit.control("Data", "FileListBox")["value"] == -1, "no file listed")
    kit.check(kit.uimap()["wait"] == 0, "not busy")
    load_through_chooser(kit, data)
    kit.wait_for(kit.loaded, "the next data set to load", 60)
    kit.check(kit.control("Data", "FileListBox")["value"] == 0, "one file listed")
    # vuvuDOD takes the records in order: by now it would have said so.
    kit.check("Loading Data File %s" % gone not in kit.log(), "nothing sent to vuvuDOD for the deleted file")
    kit.check("Loading Data File %s" % data in kit.log(), "the next file sent")
    rc = kit.quit()
    kit.check(rc == 2, "exit code %r" % rc)


def scenario_deleted_after_load(kit):
    """The file deleted after riri3Z sent MSG_LOAD (vuvuDOD held stopped
    meanwhile): vuvuDOD cannot read it, its BACK_LOADED 0 takes the file off
    the list and ends the busy state."""
    data = kit.write_sample()
    kit.start()
    kit.started()
    kit.graphics_window()
    pid = kit.wait_for(kit.vuvudod_pid, "vuvuDOD's process")
    os.kill(pid, signal.SIGSTOP)
    try:
        load_through_chooser(kit, data)
        kit.wait_for(lambda: kit.uimap()["wait"] > 0, "busy while vuvuDOD loads")
        os.remove(data)
    finally:
        os.kill(pid, signal.SIGCONT)
    # vuvuDOD says why in a box.
    box = kit.wait_for(lambda: kit.modal(), "vuvuDOD's error box", 30)
    kit.check(box["text"].startswith("vuvuDOD: Error in DEDOR file %s" % data), "box %r" % box["text"])
    kit.answer("OK")
    kit.wait_for(lambda: kit.uimap()["wait"] == 0 and kit.control("Data", "FileListBox")["value"] == -1,
                 "the file gone from the list and the busy state ended", 30)
    kit.check(kit.modal() is None, "no other box")
    kit.check(kit.control("Data", "DataSetListBox")["value"] == -1, "no data set")
    rc = kit.quit()
    kit.check(rc == 2, "exit code %r" % rc)


def scenario_killed_naming(kit):
    """vuvuDOD stopped, the name dialog's OK asks it about the name; vuvuDOD
    killed while the dialog waits for the answer: Cancel closes the dialog,
    no object is made."""
    start_loaded(kit)
    kit.click_row("Objects", "ClassListBox", 1)
    kit.press("Objects", "CreateButton", then=lambda: kit.control("Object Name", "OkButton"), what="the name dialog")
    pid = kit.wait_for(kit.vuvudod_pid, "vuvuDOD's process")
    os.kill(pid, signal.SIGSTOP)
    kit.press("Object Name", "OkButton")
    time.sleep(0.5)
    kit.check(kit.control("Object Name", "CancelButton") is not None, "the dialog waits for the answer")
    os.kill(pid, signal.SIGKILL)
    kit.wait_for(lambda: ended_lines(kit) >= 1, "the line about vuvuDOD's end")
    kit.answer("OK", kit.e.ENDED)
    kit.press("Object Name", "CancelButton", then=lambda: kit.control("Object Name", "CancelButton") is None,
              what="the name dialog to close")
    kit.check(kit.control("Objects", "ObjectListBox")["value"] == -1, "no object")
    # The objects dialog still works: the name dialog opens and cancels.
    kit.press("Objects", "CreateButton", then=lambda: kit.control("Object Name", "OkButton"), what="the name dialog")
    kit.press("Object Name", "CancelButton", then=lambda: kit.control("Object Name", "CancelButton") is None,
              what="the name dialog to close")
    still_responding(kit)


def scenario_killed_slicing(kit):
    """vuvuDOD killed while the slicer streams its preview plane: the scroll
    bar still moves, Close closes the slicer."""
    start_loaded(kit)
    kit.click_row("Objects", "ClassListBox", 0)
    kit.press("Objects", "CreateButton", then=lambda: kit.control("Slicer", "SlicerScrollBar"), what="the slicer")
    bar = kit.wait_control("Slicer", "SlicerScrollBar")
    bx, by, bw, bh = bar["rect"]
    kill_vuvudod(kit)
    for page in range(3):
        before = kit.control("Slicer", "SlicerScrollBar")["value"]
        kit.click([bx + bw - 30, by, 20, bh])
        kit.wait_control("Slicer", "SlicerScrollBar", lambda c: c["value"] > before, "the plane moved")
    kit.press("Slicer", "CloseButton", then=lambda: kit.control("Slicer", "CloseButton") is None,
              what="the slicer to close")
    kit.check(kit.control("Objects", "ObjectListBox")["value"] == -1, "no slice")
    still_responding(kit)


# ---- the user's actions at small memory limits ----

# vuvuDOD's lines in its log that tell of no failure.
NOT_FAILURES = ("Loading Data File", "Disabling Operator")


def run_time(pid):
    """The time a process's main thread has run (ns), None when gone."""
    try:
        with open("/proc/%d/schedstat" % pid) as f:
            return int(f.read().split()[0])
    except (OSError, IndexError, ValueError):
        return None


class Reports:
    """What vuvuDOD said since the last mark: its reports of failures (from
    its log), and the boxes riri3Z raised, each answered as it comes."""

    def __init__(self, kit):
        self.kit = kit
        self.at = 0

    def vlog(self):
        try:
            with open(self.kit.path("vuvuDOD.log"), errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def mark(self):
        self.at = len(self.vlog())

    def entries(self, name):
        """vuvuDOD's log entries of that writer (msgprintf, puprintf) since
        the mark, their texts."""
        found = []
        for entry in re.split(r"\n(?=\w+\(\d+\): )", self.vlog()[self.at:]):
            m = re.match(r"%s\(\d+\): (.*)" % name, entry, re.S)
            if m:
                found.append(m.group(1).strip())
        return found

    def failures(self):
        """vuvuDOD's reports since the mark that tell of a failure."""
        return [t[len("vuvuDOD: "):] for t in self.entries("msgprintf")
                if t.startswith("vuvuDOD: ") and not t[len("vuvuDOD: "):].startswith(NOT_FAILURES)]

    def loading(self):
        """Waits until vuvuDOD has begun a load since the mark (riri3Z reads
        the chosen file first)."""
        self.kit.wait_for(lambda: any("Loading Data File" in t for t in self.entries("msgprintf")),
                          "vuvuDOD to begin the load", 60)

    def settle(self, quiet=0.4, timeout=90.0):
        """Answers every box until all is quiet for `quiet` seconds and every
        box vuvuDOD raised since the mark has come: riri3Z not busy, vuvuDOD
        idle (its main thread not run, no line in its log). The boxes'
        texts."""
        pid = self.kit.vuvudod_pid()
        boxes, end = [], time.time() + timeout
        since, seen = time.time(), None
        while time.time() < end:
            m = self.kit.modal()
            if m and m.get("kind") == "report":
                boxes.append(m["text"])
                self.kit.answer("OK")
                since, seen = time.time(), None
                continue
            now = (len(self.vlog()), run_time(pid) if pid else None)
            if now != seen or m is not None or self.kit.uimap()["wait"] > 0:
                since, seen = time.time(), now
            elif time.time() - since >= quiet and len(boxes) >= len(self.entries("puprintf")):
                return boxes
            time.sleep(0.05)
        raise self.kit.e.Failure("vuvuDOD and riri3Z did not settle")


def load_sample(kit, reports, data):
    """Data, Load: the sample chosen, until vuvuDOD begins the load."""
    load_through_chooser(kit, data)
    reports.loading()


def memory_actions(kit, reports, limit, data, names):
    """The actions of the table at one limit (the last limit's being in
    force): each action that fails raises exactly one box, which says why and
    names what failed; nothing is left at Loading."""
    bounds = "on" if limit == 1 else "off"

    def load_configuration(text):
        path = kit.inst.write("limit.config", text)
        kit.e.menu(kit.inst, "c")
        kit.e.choose_file(kit.inst, path)
        reports.loading()


    def iso_row():
        """The isosurface's row, or None when it was not made."""
        if not kit.control("Objects", "ObjectListBox").get("rows"):
            return None
        return kit.wait_for(lambda: kit.row_of("Render Isosurface"), "the isosurface's row")

    def press_row(button):
        row = iso_row()
        if row is None:
            return "no isosurface"
        kit.press("Objects", "%s%dButton" % (button, row))

    def shown_object():
        """The name of the object whose representations the panel shows."""
        box = kit.control("Objects", "ObjectListBox")
        rows, chosen = box.get("rows") or [], box["value"]
        return rows[chosen] if 0 <= chosen < len(rows) else None

    def set_untold(what, told):
        """A Set at these limits: the isosurface cannot be computed. It is
        named once, with its reason on the line below (in the gesture's box,
        or in the message window when the box went to another failure), and
        its button goes off."""
        boxes, failures = told
        iso = shown_object()
        kit.check(iso is not None, "%s: no object shown" % what)
        named = "Unable to do 'Render Isosurface' for object '%s'\n" % iso
        kit.check(sum(named in f for f in failures) == 1,
                  "%s: %r not named once with its reason: %r" % (what, iso, failures))
        row = iso_row()
        kit.wait_for(lambda: kit.control("Objects", "Set%dButton" % row)["value"] == 0,
                     "%s: the Set button to go off" % what, 10)

    def drag_dial():
        x, y, w, h = kit.wait_control("Control Panel", "XRotateDial")["rect"]
        kit.drag(x + 40, y + 7, x + 73, y + 40)

    def click_page():
        x, y, w, h = kit.wait_control("Control Panel", "ZTranslateSlider")["rect"]
        kit.click([x + w - 40, y, 20, h])

    def create_isosurface():
        kit.click_row("Data", "ScalarsListBox", 0)
        kit.click_row("Objects", "ClassListBox", 1)
        kit.press("Objects", "CreateButton", then=lambda: kit.control("Object Name", "OkButton"),
                  what="the name dialog")
        names.append(kit.name_dialog_ok())

    def made():
        """Whether the isosurface last asked for was made."""
        return names[-1] in (kit.control("Objects", "ObjectListBox").get("rows") or [])

    def set_made():
        """The isosurface last made chosen in the objects' list (which
        changes nothing that fails), and its Set."""
        rows = kit.control("Objects", "ObjectListBox").get("rows") or []
        kit.check(names[-1] in rows, "no isosurface made for the Set: %r" % rows)
        kit.click_row("Objects", "ObjectListBox", rows.index(names[-1]))
        kit.wait_for(lambda: shown_object() == names[-1] and kit.row_of("Render Isosurface"),
                     "the representations of %r" % names[-1])
        return press_row("Set")

    def options(level, button):
        if kit.control("Isosurface Options", "ApplyButton") is None:
            # Its options open only while it is on.
            row = iso_row()
            if row is None or kit.control("Objects", "Set%dButton" % row)["value"] != 1:
                return "the isosurface is off"
            kit.press("Objects", "Options%dButton" % row,
                      then=lambda: kit.control("Isosurface Options", "ApplyButton"), what="the options")
        kit.type_into("Isosurface Options", "ValueEditLine", level)
        kit.press("Isosurface Options", button)

    def create_slice():
        kit.click_row("Objects", "ClassListBox", 0)
        kit.press("Objects", "CreateButton",
                  then=lambda: kit.modal() or kit.control("Slicer", "CloseButton"), what="the slicer")

    def close_slicer():
        kit.press("Slicer", "CloseButton", then=lambda: kit.control("Slicer", "CloseButton") is None,
                  what="the slicer to close")

    def unload():
        kit.press("Data", "UnloadPushButton", then=lambda: kit.modal(), what="the unload question")
        kit.answer("Yes")

    # (name, action, whether it must fail, further checks of what was told)
    actions = [
        ("load through a configuration of 1024 MB",
         lambda: load_configuration("mem_max = 1024\ndatafile = data/SAMPLE.DeDOR\n"), True),
        ("the data loaded before the limit",
         lambda: load_configuration("mem_max = %d\nbounds = %s\ndatafile = data/SAMPLE.DeDOR\n" % (limit, bounds)),
         None),
        ("page click", click_page, None),
        ("dial drag", drag_dial, None),
        ("isosurface created", create_isosurface, None),
        ("Set", lambda: press_row("Set"), True, set_untold),
        ("Clear", lambda: press_row("Clear"), None),
    ]
    if limit == 2:
        # A Set right after a Create: the Create again while none is made
        # (a Create may be refused), then Set at once.
        actions += [("isosurface created for a Set", create_isosurface, None)]
        actions += [("isosurface created again, none made",
                     lambda: "made already" if made() else create_isosurface(), None)] * 2
        actions += [("Set right after the Create", set_made, True, set_untold)]
    actions += [
        ("Apply with a new level", lambda: options("250", "ApplyButton"), None),
        ("OK with a new level", lambda: options("262", "OkButton"), None),
        ("slice created", create_slice, None),
        ("slicer closed", close_slicer, None),
        ("unload", unload, None),
        ("load after unload", lambda: load_sample(kit, reports, data), True),
    ]
    for name, action, fails, *then in actions:
        told = act(kit, reports, "%d MB: %s" % (limit, name), action, fails, names)
        if told is not None and then:
            then[0]("%d MB: %s" % (limit, name), told)


def act(kit, reports, what, action, fails, names):
    """One action of the user, checked; the boxes it raised and the
    failures told, None when it was not done."""
    step(what)
    t0 = time.time()
    reports.mark()
    skipped = action()
    if skipped:
        step("   not done: %s" % skipped)
        return
    boxes = reports.settle()
    failures = reports.failures()
    print("   %.1f s, failures %r\n   boxes %r" % (time.time() - t0, failures, boxes), flush=True)
    if fails:
        kit.check(failures, "%s: nothing failed" % what)
    kit.check(len(boxes) == (1 if failures else 0),
              "%s: %d boxes for the failures %r: %r" % (what, len(boxes), failures, boxes))
    for box in boxes:
        kit.check("\n" in box or ", " in box, "%s: a box without its reason: %r" % (what, box))
        kit.check(any(n in box for n in names), "%s: a box that names nothing: %r" % (what, box))
    status = kit.control("Control Panel", "TimeTextBox")["value"]
    kit.check(status != "Loading", "%s: the status left at Loading" % what)
    return boxes, failures


def scenario_memory_limits(kit):
    """The user's actions at limits of 4, 2 and 1 MB, each limit loaded
    with the data set through a configuration (the data set loads before
    the limit is sent): a page click, a dial drag, Create of an isosurface,
    Set, Clear, Apply and OK with a new level (while it is on), Create of a
    slice, Unload, and the load after it; loads at a limit too small for
    them, at the start and through a configuration; at 2 MB, a Set right
    after a Create (made again when refused). Each action that fails
    raises exactly one box, which says why and names what failed; nothing
    is left at Loading. The bounds are drawn at 1 MB, where every drawing
    pass fails on them; the isosurface, made, cannot be drawn at any of
    the limits: a Set names it once, in its box or, behind the bounds'
    box, in the message window, and its button goes off."""
    data = kit.write_sample()
    kit.inst.write("start.config", "mem_max = 4\n")
    kit.start("start.config")
    kit.started()
    kit.graphics_window()
    reports = Reports(kit)
    names = [data, "atmosphere", "slicer plane"]
    act(kit, reports, "4 MB: load", lambda: load_sample(kit, reports, data), True, names)
    for limit in (4, 2, 1):
        memory_actions(kit, reports, limit, data, names)
    rc = kit.quit()
    kit.check(rc == 2, "exit code %r" % rc)


SCENARIOS = {"full": scenario_full, "memory_limits": scenario_memory_limits, "deleted": scenario_deleted, "deleted_after_load": scenario_deleted_after_load,
             "killed_naming": scenario_killed_naming, "killed_slicing": scenario_killed_slicing}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--kit", required=True, help="tests/riri3z/realpeer.py")
    ap.add_argument("--keep", help="a folder for the last capture, the screen and the log on failure")
    ap.add_argument("scenario", choices=sorted(SCENARIOS))
    first = argparse.ArgumentParser(add_help=False)
    first.add_argument("--kit", required=True)
    kit_path = first.parse_known_args()[0].kit
    sys.path.insert(0, os.path.dirname(os.path.abspath(kit_path)))
    import realpeer
    realpeer.add_arguments(ap)
    a = ap.parse_args()
    if not os.environ.get("DISPLAY") or not realpeer.have_display():
        print("no X server: skipped")
        return 77
    kit = realpeer.Kit(a)
    t0 = time.time()
    try:
        SCENARIOS[a.scenario](kit)
    except kit.e.Failure as x:
        print("FAILED:", x)
        try:
            print("modal:", kit.modal())
        except Exception:
            pass
        print(kit.log()[-4000:])
        if a.keep:
            subprocess.run(["import", "-window", "root", os.path.join(a.keep, "screen.png")])
            for f in ["last-shot.png", "riri3Z.log"] + [f for f in os.listdir(kit.path(".")) if f.startswith("core")]:
                if os.path.exists(kit.path(f)):
                    subprocess.run(["cp", kit.path(f), a.keep])
        return 1
    finally:
        kit.cleanup()
    print("passed in %.1f s" % (time.time() - t0))
    return 0


if __name__ == "__main__":
    sys.exit(main())
