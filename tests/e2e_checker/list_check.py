#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Starts the real kestrune under X on a file with a matching list beside it, one with a
mismatching list and a missing file; clicks 复制 and checks the report's 校验 line."""
import hashlib
import os
import subprocess
import time

from checker_run import env, fail, kestrune, work, xdotool

data = b"Kestrune list check\n" * 50000


def folder(name):
    path = os.path.join(work, name)
    os.makedirs(path)
    return path


# A SHA1 list named after the file that matches it (SHA1 is shown: its box is compared).
matching = os.path.join(folder("match"), "debian.iso")
with open(matching, "wb") as f:
    f.write(data)
with open(matching + ".sha1", "w") as f:
    f.write("%s  debian.iso\n" % hashlib.sha1(data).hexdigest())
# An MD5SUMS written by md5sum, then the file changed.
changed = os.path.join(folder("mismatch"), "数据 文件.bin")
with open(changed, "wb") as f:
    f.write(data)
subprocess.run(["md5sum", os.path.basename(changed)], check=True, cwd=os.path.dirname(changed),
               stdout=open(os.path.join(os.path.dirname(changed), "MD5SUMS"), "wb"))
with open(changed, "ab") as f:
    f.write(b"!")
missing = os.path.join(folder("missing"), "gone.iso")
with open(os.path.join(os.path.dirname(missing), "MD5SUMS"), "w") as f:
    f.write("%s  gone.iso\n" % hashlib.md5(data).hexdigest())


def report_for(path):
    """The clipboard after a click on 复制 in a kestrune started on path."""
    proc = subprocess.Popen([kestrune, path], env=env)
    try:
        wid = xdotool("search", "--sync", "--onlyvisible", "--pid", str(proc.pid), "--name", "^Kestrune").split()[0]
        time.sleep(0.5)
        # cmdCopy: 1140,3600 twips, 975 x 315, in the client area; 15 twips to the pixel.
        x, y = (1140 + 975 // 2) // 15, (3600 + 315 // 2) // 15
        xdotool("mousemove", "--window", wid, str(x), str(y), "click", "1")
        for _ in range(50):
            out = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, env=env)
            if out.returncode == 0 and out.stdout:
                return out.stdout.decode("utf-8").split("\r\n")
            time.sleep(0.1)
        fail("nothing on the clipboard for %s" % path)
    finally:
        proc.terminate()
        proc.wait(timeout=10)


lines = report_for(matching)
if lines[0] != "MD5: " + hashlib.md5(data).hexdigest().upper() or lines[-2:] != ["校验: debian.iso.sha1 相符", ""]:
    fail("matching list: %r" % lines)
if len(lines) != 9:
    fail("matching list, report shape: %r" % lines)

lines = report_for(changed)
if lines[0] != "MD5: " + hashlib.md5(data + b"!").hexdigest().upper() or lines[-2:] != ["校验: MD5SUMS 不相符", ""]:
    fail("mismatching list: %r" % lines)

lines = report_for(missing)
if lines[:3] != ["MD5: None", "SHA1: None", "CRC32: None"] or len(lines) != 8 or any("校验" in l for l in lines):
    fail("missing file: %r" % lines)
print("ok")
