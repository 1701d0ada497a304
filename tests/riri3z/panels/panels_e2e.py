#!/usr/bin/python3
"""riri3Z with its panels as a whole program under an X server, against the
recording stand-in for vuvuDOD (driven through the widget map by xdotool).

    panels_e2e.py --riri3z PROG --peer PEER --vrf FILE --app-e2e APP_E2E_PY SCENARIO
"""
import argparse
import os
import sys
import time


def load_app_e2e(path):
    sys.path.insert(0, os.path.dirname(os.path.abspath(path)))
    import app_e2e
    return app_e2e


SCRIPT = """on MSG_SYNC BACK_DONE
on MSG_LOAD BACK_CLASS_ADDED t:model r:261 i:7
on MSG_LOAD BACK_SCHEME_ADDED t:grid i:7 i:70 i:1
on MSG_LOAD BACK_SCALAR_ADDED t:Temperature t:T t:K i:70 i:1
on MSG_LOAD BACK_VECTOR_ADDED t:wind i:70 i:1
on MSG_LOAD BACK_LOADED r:261 i:1
on MSG_QUIT exit 2
"""


def scenario_datatree(e, inst):
    """A configuration loads a file through the data tree; the announcements
    select the class, data set and variables; Unload asks and sends; the
    control panel animates; the tool palette made its four tools."""
    inst.write("set.nc", "CDF\x01" + "\0" * 60)
    inst.write("site.config", "datafile = set.nc\n")
    inst.env["REZA_PEER_SCRIPT"] = inst.write("script", SCRIPT)
    inst.start("site.config")
    e.started(inst)
    e.wait_for(lambda: any(l.startswith("MSG_SYNC") for l in inst.peer_log()), "the configuration's records")
    time.sleep(1.0)
    log = inst.peer_log()
    names = [l.split(" ")[0] for l in log]
    e.check(names.count("MSG_TOOL_CREATE") == 4, "four tools: %r" % names)
    loads = [l for l in log if l.startswith("MSG_LOAD")]
    e.check(len(loads) == 1 and inst.path("set.nc") in loads[0], "one MSG_LOAD with the full path: %r" % loads)
    after = names[names.index("MSG_LOAD"):]
    for n in ("MSG_SELECT_CLASS", "MSG_SELECT_SCHEME", "MSG_SELECT_SCALAR", "MSG_SELECT_VECTOR"):
        e.check(after.count(n) == 2, "%s on the announcement and after the load: %r" % (n, after))
    e.check(inst.uimap()["wait"] == 0, "the busy state ended")
    # The control panel's animation.
    c = e.control(inst, "Control Panel", "AnimateForwardButton")
    e.check(c is not None, "the control panel's AnimateForwardButton in the widget map")
    inst.click(c["rect"])
    e.wait_for(lambda: any(l.startswith("MSG_ANIMATE") for l in inst.peer_log()), "MSG_ANIMATE")
    # Unload, Yes.
    u = e.control(inst, "Data", "UnloadPushButton")
    e.check(u is not None, "the data tree's UnloadPushButton in the widget map")
    inst.click(u["rect"])
    inst.answer("Yes", "Unload 'set.nc'")
    e.wait_for(lambda: any(l.startswith("MSG_UNLOAD ") for l in inst.peer_log()), "MSG_UNLOAD")
    unload = [l for l in inst.peer_log() if l.startswith("MSG_UNLOAD ")][0]
    e.check("kind=2" in unload and "file_id=0" in unload, unload)
    e.check(inst.quit() == 2, "exit code 2")
    e.wait_for(inst.no_child_left, "vuvuDOD to end", 5)


OBJECTS_SCRIPT = SCRIPT + """on MSG_CHECK_NAME BACK_NAME_CHECKED t:Isosurface%201 i:1 r:256
on MSG_CREATE_OBJECT BACK_OBJECT_ADDED t:Isosurface%201 i:0 i:5 r:264 i:0
"""


def scenario_objects(e, inst):
    """The objects dialog lists the grid's object types; Isosurface, Create,
    the name dialog's OK: vuvuDOD is asked for the name, then to create the
    object, which it announces; Set on its row binds and enables it. Slice,
    Create: the slicer streams, moves and cancels its preview plane."""
    inst.write("set.nc", "CDF\x01" + "\0" * 60)
    inst.write("site.config", "datafile = set.nc\n")
    inst.env["REZA_PEER_SCRIPT"] = inst.write("script", OBJECTS_SCRIPT)
    inst.start("site.config")
    e.started(inst)
    e.wait_for(lambda: any(l.startswith("MSG_SYNC") for l in inst.peer_log()), "the configuration's records")
    time.sleep(1.0)
    types = e.control(inst, "Objects", "ClassListBox")
    e.check(types is not None, "the objects dialog's ClassListBox in the widget map")
    # The second row: "Isosurface" (the first, "Slice", is selected).
    x, y, w, h = types["rect"]
    inst.click([x, y + 18, w, 18])
    inst.click(e.control(inst, "Objects", "CreateButton")["rect"])
    ok = e.wait_for(lambda: e.control(inst, "Object Name", "OkButton"), "the name dialog")
    inst.click(ok["rect"])
    e.wait_for(lambda: any(l.startswith("MSG_SELECT_OBJECT") and " 5" in l.replace("=", " ")
                           for l in inst.peer_log()), "the new object selected")
    names = [l.split(" ")[0] for l in inst.peer_log()]
    after = names[names.index("MSG_CHECK_NAME"):]
    e.check(after[:2] == ["MSG_CHECK_NAME", "MSG_CREATE_OBJECT"], "name checked, then created: %r" % after)
    created = [l for l in inst.peer_log() if l.startswith("MSG_CREATE_OBJECT")]
    e.check(len(created) == 1 and "Isosurface 1" in created[0], "one isosurface created: %r" % created)
    before = len(inst.peer_log())
    inst.click(e.control(inst, "Objects", "Set1Button")["rect"])
    e.wait_for(lambda: any(l.startswith("MSG_ENABLE_OPERATOR") for l in inst.peer_log()[before:]), "the enable")
    sent = [l.split(" ")[0] for l in inst.peer_log()[before:]]
    e.check(sent == ["MSG_SET_OBJECT_SCHEME", "MSG_SET_OPERATOR_SCALAR", "MSG_ENABLE_OPERATOR"],
            "Set binds then enables: %r" % sent)
    # "Slice", Create: the slicer streams its preview plane; its scroll bar
    # moves it; Close cancels it and hides the slicer.
    inst.click([x, y + 2, w, 14])
    e.wait_for(lambda: e.control(inst, "Objects", "ClassListBox")["value"] == 0, "Slice chosen")
    before = len(inst.peer_log())
    inst.click(e.control(inst, "Objects", "CreateButton")["rect"])
    bar = e.wait_for(lambda: e.control(inst, "Slicer", "SlicerScrollBar"), "the slicer")
    e.check(bar["value"] == 5000, "the plane in the middle: %r" % bar)
    e.wait_for(lambda: len([l for l in inst.peer_log()[before:] if l.startswith("MSG_CREATE_OBJECT")]) >= 2,
               "the opening's two definitions")
    bx, by, bw, bh = bar["rect"]
    inst.click([bx + bw - 30, by, 20, bh])  # a page towards the end
    e.wait_for(lambda: e.control(inst, "Slicer", "SlicerScrollBar")["value"] > 5000, "the plane moved")
    e.wait_for(lambda: len([l for l in inst.peer_log()[before:] if l.startswith("MSG_CREATE_OBJECT")]) >= 3,
               "the moved plane's definition")
    n = len([l for l in inst.peer_log() if l.startswith("MSG_CREATE_OBJECT")])
    inst.click(e.control(inst, "Slicer", "CloseButton")["rect"])
    e.wait_for(lambda: e.control(inst, "Slicer", "CloseButton") is None, "the slicer to close")
    e.wait_for(lambda: len([l for l in inst.peer_log() if l.startswith("MSG_CREATE_OBJECT")]) == n + 1, "the cancel")
    e.check(inst.quit() == 2, "exit code 2")
    e.wait_for(inst.no_child_left, "vuvuDOD to end", 5)


def close_box(e, inst, title):
    """The window manager's close request to the shown window of that title."""
    xid = [w["xid"] for w in inst.uimap()["windows"] if w["title"] == title]
    if not xid:
        return
    d = e.display.Display()
    win = d.create_resource_object("window", xid[0])
    proto = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    ev = e.protocol.event.ClientMessage(window=win, client_type=proto,
                                        data=(32, [delete, e.X.CurrentTime, 0, 0, 0]))
    win.send_event(ev, event_mask=0)
    # A round trip: the server has delivered the event before the connection
    # closes (a close right after a flush can lose it).
    d.sync()
    d.close()


def window_item(inst, item):
    """The Window menu's item of that id in the widget map."""
    for popup in inst.uimap()["menu"]:
        for it in popup["items"]:
            if it["id"] == item:
                return it
    return None


def choose_window_item(e, inst, key):
    """Window, then the item by its underlined letter."""
    ui = inst.uimap()
    xid = [w["xid"] for w in ui["windows"] if w["kind"] == "VAppView"][0]
    e.subprocess.run(["xdotool", "mousemove", "60", "30"], check=True)
    e.subprocess.run(["xdotool", "windowfocus", str(xid)], check=True)
    e.subprocess.run(["xdotool", "key", "alt+w"], check=True)
    e.wait_for(lambda: inst.uimap().get("menu_up"), "the Window menu to come down", 5)
    e.subprocess.run(["xdotool", "key", key], check=True)


def scenario_windows(e, inst):
    """Each window of the Window menu closed by its close box: the item's
    mark goes off with it, and the next choice of the item shows the window
    again with the mark on; the item hides it again as before."""
    inst.env["REZA_PEER_SCRIPT"] = inst.write("script", SCRIPT)
    inst.start()
    e.started(inst)
    shown = lambda title: any(w["title"] == title for w in inst.uimap()["windows"])
    for title, item, key in (("Data", 62, "d"), ("Objects", 64, "o"), ("Tools", 63, "t"),
                             ("Control Panel", 61, "c")):
        e.wait_for(lambda: shown(title), "the window %r" % title)
        e.check(window_item(inst, item)["checked"], "%r marked while shown" % title)
        # A request that comes while the toolkit still finishes the last
        # menu choice may go unheard: sent again while the window stays.
        for attempt in range(3):
            close_box(e, inst, title)
            try:
                e.wait_for(lambda: not shown(title), "%r to close" % title, 5)
                break
            except e.Failure:
                if attempt == 2:
                    raise
        e.wait_for(lambda: not window_item(inst, item)["checked"], "the mark of %r to go with it" % title)
        for attempt in range(3):
            choose_window_item(e, inst, key)
            try:
                e.wait_for(lambda: shown(title), "%r shown by its item" % title, 5)
                break
            except e.Failure:
                if attempt == 2:
                    raise
        e.check(window_item(inst, item)["checked"], "%r marked again" % title)
        choose_window_item(e, inst, key)
        e.wait_for(lambda: not shown(title) and not window_item(inst, item)["checked"],
                   "%r hidden by its item" % title)
        choose_window_item(e, inst, key)
        e.wait_for(lambda: shown(title) and window_item(inst, item)["checked"], "%r back" % title)
    e.check(inst.quit() == 2, "exit code 2")
    e.wait_for(inst.no_child_left, "vuvuDOD to end", 5)


def menu_item(e, inst, item):
    """The menu item of that id chosen by its underlined letters: its popup
    pulled down (waited for), then the item."""
    for popup in inst.uimap()["menu"]:
        for it in popup["items"]:
            if it["id"] == item:
                keys = [l[l.index("&") + 1].lower() for l in (popup["label"], it["label"])]
                break
        else:
            continue
        break
    else:
        raise e.Failure("no menu item %d" % item)
    ui = inst.uimap()
    xid = [w["xid"] for w in ui["windows"] if w["kind"] == "VAppView"][0]
    e.subprocess.run(["xdotool", "mousemove", "60", "30"], check=True)
    e.subprocess.run(["xdotool", "windowfocus", str(xid)], check=True)
    e.subprocess.run(["xdotool", "key", "alt+" + keys[0]], check=True)
    e.wait_for(lambda: inst.uimap().get("menu_up"), "the menu to come down", 5)
    e.subprocess.run(["xdotool", "key", keys[1]], check=True)


def choose_file(e, inst, path):
    """The file chooser that comes up gets the path typed and Enter."""
    m = e.wait_for(lambda: (lambda m: m if m and m.get("kind") == "file" else None)(inst.modal()), "the chooser")
    e.subprocess.run(["xdotool", "windowfocus", str(m["xid"])], check=True)
    e.subprocess.run(["xdotool", "key", "End", "shift+Home", "BackSpace"], check=True)
    e.subprocess.run(["xdotool", "type", "--delay", "2", path], check=True)
    e.subprocess.run(["xdotool", "key", "Return"], check=True)
    e.wait_for(lambda: (inst.modal() or {}).get("xid") != m["xid"], "the chooser to close")


def rows(e, inst, name):
    c = e.control(inst, "Data", name)
    return c.get("rows", []) if c else None


def scenario_reload(e, inst):
    """File, Load Configuration: a file that is no configuration is refused
    with a box and changes nothing (vuvuDOD hears nothing, the Data window
    still lists the file); an empty configuration unloads everything, and
    the Data window lists nothing of it any more."""
    inst.write("set.nc", "CDF\x01" + "\0" * 60)
    inst.write("site.config", "datafile = set.nc\n")
    broken = inst.write("broken.config", "CDF\x01" + "\0" * 60 + "\n")
    empty = inst.write("empty.config", "")
    inst.env["REZA_PEER_SCRIPT"] = inst.write("script", SCRIPT)
    inst.start("site.config")
    e.started(inst)
    e.wait_for(lambda: any(l.startswith("MSG_SYNC") for l in inst.peer_log()), "the configuration's records")
    e.wait_for(lambda: rows(e, inst, "FileListBox") == ["set.nc"] and rows(e, inst, "ScalarsListBox") == ["T"],
               "the file and its variables listed")
    before = len(inst.peer_log())
    menu_item(e, inst, 3)
    choose_file(e, inst, broken)
    m = inst.answer("OK")
    e.check(m["text"].startswith("The configuration file '%s' contained errors." % broken) and
            "No configuration loaded." in m["text"], "the box: %r" % m["text"])
    time.sleep(0.5)
    e.check(inst.peer_log()[before:] == [], "nothing sent for a broken file: %r" % inst.peer_log()[before:])
    e.check(rows(e, inst, "FileListBox") == ["set.nc"], "the file still listed")
    menu_item(e, inst, 3)
    choose_file(e, inst, os.path.basename(empty))  # the chooser shows the folder of the last one
    e.wait_for(lambda: any(l.startswith("MSG_UNLOAD_ALL") for l in inst.peer_log()[before:]), "MSG_UNLOAD_ALL")
    for box in ("FileListBox", "ClassListBox", "DataSetListBox", "ScalarsListBox", "VectorsListBox"):
        e.wait_for(lambda: rows(e, inst, box) == [], "the Data window's %s emptied" % box, 5)
    # Unload has nothing to ask about.
    inst.click(e.control(inst, "Data", "UnloadPushButton")["rect"])
    time.sleep(0.5)
    e.check(inst.modal() is None, "no question for a file that went")
    e.check(inst.quit() == 2, "exit code 2")
    e.wait_for(inst.no_child_left, "vuvuDOD to end", 5)


SCENARIOS = {"datatree": scenario_datatree, "objects": scenario_objects, "windows": scenario_windows,
             "reload": scenario_reload}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--riri3z", required=True)
    ap.add_argument("--peer", required=True)
    ap.add_argument("--vrf", required=True)
    ap.add_argument("--app-e2e", required=True)
    ap.add_argument("scenario", choices=sorted(SCENARIOS))
    a = ap.parse_args()
    e = load_app_e2e(a.app_e2e)
    e.A = argparse.Namespace(riri3z=a.riri3z, peer=a.peer, vrf=a.vrf)
    inst = e.Install()
    try:
        SCENARIOS[a.scenario](e, inst)
    except e.Failure as x:
        print("FAILED:", x)
        print("\n".join(inst.peer_log()[-40:]))
        print(inst.log()[-3000:])
        return 1
    finally:
        inst.cleanup()
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
