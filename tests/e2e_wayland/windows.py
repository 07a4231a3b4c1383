#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Kestrune and Pindlow on Qt's Wayland backend, in weston (run under with-weston.sh).

Each program starts on a file and must map its window through xdg-shell and draw it; a
click on 复制 must put its text on the clipboard for Wayland (wl-paste) and X programs
(xclip, through Xwayland); a drag on Kestrune's background must move its window; SIGTERM
must end each and take its window away. Pointer input and the picture on screen go
through the Xvfb that weston's X11 backend draws into (WESTON_HOST_DISPLAY).
"""
import ctypes
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
kestrune, pindlow = sys.argv[1], sys.argv[2]
plugin = os.environ.get("KEST_QT_WAYLAND_PLUGIN", "")
if plugin and not os.path.exists(plugin):
    print("Qt's Wayland backend is not installed (qt6-wayland), skipped")
    sys.exit(SKIPPED)
for tool in ("wl-paste", "xclip", "xdotool"):
    if subprocess.run(["sh", "-c", "command -v " + tool], capture_output=True).returncode != 0:
        print(tool, "is not installed, skipped")
        sys.exit(SKIPPED)
if os.environ.get("QT_QPA_PLATFORM") != "wayland" or "WESTON_HOST_DISPLAY" not in os.environ:
    print("FAIL: not run under with-weston.sh")
    sys.exit(1)

work = tempfile.mkdtemp()
# No frame of Qt's own, as under compositors that draw frames themselves (KDE's): what
# appears on screen is then the form alone, so clicks land by the form's coordinates.
env = dict(os.environ, WAYLAND_DEBUG="client", QT_WAYLAND_DISABLE_WINDOWDECORATION="1")
host = dict(os.environ, DISPLAY=os.environ["WESTON_HOST_DISPLAY"])
W, H, PANEL = 1024, 768, 40  # weston's output; its panel (clock) is left out of comparisons


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]
dpy = x11.XOpenDisplay(host["DISPLAY"].encode())
if not dpy:
    fail("cannot open weston's host display")


def screen():
    """Weston's output as rows of 32-bit pixels, below its panel."""
    image = x11.XGetImage(dpy, x11.XDefaultRootWindow(dpy), 0, 0, W, H, 0xFFFFFFFF, 2)  # ZPixmap
    if not image or image.contents.bits_per_pixel != 32:
        fail("cannot read weston's output")
    img = image.contents
    data = ctypes.string_at(img.data, img.bytes_per_line * H)
    x11.XFree(img.data)
    x11.XFree(image)
    return [data[y * img.bytes_per_line:y * img.bytes_per_line + 4 * W] for y in range(PANEL, H)]


def steady_screen():
    previous = screen()
    for _ in range(30):
        time.sleep(0.2)
        current = screen()
        if current == previous:
            return current
        previous = current
    fail("weston's output never settles")


def changed_box(before, after):
    """(left, top, right, bottom) around the pixels that differ, in output coordinates."""
    rows = [y for y in range(len(before)) if before[y] != after[y]]
    if not rows:
        return None
    left, right = W, -1
    for y in rows:
        a, b = before[y], after[y]
        cols = [x for x in range(W) if a[4 * x:4 * x + 4] != b[4 * x:4 * x + 4]]
        left, right = min(left, cols[0]), max(right, cols[-1])
    return left, rows[0] + PANEL, right, rows[-1] + PANEL


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True, capture_output=True, env=host)


def sync_pointer():
    # Weston's X11 backend moves its pointer by the motion it sees, stopping at the
    # output's edges: through both corners the two pointers meet at the top left. It then
    # rests on the empty middle of the panel, off any window and off the launcher, whose
    # tooltip would change the picture.
    for x, y in ((0, 0), (W - 1, H - 1), (0, 0), (W // 2, 10)):
        xdotool("mousemove", str(x), str(y))
        time.sleep(0.05)


def clipboards():
    wl = subprocess.run(["timeout", "5", "wl-paste", "-n"], capture_output=True, env=env).stdout
    x = subprocess.run(["timeout", "5", "xclip", "-o", "-selection", "clipboard"], capture_output=True,
                       env=env).stdout
    return wl, x


def await_window(proc, trace, title):
    """Waits until the program has mapped a toplevel with its title through xdg-shell."""
    for _ in range(100):
        if proc.poll() is not None:
            fail("%s ended with status %s:\n%s" % (title, proc.returncode, open(trace, errors="replace").read()[-2000:]))
        text = open(trace, encoding="utf-8", errors="replace").read()
        m = re.search(r'xdg_toplevel@\d+\.set_title\("%s' % re.escape(title), text)
        ack = text.find(".ack_configure(", m.end()) if m else -1
        if ack >= 0 and re.search(r"wl_surface@\d+\.attach\(wl_buffer@", text[ack:]):
            return text
        time.sleep(0.1)
    fail("no xdg-shell window titled %r" % title)


def qt_messages(trace):
    # WAYLAND_DEBUG lines start with "[time]"; anything else Qt or the program wrote.
    return [line for line in open(trace, encoding="utf-8", errors="replace").read().splitlines()
            if line and not line.startswith("[")]


def check(program, file_name, content, title, copy_at, copied, drag):
    path = os.path.join(work, file_name)
    with open(path, "wb") as f:
        f.write(content)
    sync_pointer()
    before = steady_screen()
    trace = os.path.join(work, os.path.basename(program) + ".trace")
    with open(trace, "wb") as err:
        proc = subprocess.Popen([program, path], env=env, stdout=subprocess.DEVNULL, stderr=err)
    try:
        await_window(proc, trace, title)
        shown = steady_screen()
        box = changed_box(before, shown)
        if not box or box[2] - box[0] < 200 or box[3] - box[1] < 150:
            fail("%s: no window drawn on the screen (changed area %s)" % (title, box))
        left, top = box[0], box[1]
        if len({shown[y - PANEL][4 * x:4 * x + 4] for y in range(top, box[3] + 1, 3)
                for x in range(left, box[2] + 1, 3)}) < 4:
            fail("%s: its window is drawn in one colour" % title)

        xdotool("mousemove", str(left + copy_at[0]), str(top + copy_at[1]), "click", "1")
        for _ in range(30):
            wl, x = clipboards()
            if copied(wl) and x == wl:
                break
            time.sleep(0.1)
        else:
            fail("%s: after 复制 wl-paste reads %r, xclip %r" % (title, wl, x))

        if drag:
            # Pressed on the form's background: the window follows the pointer.
            dx, dy = 120, 80
            sx, sy = left + 2, top + 2
            xdotool("mousemove", str(sx), str(sy), "mousedown", "1", "sleep", "0.2",
                    "mousemove", str(sx + dx // 2), str(sy + dy // 2), "sleep", "0.1",
                    "mousemove", str(sx + dx), str(sy + dy), "sleep", "0.2", "mouseup", "1")
            sync_pointer()
            moved = changed_box(before, steady_screen())
            if not moved or (moved[0], moved[1]) != (left + dx, top + dy):
                fail("%s: dragged by (%d, %d) from %s, the window is at %s" % (title, dx, dy, box, moved))
            if not re.search(r"xdg_toplevel@\d+\.move\(", open(trace, errors="replace").read()):
                fail("%s: moved without xdg_toplevel.move" % title)

        time.sleep(0.5)
        if proc.poll() is not None:
            fail("%s ended by itself with status %s" % (title, proc.returncode))
        proc.send_signal(signal.SIGTERM)
        try:
            status = proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            fail("%s still runs 5 s after SIGTERM" % title)
        if status not in (0, -signal.SIGTERM):
            fail("%s ended with status %s after SIGTERM" % (title, status))
        sync_pointer()
        if changed_box(before, steady_screen()):
            fail("%s: its window stays on the screen after it ended" % title)
        messages = qt_messages(trace)
        if messages:
            fail("%s printed:\n%s" % (title, "\n".join(messages)))
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    print("ok:", title)


FOX = b"The quick brown fox jumps over the lazy dog"
# 复制's centre in each form: Kestrune's cmdCopy at 1140,3600 twips, 975 x 315; Pindlow's
# as tests/e2e_pindlow/window_copy.sh clicks it. 15 twips to the pixel.
check(kestrune, "样例 文件.bin", FOX, "Kestrune ", ((1140 + 975 // 2) // 15, (3600 + 315 // 2) // 15),
      lambda text: b"MD5: 9E107D9D372BB6826BD81D3542A419D6" in text, drag=True)
check(pindlow, "结果 a.txt", b"abc", "文件MD5计算工具", (395, 284),
      lambda text: text == "900150983CD24FB0D6963F7D28E17F72  3字节  结果 a.txt\r\n".encode(), drag=False)
