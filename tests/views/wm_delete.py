#!/usr/bin/env python3
"""Sends WM_DELETE_WINDOW to an X window, as a window manager's close does."""
import sys
from Xlib import X, display, protocol

d = display.Display()
win = d.create_resource_object("window", int(sys.argv[1]))
protocols = d.intern_atom("WM_PROTOCOLS")
delete = d.intern_atom("WM_DELETE_WINDOW")
event = protocol.event.ClientMessage(window=win, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
win.send_event(event, event_mask=X.NoEventMask)
# A round trip: the server has delivered the event before the connection
# closes (a close right after a flush can lose it).
d.sync()
d.close()
