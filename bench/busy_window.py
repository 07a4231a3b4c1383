#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""busy_window.py: how the real Pindlow window answers while it works through a big drop.

    busy_window.py DIR [--runs N] [--delay MS] [--pindlow PATH] [--driver PATH]

Run under an X server (tests/e2e/with-xvfb.sh). Each run starts pindlow afresh with the
drop driver preloaded (bench/dropdriver.cpp), which drops DIR on the results box once the
window is up; DELAY ms (default 300) after the busy caption shows, one of these is done
from outside, the way a user does it, through XTest and the X server alone:

  about   a click on 关于: the time until the About box (a top-level window titled
          "Pindlow") is mapped;
  copy    a click in the box, Ctrl+A, Ctrl+C: the time until pindlow owns CLIPBOARD
          (some blocks must be in the box by then);
  close   WM_DELETE_WINDOW to the main window, as a window manager's close button sends
          it: the time until the process has ended.

Each line gives the median and the largest of the runs, and how many runs found the
batch still going when they were done. Exit status 1 when a run fails.
"""
import ctypes
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def usage():
    print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
    sys.exit(2)


args = sys.argv[1:]
if not args or args[0].startswith("-"):
    usage()
folder = os.path.abspath(args[0])
runs, delay_ms = 5, 300
pindlow = os.path.join(HERE, "..", "build", "md5tool", "pindlow")
driver = os.path.join(HERE, "..", "build", "bench", "libdropdriver.so")
i = 1
while i < len(args):
    if i + 1 >= len(args):
        usage()
    key, value = args[i], args[i + 1]
    if key == "--runs":
        runs = max(1, int(value))
    elif key == "--delay":
        delay_ms = max(0, int(value))
    elif key == "--pindlow":
        pindlow = value
    elif key == "--driver":
        driver = value
    else:
        usage()
    i += 2
if "DISPLAY" not in os.environ:
    print("busy_window: no X display (run it under tests/e2e/with-xvfb.sh)", file=sys.stderr)
    sys.exit(2)

# --- Xlib and XTest through ctypes ---------------------------------------------------------
x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
Display, Window, Atom = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong
x11.XOpenDisplay.restype = Display
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = Window
x11.XDefaultRootWindow.argtypes = [Display]
x11.XInternAtom.restype = Atom
x11.XInternAtom.argtypes = [Display, ctypes.c_char_p, ctypes.c_int]
x11.XQueryTree.argtypes = [Display, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                           ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XGetWindowProperty.argtypes = [Display, Window, Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int, Atom,
                                   ctypes.POINTER(Atom), ctypes.POINTER(ctypes.c_int),
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_void_p)]
x11.XTranslateCoordinates.argtypes = [Display, Window, Window, ctypes.c_int, ctypes.c_int,
                                      ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                      ctypes.POINTER(Window)]
x11.XGetSelectionOwner.restype = Window
x11.XGetSelectionOwner.argtypes = [Display, Atom]
x11.XSendEvent.argtypes = [Display, Window, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x11.XFlush.argtypes = [Display]
x11.XSync.argtypes = [Display, ctypes.c_int]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [Display, ctypes.c_ulong]
xtst.XTestFakeMotionEvent.argtypes = [Display, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [Display, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeKeyEvent.argtypes = [Display, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]


class WindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", Window), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


x11.XGetWindowAttributes.argtypes = [Display, Window, ctypes.POINTER(WindowAttributes)]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window), ("message_type", Atom),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 16)]


dpy = x11.XOpenDisplay(os.environ["DISPLAY"].encode())
if not dpy:
    print("busy_window: cannot open the display", file=sys.stderr)
    sys.exit(2)
root = x11.XDefaultRootWindow(dpy)
NET_WM_NAME = x11.XInternAtom(dpy, b"_NET_WM_NAME", 0)
UTF8_STRING = x11.XInternAtom(dpy, b"UTF8_STRING", 0)
CLIPBOARD = x11.XInternAtom(dpy, b"CLIPBOARD", 0)


def title(w):
    kind, fmt, count, after, data = Atom(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
    if x11.XGetWindowProperty(dpy, w, NET_WM_NAME, 0, 1024, 0, UTF8_STRING, ctypes.byref(kind), ctypes.byref(fmt),
                              ctypes.byref(count), ctypes.byref(after), ctypes.byref(data)) != 0 or not data:
        return ""
    text = ctypes.string_at(data, count.value).decode("utf-8", "replace")
    x11.XFree(data)
    return text


def mapped_titles():
    """(window, title) of every mapped top-level window."""
    r, p, children, n = Window(), Window(), ctypes.POINTER(Window)(), ctypes.c_uint()
    x11.XQueryTree(dpy, root, ctypes.byref(r), ctypes.byref(p), ctypes.byref(children), ctypes.byref(n))
    out = []
    for k in range(n.value):
        w = children[k]
        a = WindowAttributes()
        if x11.XGetWindowAttributes(dpy, w, ctypes.byref(a)) and a.map_state == 2:
            out.append((w, title(w)))
    if children:
        x11.XFree(children)
    return out


def find(prefix, timeout):
    until = time.monotonic() + timeout
    while time.monotonic() < until:
        for w, t in mapped_titles():
            if t.startswith(prefix):
                return w
        time.sleep(0.002)
    return None


def click(w, x, y):
    rx, ry, child = ctypes.c_int(), ctypes.c_int(), Window()
    x11.XTranslateCoordinates(dpy, w, root, x, y, ctypes.byref(rx), ctypes.byref(ry), ctypes.byref(child))
    xtst.XTestFakeMotionEvent(dpy, -1, rx.value, ry.value, 0)
    xtst.XTestFakeButtonEvent(dpy, 1, 1, 0)
    xtst.XTestFakeButtonEvent(dpy, 1, 0, 0)
    x11.XFlush(dpy)


def keys(*combos):
    for combo in combos:
        codes = [x11.XKeysymToKeycode(dpy, sym) for sym in combo]
        for c in codes:
            xtst.XTestFakeKeyEvent(dpy, c, 1, 0)
        for c in reversed(codes):
            xtst.XTestFakeKeyEvent(dpy, c, 0, 0)
    x11.XFlush(dpy)


def request_close(w):
    ev = ClientMessage(type=33, window=w, format=32, message_type=x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0))
    ev.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent(dpy, w, 0, 0, ctypes.byref(ev))
    x11.XFlush(dpy)


BASE, BUSY = "文件MD5计算工具", "正在计算"
XK_CONTROL_L, XK_A, XK_C = 0xFFE3, 0x61, 0x63


def trial(kind):
    """Milliseconds for one action during a drop, and whether the batch was still running."""
    work = tempfile.mkdtemp()
    env = dict(os.environ, LD_PRELOAD=driver, DROPBENCH_DIR=folder, DROPBENCH_OUT=os.path.join(work, "drops.txt"),
               DROPBENCH_STAY="1",
               QT_QPA_PLATFORM="xcb", HOME=os.path.join(work, "home"), XDG_CONFIG_HOME=os.path.join(work, "config"),
               XDG_RUNTIME_DIR=os.path.join(work, "runtime"))
    for d in ("home", "config/Pindlow", "runtime"):
        os.makedirs(os.path.join(work, d), mode=0o700)
    with open(os.path.join(work, "config/Pindlow/Pindlow.conf"), "w") as f:
        f.write("[Set]\nEasyMode=1\nAlwaysOnTop=0\n")
    proc = subprocess.Popen([pindlow], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        main = find(BASE, 20)
        if main is None:
            return None, False
        until = time.monotonic() + 20
        while BUSY not in title(main) and time.monotonic() < until:
            time.sleep(0.001)
        time.sleep(delay_ms / 1000)
        busy = BUSY in title(main)
        if kind == "about":
            # 关于: the centre of cmdAbout whether the strip has been centred yet or not.
            t0 = time.monotonic()
            click(main, 470, 284)
            box = find("Pindlow", 30)
            ms = (time.monotonic() - t0) * 1000
            return (ms if box else None), busy
        if kind == "copy":
            before = x11.XGetSelectionOwner(dpy, CLIPBOARD)
            t0 = time.monotonic()
            click(main, 100, 100)
            keys((XK_CONTROL_L, XK_A), (XK_CONTROL_L, XK_C))
            until = time.monotonic() + 30
            while x11.XGetSelectionOwner(dpy, CLIPBOARD) in (before, 0) and time.monotonic() < until:
                time.sleep(0.001)
            ms = (time.monotonic() - t0) * 1000
            return (ms if time.monotonic() < until else None), busy
        t0 = time.monotonic()
        request_close(main)
        try:
            proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            return None, busy
        return (time.monotonic() - t0) * 1000, busy
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        subprocess.run(["rm", "-rf", work])


status = 0
count = sum(1 for e in os.scandir(folder) if e.is_file())
print("busy_window: %d files in %s; %d runs each, %d ms into the batch" % (count, folder, runs, delay_ms))
labels = {"about": "click on 关于 -> About box mapped", "copy": "Ctrl+A, Ctrl+C -> CLIPBOARD owned",
          "close": "WM_DELETE_WINDOW -> process ended"}
for kind in ("about", "copy", "close"):
    times, busy_runs, failed = [], 0, 0
    for _ in range(runs):
        ms, busy = trial(kind)
        busy_runs += busy
        if ms is None:
            failed += 1
        else:
            times.append(ms)
    if failed or not times:
        print("%-36s fail (%d of %d runs)" % (labels[kind], failed, runs))
        status = 1
        continue
    print("%-36s median %8.1f ms  max %8.1f ms  (batch running in %d of %d runs)" %
          (labels[kind], statistics.median(times), max(times), busy_runs, runs))
sys.exit(status)
