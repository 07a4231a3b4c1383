#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Starts the real kestrune on a file under X, clicks 复制 and checks the clipboard report."""
import hashlib
import os
import subprocess
import sys
import time
import zlib
from datetime import datetime

from checker_run import env, fail, kestrune, work, xdotool

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from x11_close import request_close  # noqa: E402

# A name with a blank and Chinese characters, and content over one read block.
path = os.path.join(work, "样例 文件.bin")
data = bytes(range(256)) * 5000
with open(path, "wb") as f:
    f.write(data)
when = datetime(2013, 9, 7, 9, 5, 3).timestamp()
os.utime(path, (when, when))

proc = subprocess.Popen([kestrune, '"%s"' % path], env=env)
try:
    wid = xdotool("search", "--sync", "--onlyvisible", "--name", "^Kestrune").split()[0]
    name = xdotool("getwindowname", wid).strip()
    if name != "Kestrune 0.1":
        fail("window caption %r" % name)
    time.sleep(0.5)
    # cmdCopy: 1140,3600 twips, 975 x 315, in the client area; 15 twips to the pixel.
    x, y = (1140 + 975 // 2) // 15, (3600 + 315 // 2) // 15
    xdotool("mousemove", "--window", wid, str(x), str(y), "click", "1")
    report = None
    for _ in range(50):
        out = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, env=env)
        if out.returncode == 0 and out.stdout:
            report = out.stdout.decode("utf-8")
            break
        time.sleep(0.1)
    if report is None:
        fail("nothing on the clipboard")

    st = os.stat(path)
    try:
        born = os.statx(path).stx_btime if hasattr(os, "statx") else None
    except OSError:
        born = None
    stamp = lambda t: datetime.fromtimestamp(int(t)).strftime("%Y-%m-%d %H:%M:%S")
    expected = "\r\n".join(line for line in [
        "MD5: " + hashlib.md5(data).hexdigest().upper(),
        "SHA1: " + hashlib.sha1(data).hexdigest().upper(),
        "CRC32: %08X" % zlib.crc32(data),
        "文件: " + path,
        "大小: [%d字节]" % len(data),
        None,
        "修改时间: " + stamp(st.st_mtime),
    ] if line is not None) + "\r\n"
    # The creation line depends on whether the file system records birth times.
    lines = report.split("\r\n")
    if len(lines) != 8 or lines[-1] != "" or not lines[5].startswith("创建时间: "):
        fail("report shape: %r" % report)
    created = lines[5][len("创建时间: "):]
    if born is not None and created != stamp(born):
        fail("creation time %r, expected %r" % (created, stamp(born)))
    if created != "None":
        datetime.strptime(created, "%Y-%m-%d %H:%M:%S")
    got = "\r\n".join(lines[:5] + lines[6:])
    if got != expected:
        fail("report\n%r\nexpected\n%r" % (got, expected))
    if lines[6] != "修改时间: 2013-09-07 09:05:03":
        fail("modification line %r" % lines[6])
    request_close(env["DISPLAY"], wid)
    if proc.wait(timeout=10) != 0:
        fail("kestrune exited with %d" % proc.returncode)
    print("ok")
finally:
    if proc.poll() is None:
        proc.kill()
        proc.wait()
