#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""termination_test.py KESTRUNE: the real kestrune, reading a 6 GiB sparse file named on
its command line, gets SIGTERM, SIGINT or SIGHUP mid-read. Each time it must have exited
within 0.3 s of the signal, with status 0 and its settings written to Set.ini."""
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import scratch  # noqa: E402

kestrune = sys.argv[1]
LIMIT = 0.3
SIZE = 6 << 30
work = tempfile.mkdtemp()
big = os.path.join(work, "big.bin")
with open(big, "wb") as f:
    f.truncate(SIZE)  # takes no disk space
config = scratch.settings_folder()  # fsync on a busy disk is not what is timed
env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=config)
ini = os.path.join(config, "Kestrune", "Set.ini")
failures = []


def bytes_read(pid):
    with open("/proc/%d/io" % pid) as f:
        for line in f:
            if line.startswith("rchar:"):
                return int(line.split()[1])
    return 0


for name in ("SIGTERM", "SIGINT", "SIGHUP"):
    if os.path.exists(ini):
        os.remove(ini)
    proc = subprocess.Popen([kestrune, big], env=env)
    try:
        # Mid-read: well into the file, far from its end.
        deadline = time.monotonic() + 30
        while bytes_read(proc.pid) < (256 << 20):
            if proc.poll() is not None or time.monotonic() > deadline:
                break
            time.sleep(0.005)
        read = bytes_read(proc.pid) if proc.poll() is None else -1
        if not (256 << 20) <= read < SIZE:
            failures.append("%s: not mid-read when signalled (%d bytes read)" % (name, read))
            continue
        sent = time.monotonic()
        proc.send_signal(getattr(signal, name))
        try:
            status = proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            failures.append("%s: still running 10 s after the signal" % name)
            continue
        took = time.monotonic() - sent
        print("%s after %d MiB: exit status %d in %.1f ms" % (name, read >> 20, status, took * 1000))
        if status != 0:
            failures.append("%s: exit status %d" % (name, status))
        if took > LIMIT:
            failures.append("%s: exited %.3f s after the signal" % (name, took))
        if not os.path.isfile(ini) or b"[Set]" not in open(ini, "rb").read():
            failures.append("%s: no Set.ini written" % name)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()

os.remove(big)
for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
