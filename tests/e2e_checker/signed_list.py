#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Starts the real kestrune under X on a file whose SHA256SUMS is signed with a key made
here (GNUPGHOME a temporary keyring), once as signed and once changed after signing;
clicks 复制 and checks the report's 校验 and 签名 lines."""
import atexit
import hashlib
import os
import subprocess
import time

from checker_run import env, fail, kestrune, work, xdotool

# The keyring, for gpg here and for the program's GnuPG alike.
home = os.path.join(work, "gnupg")
os.makedirs(home, mode=0o700)
env["GNUPGHOME"] = home
# The agent gpg starts for this keyring goes with it (atexit runs this before the folder goes).
atexit.register(subprocess.run, ["gpgconf", "--kill", "gpg-agent"], env=env, capture_output=True)
data = b"Kestrune signed list\n" * 50000


def gpg(*args):
    subprocess.run(["gpg", "--batch", "--yes", "--no-tty", "--pinentry-mode", "loopback", "--passphrase", "", *args],
                   check=True, capture_output=True, env=env)


gpg("--quick-gen-key", "Release Team <release@example.org>", "ed25519", "sign", "0")
listing = subprocess.run(["gpg", "--with-colons", "--list-keys"], check=True, capture_output=True, text=True, env=env)
fpr = next(l.split(":")[9] for l in listing.stdout.splitlines() if l.startswith("fpr:"))
short = "…" + " ".join(fpr[-16:][i:i + 4] for i in range(0, 16, 4))

files = {}
for case in ("good", "changed"):
    path = os.path.join(work, case)
    os.makedirs(path)
    files[case] = os.path.join(path, "debian.iso")
    with open(files[case], "wb") as f:
        f.write(data)
    with open(os.path.join(path, "SHA256SUMS"), "w") as f:
        f.write("%s  debian.iso\n" % hashlib.sha256(data).hexdigest())
    gpg("--detach-sign", "-o", os.path.join(path, "SHA256SUMS.gpg"), os.path.join(path, "SHA256SUMS"))
with open(os.path.join(work, "changed", "SHA256SUMS"), "a") as f:
    f.write("\n")


def report_for(path, want_last):
    """The clipboard after clicks on 复制 in a kestrune started on path, until it ends so."""
    proc = subprocess.Popen([kestrune, path], env=env)
    try:
        wid = xdotool("search", "--sync", "--onlyvisible", "--pid", str(proc.pid), "--name", "^Kestrune").split()[0]
        # cmdCopy: 1140,3600 twips, 975 x 315, in the client area; 15 twips to the pixel.
        x, y = (1140 + 975 // 2) // 15, (3600 + 315 // 2) // 15
        lines = []
        for _ in range(50):  # GnuPG's answer may come after the digests
            time.sleep(0.2)
            xdotool("mousemove", "--window", wid, str(x), str(y), "click", "1")
            out = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, env=env)
            if out.returncode == 0 and out.stdout:
                lines = out.stdout.decode("utf-8").split("\r\n")
                if lines[-2:] == want_last:
                    return lines
        fail("report for %s: %r" % (path, lines))
    finally:
        proc.terminate()
        proc.wait(timeout=10)


report_for(files["good"], ["签名: 有效 (Release Team <release@example.org>, 指纹 %s)" % short, ""])
lines = report_for(files["changed"], ["签名: 无效: 列表在签名后被修改", ""])
if lines[-3] != "校验: SHA256SUMS 相符":
    fail("changed list: %r" % lines)
print("ok")
