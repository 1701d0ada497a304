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


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--riri3z", required=True)
    ap.add_argument("--peer", required=True)
    ap.add_argument("--vrf", required=True)
    ap.add_argument("--app-e2e", required=True)
    ap.add_argument("scenario", choices=["datatree"])
    a = ap.parse_args()
    e = load_app_e2e(a.app_e2e)
    e.A = argparse.Namespace(riri3z=a.riri3z, peer=a.peer, vrf=a.vrf)
    inst = e.Install()
    try:
        scenario_datatree(e, inst)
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
