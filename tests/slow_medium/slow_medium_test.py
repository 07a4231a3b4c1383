#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""slow_medium_test.py KESTRUNE PINDLOW SLOWFS XSEND (as root, under an X server): the real
programs read a file on a slow medium (a FUSE file system that serves 2 MiB/s, then
512 KiB/s), and are ended just after a read of 1 MiB went out: kestrune by SIGTERM, pindlow
by SIGTERM and by a close from the window manager. The window must be gone, and kestrune's
Set.ini written, within 0.3 s; the process may wait for the read in flight, which the kernel
does not give up, but must end as soon as it comes back."""
import os
import queue
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import scratch  # noqa: E402

kestrune, pindlow, slowfs, xsend = sys.argv[1:5]
LIMIT = 0.3       # the window and the settings
MARGIN = 0.3      # the exit, after the read in flight
CHUNK = 1 << 20   # the programs read in pieces of this size
SIZE = 1 << 30


def skip(reason):
    print("SKIP:", reason)
    sys.exit(77)


if os.geteuid() != 0:
    skip("mounting a FUSE file system needs root")
if not os.path.exists("/dev/fuse"):
    skip("no /dev/fuse")

work = tempfile.mkdtemp()
settings = scratch.settings_folder()
failures = []


def file_position(pid, path):
    """How far the process has read the file (the offset of its descriptor), or -1."""
    try:
        for fd in os.listdir("/proc/%d/fd" % pid):
            try:
                if os.readlink("/proc/%d/fd/%s" % (pid, fd)) != path:
                    continue
                with open("/proc/%d/fdinfo/%s" % (pid, fd)) as f:
                    return int(f.readline().split()[1])
            except OSError:
                continue
    except OSError:
        pass
    return -1


def mount(rate):
    where = tempfile.mkdtemp(dir=work)
    proc = subprocess.Popen([slowfs, where, "-f", "-o", "rate=%d,size=%d,files=1" % (rate, SIZE)],
                            stderr=subprocess.PIPE, text=True)
    deadline = time.monotonic() + 10
    while not os.path.ismount(where):
        if proc.poll() is not None:
            skip("slowfs could not mount: %s" % proc.stderr.read().strip())
        if time.monotonic() > deadline:
            proc.kill()
            skip("slowfs did not mount within 10 s")
        time.sleep(0.02)
    return proc, where


def unmount(proc, where):
    proc.terminate()  # fuse_main unmounts on SIGTERM
    try:
        proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    if os.path.ismount(where):
        subprocess.run(["umount", "-l", where])


def window_of(pid, env):
    out = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(pid)], env=env,
                         capture_output=True, text=True, timeout=20).stdout.split()
    return out[0] if out else None


def run(program, how, rate, big):
    name = os.path.basename(program)
    label = "%-8s %-7s at %4d KiB/s" % (name, how, rate >> 10)
    read_time = CHUNK / rate
    config = tempfile.mkdtemp(dir=settings)
    ini = os.path.join(config, "Kestrune", "Set.ini")
    env = dict(os.environ, XDG_CONFIG_HOME=config, QT_QPA_PLATFORM="xcb")
    proc = subprocess.Popen([program, big], env=env)
    watch = None
    try:
        wid = window_of(proc.pid, env)
        if not wid:
            return failures.append("%s: no window" % label)
        # Just after a read returned: the next one, of a whole piece, has only begun.
        deadline = time.monotonic() + 10 + 2 * read_time
        while file_position(proc.pid, big) < CHUNK and proc.poll() is None and time.monotonic() < deadline:
            time.sleep(0.001)
        at = file_position(proc.pid, big)
        if not CHUNK <= at < SIZE:
            return failures.append("%s: not reading the file (at %d)" % (label, at))
        time.sleep(0.05)
        watch = subprocess.Popen([xsend, "watch", wid], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 text=True)
        if watch.stdout.readline().strip() != "watching":
            return failures.append("%s: cannot watch the window" % label)
        events = queue.Queue()
        threading.Thread(target=lambda: [events.put(line.split()) for line in watch.stdout], daemon=True).start()
        if os.path.exists(ini):
            return failures.append("%s: Set.ini written before the end" % label)

        sent = time.monotonic()
        if how == "SIGTERM":
            proc.send_signal(signal.SIGTERM)
        else:
            subprocess.run([xsend, "close", wid], env=env, check=True)
        unmapped = saved = None
        while proc.poll() is None and time.monotonic() < sent + 10:
            if saved is None and os.path.exists(ini):
                saved = time.monotonic()
            time.sleep(0.001)
        ended = time.monotonic()
        if proc.poll() is None:
            return failures.append("%s: still running 10 s after the end was asked" % label)
        if saved is None and os.path.exists(ini):
            saved = ended
        while unmapped is None:
            try:
                event = events.get(timeout=2)
            except queue.Empty:
                break
            if event[0] in ("unmapped", "destroyed"):
                unmapped = float(event[1])

        def ms(t):
            return "never" if t is None else "%6.1f ms" % ((t - sent) * 1000)

        print("%s (a read takes %4.0f ms): window gone %s, Set.ini %s, exit %s, status %d" % (
            label, read_time * 1000, ms(unmapped), ms(saved) if name == "kestrune" else "   (none)", ms(ended),
            proc.returncode), flush=True)
        if proc.returncode != 0:
            failures.append("%s: exit status %d" % (label, proc.returncode))
        if unmapped is None or unmapped - sent > LIMIT:
            failures.append("%s: the window went %s after the end was asked" % (label, ms(unmapped)))
        if name == "kestrune" and (saved is None or saved - sent > LIMIT):
            failures.append("%s: Set.ini written %s after the end was asked" % (label, ms(saved)))
        if ended - sent > read_time + MARGIN:
            failures.append("%s: exited %s after the end was asked, more than a read" % (label, ms(ended)))
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        if watch:
            watch.stdin.close()
            watch.wait()


for rate in (2 << 20, 512 << 10):
    fs, mounted = mount(rate)
    try:
        big = os.path.join(mounted, "big0.bin")
        run(kestrune, "SIGTERM", rate, big)
        run(pindlow, "SIGTERM", rate, big)
        run(pindlow, "close", rate, big)
    finally:
        unmount(fs, mounted)

shutil.rmtree(work, ignore_errors=True)  # a mount point left by a failed unmount stays
shutil.rmtree(settings)
for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
