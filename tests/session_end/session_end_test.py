#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""session_end_test.py KESTRUNE XSMP_MANAGER XSEND (under an X server): the real kestrune,
a client of a real XSMP session manager, is ended by the session: SaveYourself (shutdown, no
interaction, fast) of each save type, then Die once it answered. Whether it is idle with a
small file shown, reading an 8 GiB file named on its command line, or reading one dropped on
it (a real XDND drop), it must exit with status 0 within 0.3 s of the Die, with its settings
written to Set.ini. During a read, the user's close (WM_DELETE_WINDOW) and a global
checkpoint without shutdown change nothing: the read goes on, and the end still ends it."""
import os
import pathlib
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import scratch  # noqa: E402

kestrune, manager, xsend = sys.argv[1:4]
LIMIT = 0.3
SIZE = 8 << 30
MID = 256 << 20
work = tempfile.mkdtemp()
settings = scratch.settings_folder()
big = os.path.join(work, "big.bin")
with open(big, "wb") as f:
    f.truncate(SIZE)  # takes no disk space
small = os.path.join(work, "small.txt")
with open(small, "wb") as f:
    f.write(b"abc")
failures = []


def bytes_read(pid):
    try:
        with open("/proc/%d/io" % pid) as f:
            for line in f:
                if line.startswith("rchar:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return -1


class Manager:
    """The session manager process; its events come as (name, seconds, rest) in order."""

    def __init__(self):
        self.proc = subprocess.Popen([manager], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        first = self.proc.stdout.readline().split()
        if len(first) != 2 or first[0] != "SESSION_MANAGER":
            raise RuntimeError("xsmp_manager said %r" % first)
        self.address = first[1]
        self.events = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            parts = line.split(None, 2)
            self.events.put((parts[0], float(parts[1]), parts[2].strip() if len(parts) > 2 else ""))

    def expect(self, name, timeout):
        deadline = time.monotonic() + timeout
        while True:
            try:
                event = self.events.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                return None
            if event[0] == name:
                return event

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def stop(self):
        try:
            self.send("quit")
            self.proc.wait(timeout=5)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.kill()
            self.proc.wait()


def window_of(env, wait=True):
    sync = ["--sync"] if wait else []
    out = subprocess.run(["xdotool", "search", *sync, "--onlyvisible", "--name", "^Kestrune"], env=env,
                         capture_output=True, text=True, timeout=20).stdout.split()
    return out[0] if out else None


def wait_mid_read(proc, deadline):
    while bytes_read(proc.pid) < MID and proc.poll() is None and time.monotonic() < deadline:
        time.sleep(0.005)
    return bytes_read(proc.pid) if proc.poll() is None else -1


def run(save_type, scene):
    label = "%-6s %-8s" % (save_type, scene)
    config = os.path.join(settings, "config-%s-%s" % (save_type, scene))
    ini = os.path.join(config, "Kestrune", "Set.ini")
    sm = Manager()
    env = dict(os.environ, SESSION_MANAGER=sm.address, XDG_CONFIG_HOME=config, QT_QPA_PLATFORM="xcb")
    args = {"idle": [small], "cmdline": [big], "dropped": [], "refusals": [big]}[scene]
    proc = subprocess.Popen([kestrune, *args], env=env)
    try:
        if not sm.expect("registered", 20) or not sm.expect("checkpoint-done", 10):
            return failures.append("%s: kestrune did not join the session" % label)
        wid = window_of(env)
        if not wid:
            return failures.append("%s: no window" % label)
        deadline = time.monotonic() + 30
        if scene == "dropped":
            drop = subprocess.run([xsend, "drop", wid, pathlib.Path(big).as_uri()], env=env, timeout=20)
            if drop.returncode != 0:
                return failures.append("%s: the drop was not taken" % label)
        if scene == "idle":
            time.sleep(0.3)
            read = bytes_read(proc.pid)
        else:
            read = wait_mid_read(proc, deadline)
            if not MID <= read < SIZE:
                return failures.append("%s: not mid-read at the session's end (%d bytes read)" % (label, read))
        if scene == "refusals":
            for what in ("the user's close", "a global checkpoint"):
                if what == "the user's close":
                    subprocess.run([xsend, "close", wid], env=env, check=True)
                else:
                    sm.send("checkpoint global")
                    if not sm.expect("checkpoint-done", 10):
                        return failures.append("%s: no answer to the checkpoint" % label)
                time.sleep(0.3)
                later = bytes_read(proc.pid)
                if proc.poll() is not None or window_of(env, wait=False) != wid or not read < later < SIZE:
                    return failures.append("%s: %s stopped the read" % (label, what))
                print("%s after %s: still reading (%d MiB)" % (label, what, later >> 20))
                read = later
        if os.path.exists(ini):
            return failures.append("%s: Set.ini written before the end" % label)

        sm.send("end " + save_type)
        die = sm.expect("die", 10)
        if not die:
            return failures.append("%s: no SaveYourselfDone, so no Die" % label)
        try:
            status = proc.wait(timeout=3)
        except subprocess.TimeoutExpired:
            shown = window_of(env, wait=False) is not None
            return failures.append("%s: still running 3 s after Die (window %s, Set.ini %s)" % (
                label, "shown" if shown else "gone", "written" if os.path.exists(ini) else "not written"))
        took = time.monotonic() - die[1]
        written = os.path.isfile(ini) and b"[Set]" in open(ini, "rb").read()
        print("%s after %5d MiB read: exit status %d %6.1f ms after Die, Set.ini %s" % (
            label, read >> 20, status, took * 1000, "written" if written else "MISSING"), flush=True)
        if status != 0:
            failures.append("%s: exit status %d" % (label, status))
        if took > LIMIT:
            failures.append("%s: exited %.3f s after Die" % (label, took))
        if not written:
            failures.append("%s: no Set.ini written" % label)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        sm.stop()


for save_type in ("local", "global", "both"):
    for scene in ("idle", "cmdline", "dropped"):
        run(save_type, scene)
run("local", "refusals")

shutil.rmtree(work)
shutil.rmtree(settings)
for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
