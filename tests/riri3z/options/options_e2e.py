#!/usr/bin/python3
"""riri3Z's option dialogs and colour editors with the real vuvuDOD under an X
server: the sample data set, an isosurface and a slice made through the
panels, the dialogs driven through the widget map by xdotool, and the
graphics window read back and counted by colour.

    options_e2e.py --riri3z PROG --vuvudod PROG --vrf FILE --fonts DIR
                   --sample PROG --app-e2e APP_E2E_PY SCENARIO
"""
import argparse
import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import realpeer_options as kit  # noqa: E402

MAGENTA = (255, 0, 255)
GREEN = (0, 255, 0)
BLACK = (0, 0, 0)


def log(*a):
    print("[%6.1f]" % (time.time() - T0), *a, flush=True)


T0 = time.time()


def make_object(s, row):
    """Chooses an object type by its row in the objects dialog and presses
    Create (the name dialog, or the slicer for a slice, opens)."""
    s.click_row("Objects", "ClassListBox", row)
    s.press("Objects", "CreateButton")


def name_ok(s):
    s.press("Object Name", "OkButton", lambda: s.control("Object Name", "OkButton") is None,
            "the name dialog to close")


def set_row(s, row, on=True):
    name = ("Set%dButton" if on else "Clear%dButton") % row
    s.press("Objects", name, lambda: s.control("Objects", "Set%dButton" % row)["value"] == (1 if on else 0),
            "%s pressed" % name)


def open_options(s, row, title):
    s.press("Objects", "Options%dButton" % row, lambda: s.control(title, "ApplyButton"), "the %s dialog" % title)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
    return path


def read(path):
    with open(path, "rb") as f:
        return f.read()


def make_isosurface(s):
    """An isosurface of the temperature (the first scalar): Isosurface,
    Create, OK, Set. Its sheet fills the home view: the view moves back
    (the Z slider dragged towards its start) until the sheet shows whole."""
    s.choose_row("Data", "ScalarsListBox", 0)
    make_object(s, 1)
    name_ok(s)
    s.wait_control("Objects", "Name1TextBox", lambda c: c["value"] == "Render Isosurface", "the isosurface's rows")
    set_row(s, 1)
    s.shot(lambda sh: sh.count_other(BLACK) > 0, "the isosurface drawn")
    for attempt in range(4):
        x, y, w, h = s.wait_control("Control Panel", "ZTranslateSlider")["rect"]
        s.drag(x + w // 2, y + h // 2, x + 24 + (w - 48) // 10, y + h // 2)
        try:
            s.wait_control("Control Panel", "ZTranslateSlider", lambda c: c["value"] < 1500, "the view moved back", 4)
            break
        except s.e.Failure:
            if attempt == 3:
                raise
    return s.shot(lambda sh: 1000 < sh.count_other(BLACK) < 0.8 * sh.size[0] * sh.size[1], "the whole sheet in view")


def open_colour_editor(s, title):
    s.press(title, "EditColorsButton", lambda: s.control("Color Editor", "ApplyButton"), "the colour editor")


def scenario_options(e, s):
    """The isosurface's level and colours, the slice's scale and the
    reserved colours of its contour lines, all through the dialogs."""
    s.start_with_sample()
    log("started")
    bg = BLACK
    first = make_isosurface(s)
    n_first = first.count_other(bg)
    log("isosurface drawn:", n_first)

    # A typed level and Apply change the surface.
    iso = "Isosurface Options"
    open_options(s, 1, iso)
    hi = s.wait_control(iso, "MaximumTextBox", lambda c: c["value"].strip(), "the range")["value"]
    lo = s.control(iso, "MinimumTextBox")["value"]
    level = float(lo) + 0.9 * (float(hi) - float(lo))  # the sheet reaches the ground in part
    log("range", lo, hi, "level", level)
    s.type_into(iso, "ValueEditLine", "%g" % level)
    s.press(iso, "ApplyButton")
    moved = s.shot(lambda sh: sh.count_other(bg) < 0.95 * n_first, "the isosurface at the typed level")
    log("typed level:", moved.count_other(bg))

    # The colour editor: Load of an all-magenta file, Apply.
    def magenta(sh):
        return sh.count(kit.is_magenta) >= 0.9 * sh.count_other(bg) > 0

    open_colour_editor(s, iso)
    # The block's own colours first: the surface keeps the colours it was
    # drawn in until the block is reset, and vuvuDOD's reset takes the
    # typed level's colour.
    s.press("Color Editor", "DefaultButton")
    s.press("Color Editor", "ApplyButton")
    default = s.shot(lambda sh: sh.count_other(bg) == moved.count_other(bg), "the block's default colours")
    log("default colours:", default.colours)
    magenta_path = write(s.path("magenta.color"), kit.colour_file([MAGENTA] * 16))
    s.press("Color Editor", "LoadButton")
    s.choose_file(magenta_path)
    s.press("Color Editor", "ApplyButton")
    pink = s.shot(magenta, "the isosurface magenta")
    log("magenta:", pink.count(kit.is_magenta), "of", pink.count_other(bg))

    # Save, Default (the first colours return), Load, Apply (magenta returns).
    saved = s.path("saved.color")
    s.press("Color Editor", "SaveButton")
    s.choose_file(saved)
    s.wait_for(lambda: os.path.exists(saved), "the saved file")
    magic, rows = kit.read_colour_file(read(saved))
    e.check(magic == b"REZA_COLOR_1.2" and rows and all(r[:3] == MAGENTA for r in rows),
            "the saved file holds the magenta colours: %r" % (rows[:3],))
    s.press("Color Editor", "DefaultButton")
    s.press("Color Editor", "ApplyButton")
    s.shot(lambda sh: sh.same_as(default), "the first colours to return")
    log("default returned")
    s.press("Color Editor", "LoadButton")
    s.choose_file(saved)
    s.press("Color Editor", "ApplyButton")
    s.shot(lambda sh: sh.same_as(pink), "the magenta surface to return")
    log("magenta returned")
    s.press("Color Editor", "CloseButton", lambda: s.control("Color Editor", "ApplyButton") is None, "closed")
    s.press(iso, "CloseButton", lambda: s.control(iso, "ApplyButton") is None, "closed")
    set_row(s, 1, on=False)  # the isosurface out of the slice's way
    s.shot(lambda sh: sh.count(kit.is_magenta) == 0, "the isosurface gone")

    # A slice: Slice, Create, the slicer's OK, the name dialog's OK; then its
    # coloured field.
    make_object(s, 0)
    s.press("Slicer", "SlicerXYButton")
    s.press("Slicer", "OkButton", lambda: s.control("Object Name", "OkButton"), "the slice's name dialog")
    name_ok(s)
    s.wait_control("Objects", "Name1TextBox", lambda c: c["value"] == "Colored Fields", "the slice's rows")
    set_row(s, 1)
    field = s.shot(lambda sh: sh.coloured() > 1000 and len(sh.colours) > 4, "the coloured slice")
    log("slice drawn:", field.coloured(), "colours", len(field.colours))

    # Its scale with the top row below the data's minimum: the top colour.
    cf = "Colored Field Options"
    open_options(s, 1, cf)
    lo = float(s.wait_control(cf, "MinValueTextBox", lambda c: c["value"].strip(), "the field's range")["value"])
    s.press(cf, "ScaleButton", lambda: s.control("Scale Editor", "ApplyButton"), "the scale editor")
    # Row 50, the scale's top, is the last line once the rows are scrolled
    # to their end.
    se = "Scale Editor"
    for attempt in range(8):
        bar = s.wait_control(se, "ScaleScrollBar")
        if bar["value"] == 40:
            break
        x, y, w, h = bar["rect"]
        s.click([x, y + h - 34, w, 10])  # a page down
        s.wait_for(lambda: s.control(se, "ScaleScrollBar")["value"] != bar["value"], "the rows to scroll", 3)
    e.check(s.control(se, "ScaleScrollBar")["value"] == 40, "the rows scrolled to the top of the scale")
    s.type_into(se, "Value10EditLine", "%g" % (lo - 1000.0))
    x, y, w, h = s.control(se, "Color10TextBox")["rect"]
    top = s.pixel_at([x + 2, y + 2, 4, 4])  # beside the row number
    log("top colour", top, "min", lo)
    s.press("Scale Editor", "ApplyButton")
    s.shot(lambda sh: sh.colours.get(top, 0) >= 0.9 * field.coloured(), "the slice in the top colour %r" % (top,))
    log("slice in the top colour")
    s.press("Scale Editor", "CloseButton", lambda: s.control("Scale Editor", "ApplyButton") is None, "closed")
    s.press(cf, "CloseButton", lambda: s.control(cf, "ApplyButton") is None, "closed")

    # The contour lines alone; the reserved colours they use turned green.
    # Each wait is for a change in the picture: a steady picture alone may
    # still be the one from before the press.
    set_row(s, 1, on=False)
    bare = s.shot(lambda sh: sh.coloured() == 0, "the coloured field gone")
    set_row(s, 3)
    lines = s.shot(lambda sh: sh.count_other(bg) > bare.count_other(bg) + 100, "the contour lines")
    n_lines = lines.count_other(bg)
    log("contours:", n_lines, "over", bare.count_other(bg), lines.colours)
    e.check(lines.colours.get(GREEN, 0) == 0, "no green lines yet")
    rc = "Reserved Colors"
    for attempt in range(3):
        s.menu("u", "r")
        try:
            s.wait_control(rc, "ApplyButton", timeout=5)
            break
        except e.Failure:
            if attempt == 2:
                raise
    current = s.path("current.reserved")
    s.press(rc, "SaveButton")
    s.choose_file(current)
    s.wait_for(lambda: os.path.exists(current), "the reserved file")
    colours = kit.read_reserved_file(read(current))
    for index in (6, 7, 8, 9):  # the contour colours, over a field and not
        colours[index - 2] = GREEN
    s.press(rc, "LoadButton")
    s.choose_file(write(s.path("green.reserved"), kit.reserved_file(colours)))
    s.press(rc, "ApplyButton")
    # The lines turn green where they were drawn; the data box keeps its
    # colour.
    s.shot(lambda sh: sh.colours.get(GREEN, 0) >= 0.5 * n_lines and sh.count_other(bg) == n_lines,
           "the contour lines green")
    log("contours green")
    rc = s.quit()
    e.check(rc == 2, "exit code %r" % rc)


def scenario_killed(e, s):
    """vuvuDOD killed with the colour editor open and an unsent edit: Save
    still writes a file that reads back; a dialog still waiting for its
    reply closes; riri3Z carries on and quits."""
    s.start_with_sample()
    make_isosurface(s)
    iso = "Isosurface Options"
    open_options(s, 1, iso)
    s.wait_control(iso, "MaximumTextBox", lambda c: c["value"].strip(), "the range")
    open_colour_editor(s, iso)
    magenta_path = write(s.path("magenta.color"), kit.colour_file([MAGENTA] * 16))
    s.press("Color Editor", "LoadButton")
    s.choose_file(magenta_path)  # loaded, not applied
    s.press(iso, "CloseButton", lambda: s.control(iso, "ApplyButton") is None, "closed")
    os.kill(s.vuvudod_pid(), signal.SIGKILL)
    s.wait_for(lambda: "vuvuDOD has ended" in s.log(), "the line about vuvuDOD")
    s.answer("OK", s.e.ENDED)
    saved = s.path("saved.color")
    s.press("Color Editor", "SaveButton")
    s.choose_file(saved)
    s.wait_for(lambda: os.path.exists(saved), "the saved file")
    data = read(saved)
    magic, rows = kit.read_colour_file(data)
    e.check(magic == b"REZA_COLOR_1.2" and len(rows) > 1 and all(r[:3] == MAGENTA for r in rows),
            "saved: %r" % (rows[:2],))
    e.check(len(data) == 68 + 20 * len(rows), "the file's length")
    # Every field as written, packed again by Python: byte for byte the file.
    e.check(kit.pack_colour_file(magic, rows) == data, "the saved file round-trips")
    # Reopened without a peer, the options dialog asks and waits; it closes.
    open_options(s, 1, iso)
    s.press(iso, "CloseButton", lambda: s.control(iso, "ApplyButton") is None, "the waiting dialog to close")
    s.press("Color Editor", "CloseButton", lambda: s.control("Color Editor", "ApplyButton") is None, "closed")
    e.check(s.alive(), "riri3Z lives on")
    rc = s.quit()
    e.check(rc == 2, "exit code %r" % rc)


SCENARIOS = {"options": scenario_options, "killed": scenario_killed}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    kit.realpeer.add_arguments(ap)
    ap.add_argument("scenario", choices=sorted(SCENARIOS))
    a = ap.parse_args()
    if not kit.realpeer.have_display():
        print("no X display: skipped")
        return 77
    s = kit.Session(a)
    e = s.e
    try:
        SCENARIOS[a.scenario](e, s)
    except e.Failure as x:
        print("FAILED:", x)
        print(s.log()[-3000:])
        return 1
    finally:
        s.cleanup()
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
