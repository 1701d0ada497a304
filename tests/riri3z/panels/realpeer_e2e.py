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
    for attempt in range(3):
        time.sleep(0.3)
        subprocess.run(["xdotool", "windowfocus", str(kit.modal()["xid"])], check=False)
        subprocess.run(["xdotool", "type", "--delay", "5", path], check=True)
        kit.key("Return")
        try:
            kit.wait_for(lambda: kit.modal() is None, "the chooser to close", 5)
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


SCENARIOS = {"full": scenario_full, "deleted": scenario_deleted, "deleted_after_load": scenario_deleted_after_load,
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
