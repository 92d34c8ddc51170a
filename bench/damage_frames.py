#!/usr/bin/python3
"""Counts the frames that reach the X server: the area of the root window that
X DAMAGE reports changed, over the screen's area, per second.

    damage_frames.py SECONDS

Runs on $DISPLAY (inside scripts/with-wine.sh, the run's own X server) for
SECONDS and prints one line "full frames per second F (area A pixels,
E events, S s)". Counting the damage rather than the frames the saver steps
also counts what Wine drops: a frame that it coalesces with the next, or
does not send at all, adds nothing. Uses libX11 and libXdamage through
ctypes, with the event laid out as Xdamage.h lays out XDamageNotifyEvent.
"""

import ctypes
import select
import sys
import time

X_DAMAGE_REPORT_RAW_RECTANGLES = 0
X_DAMAGE_NOTIFY = 0


class XRectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort)]


class XDamageNotifyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("drawable", ctypes.c_ulong), ("damage", ctypes.c_ulong),
                ("level", ctypes.c_int), ("more", ctypes.c_int), ("timestamp", ctypes.c_ulong),
                ("area", XRectangle), ("geometry", XRectangle)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("damage", XDamageNotifyEvent), ("pad", ctypes.c_long * 24)]


def main():
    seconds = float(sys.argv[1])
    x11 = ctypes.CDLL("libX11.so.6")
    damage = ctypes.CDLL("libXdamage.so.1")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("damage_frames.py: cannot open the display")
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XDefaultScreen.argtypes = [ctypes.c_void_p]
    x11.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XPending.argtypes = [ctypes.c_void_p]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    damage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                             ctypes.POINTER(ctypes.c_int)]
    damage.XDamageCreate.restype = ctypes.c_ulong
    damage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
    event_base, error_base = ctypes.c_int(), ctypes.c_int()
    if not damage.XDamageQueryExtension(display, ctypes.byref(event_base), ctypes.byref(error_base)):
        sys.exit("damage_frames.py: the X server has no DAMAGE extension")
    screen = x11.XDefaultScreen(display)
    full = x11.XDisplayWidth(display, screen) * x11.XDisplayHeight(display, screen)
    damage.XDamageCreate(display, x11.XDefaultRootWindow(display), X_DAMAGE_REPORT_RAW_RECTANGLES)
    x11.XFlush(display)
    notify = event_base.value + X_DAMAGE_NOTIFY
    x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
    connection = x11.XConnectionNumber(display)
    event = XEvent()
    area = events = 0
    start = time.monotonic()
    end = start + seconds
    while time.monotonic() < end:
        if x11.XPending(display) == 0:
            select.select([connection], [], [], max(0.0, end - time.monotonic()))
            continue
        x11.XNextEvent(display, ctypes.byref(event))
        if event.type == notify:
            events += 1
            area += event.damage.area.width * event.damage.area.height
    elapsed = time.monotonic() - start
    print(f"full frames per second {area / full / elapsed:.1f} (area {area} pixels, {events} events, "
          f"{elapsed:.1f} s)")


if __name__ == "__main__":
    main()
