# SPDX-License-Identifier: GPL-3.0-or-later
"""Asks an X window to close as a window manager does (WM_DELETE_WINDOW). xdotool's
windowclose destroys the window instead, which Qt does not take for a close."""
import ctypes

_x11 = ctypes.CDLL("libX11.so.6")
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XInternAtom.restype = ctypes.c_ulong
_x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 16)]


def request_close(display, wid):
    """display: the DISPLAY string; wid: the window's id."""
    dpy = _x11.XOpenDisplay(display.encode())
    ev = _ClientMessage(type=33, window=int(wid), format=32,
                        message_type=_x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0))
    ev.data[0] = _x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    _x11.XSendEvent(dpy, int(wid), 0, 0, ctypes.byref(ev))
    _x11.XSync(dpy, 0)  # delivered before the connection goes
    _x11.XCloseDisplay(dpy)
