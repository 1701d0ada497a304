"""What the option dialogs' end-to-end runs need on top of the real-peer kit
(tests/riri3z/realpeer.py): the sample data set loaded by a configuration,
the file boxes of the editors answered by typing, a colour read off the
screen, and the three editor files written and read as Python bytes.

Everything polls; nothing relies on a fixed pause alone.
"""
import os
import struct
import subprocess
import sys
import time

from Xlib import X

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import realpeer  # noqa: E402


class Session(realpeer.Kit):
    """riri3Z with the real vuvuDOD and the sample data set loaded by a
    configuration, its graphics window found."""

    def start_with_sample(self):
        data = self.write_sample()
        self.start()
        self.started()
        self.xid = self.graphics_window()
        self.wait_shot(self.xid, lambda s: s.count_other((0, 0, 0)) == 0, "an empty graphics window")
        self.raise_window("Data")
        self.press("Data", "LoadPushButton", then=lambda: (self.modal() or {}).get("kind") == "file",
                   what="the file box")
        self.choose_file(data)
        self.wait_for(self.loaded, "the data set to load", 60)

    def shot(self, cond=lambda s: True, what="a steady picture", timeout=30.0):
        return self.wait_shot(self.xid, cond, what, timeout)

    def raise_window(self, title):
        """Brings a dialog above the graphics window (they overlap) so clicks
        reach it."""
        w = self.wait_for(lambda: self.window(title), "the window %r" % title)
        subprocess.run(["xdotool", "windowraise", str(w["xid"])], check=True)

    def press(self, title, name, then=None, what=None, tries=4, timeout=3.0):
        """The kit's press with the dialog raised first: the editors and
        dialogs overlap one another."""
        self.raise_window(title)
        return super().press(title, name, then, what, tries, timeout)

    def choose_row(self, title, name, row):
        self.raise_window(title)
        return self.click_row(title, name, row)

    def pixel_at(self, rect):
        """The screen's colour in the middle of a control's rectangle."""
        x, y, w, h = rect
        root = self._dpy().screen().root
        raw = root.get_image(x + w // 2, y + h // 2, 1, 1, X.ZPixmap, 0xFFFFFFFF).data
        return (raw[2], raw[1], raw[0])

    def choose_file(self, path):
        """Answers the file box that shows by typing path and Return."""
        m = self.wait_for(lambda: (lambda m: m if m and m.get("kind") == "file" else None)(self.modal()),
                          "the file box")

        def closed():
            now = self.modal()
            return now is None or now.get("xid") != m.get("xid")

        # The chooser's name line lies just above its OK button: a click
        # there gives it the focus (with a name already shown the focus may
        # be in the file list).
        ok = [b for b in m["buttons"] if b["label"] == "OK"][0]["rect"]
        # Shown in the target's folder already, the chooser takes the bare
        # name: a typed path would meet its completion of the folder.
        text = path
        if m.get("text") and os.path.dirname(m["text"]) == os.path.dirname(path):
            text = os.path.basename(path)
        for attempt in range(4):
            time.sleep(0.2)
            self.click([ok[0] - 30, ok[1] - 28, 20, 12])
            subprocess.run(["xdotool", "key", "ctrl+a", "BackSpace"])
            subprocess.run(["xdotool", "type", "--delay", "5", "--", text])
            # The chooser completes what is typed with a selected tail: off
            # with it before Return.
            subprocess.run(["xdotool", "key", "shift+End", "Delete", "Return"])
            try:
                return self.wait_for(closed, "the file box to close", 4)
            except self.e.Failure:
                pass
        raise self.e.Failure("the file box did not take %r" % path)


def is_magenta(r, g, b, floor=40):
    """Magenta under the surface's shading: red and blue alike, no green."""
    return r >= floor and b >= floor and abs(r - b) <= max(8, r // 8) and g <= min(r, b) // 4


def colour_file(colours, magic=b"REZA_COLOR_1.2"):
    """A colour file of (r, g, b) entries, none held, as big-endian bytes:
    the magic padded to 64 bytes, the count, then per entry red, green, blue
    (each x 256), the held flag and the position."""
    n = len(colours)
    out = magic.ljust(64, b"\0") + struct.pack(">i", n)
    for i, (r, g, b) in enumerate(colours):
        out += struct.pack(">iiiif", r * 256, g * 256, b * 256, 0, (i + 1) / n)
    return out


def read_colour_file(data):
    """(magic, [(r, g, b, held, position)]) of a colour file's bytes."""
    n = struct.unpack(">i", data[64:68])[0]
    rows = [struct.unpack(">iiiif", data[68 + 20 * i:88 + 20 * i]) for i in range(n)]
    return data[:64].rstrip(b"\0"), [(r // 256, g // 256, b // 256, h, p) for r, g, b, h, p in rows]


def pack_colour_file(magic, rows):
    """The bytes of a colour file from what read_colour_file gives."""
    out = magic.ljust(64, b"\0") + struct.pack(">i", len(rows))
    for r, g, b, h, p in rows:
        out += struct.pack(">iiiif", r * 256, g * 256, b * 256, h, p)
    return out


RESERVED_MAGIC = b"REZA_COLOR_RESERVED_1.3"


def read_reserved_file(data):
    """The 13 reserved colours (palette entries 2 to 14) of a file's bytes."""
    v = struct.unpack(">39i", data[64:64 + 156])
    return [(v[i] // 256, v[13 + i] // 256, v[26 + i] // 256) for i in range(13)]


def reserved_file(colours):
    out = RESERVED_MAGIC.ljust(64, b"\0")
    for k in range(3):
        out += struct.pack(">13i", *[c[k] * 256 for c in colours])
    return out
