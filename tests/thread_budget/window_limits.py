#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Both programs with their window shown and painting on a real X server, each run in a
pids cgroup (v1) that leaves it 0 to 3 threads beyond what it holds with its window up and
nothing to do. Every run must show its results (digests, or the failure texts when no
worker could be had) and end with status 0 soon after a close, as a window manager asks
for one (WM_DELETE_WINDOW). Qt's painting pool cannot live with a thread it fails to
start: a program that takes the last threads freezes its own window for good.

  window_limits.py PINDLOW KESTRUNE [--spare 0,1,2,3] [--tries N] [--cases a,b]

Run under with-xvfb.sh, as root; skips (77) otherwise. Prints a table: case x spare."""
import argparse
import atexit
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from x11_close import request_close  # noqa: E402

SKIP = 77
PIDS = "/sys/fs/cgroup/pids"
SHOWN_BOUND = 15  # s until the window is up
RESULT_BOUND = 20  # s until the results can be copied
EXIT_BOUND = 10  # s from the close to the end
FAILED_MD5 = "无法获取这个文件的MD5值。" + " " * 7


def skip(reason):
    print("SKIP:", reason)
    sys.exit(SKIP)


parser = argparse.ArgumentParser()
parser.add_argument("pindlow")
parser.add_argument("kestrune")
parser.add_argument("--spare", default="0,1,2,3")
parser.add_argument("--tries", type=int, default=1)
parser.add_argument("--cases", default="pindlow-file,pindlow-check,pindlow-dialog,kestrune-file")
args = parser.parse_args()

if os.geteuid() != 0:
    skip("needs root to make pids cgroups")
if not os.access(PIDS, os.W_OK):
    skip("no writable pids cgroup v1 at " + PIDS)
for tool in ("xdotool", "xclip"):
    if subprocess.run(["sh", "-c", "command -v " + tool], capture_output=True).returncode != 0:
        skip(tool + " is not installed")
if not os.environ.get("DISPLAY"):
    skip("no X display: run under with-xvfb.sh")

work = tempfile.mkdtemp()
env = dict(os.environ, QT_QPA_PLATFORM="xcb")
for name in ("HOME", "XDG_CONFIG_HOME"):
    env[name] = os.path.join(work, name.lower())
    os.makedirs(env[name])
atexit.register(shutil.rmtree, work, True)


def xdotool(*a):
    out = subprocess.run(["xdotool", *a], capture_output=True, text=True, env=env, timeout=10)
    return out.stdout if out.returncode == 0 else ""


def clipboard():
    """The clipboard's text; None while its owner does not answer."""
    try:
        out = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, env=env, timeout=2)
    except subprocess.TimeoutExpired:
        return None
    return out.stdout.decode("utf-8", "replace") if out.returncode == 0 else ""


# ---- the files ----

def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
    return path


one = write(os.path.join(work, "one file.bin"), b"Pindlow under a pids limit\n" * 4000)
listed = os.path.join(work, "listed")
os.makedirs(listed)
entries = []
for i in range(6):
    data = bytes([65 + i]) * (i * 70000 + 1)
    write(os.path.join(listed, "f%d.bin" % i), data)
    entries.append((hashlib.md5(data).hexdigest(), "f%d.bin" % i))
# One big sparse entry keeps the verification going while the window paints.
big = os.path.join(listed, "big.bin")
with open(big, "wb") as f:
    f.truncate(256 << 20)
entries.append((hashlib.md5(bytes(256 << 20)).hexdigest(), "big.bin"))
check_list = write(os.path.join(listed, "MD5SUMS"), "".join("%s  %s\n" % e for e in entries).encode())
# Kestrune's file with a list beside it, so its list look-up thread runs too.
kfolder = os.path.join(work, "kestrune")
os.makedirs(kfolder)
kdata = b"Kestrune under a pids limit\n" * 200000
kfile = write(os.path.join(kfolder, "data.bin"), kdata)
write(os.path.join(kfolder, "MD5SUMS"), ("%s  data.bin\n" % hashlib.md5(kdata).hexdigest()).encode())


def pindlow_file_outcome(text):
    name, size = os.path.basename(one), os.path.getsize(one)
    with open(one, "rb") as f:
        digest = hashlib.md5(f.read()).hexdigest().upper()
    if text == "%s  %d字节  %s\r\n" % (digest, size, name):
        return "blocks"
    if text == "%s  %d字节  %s\r\n" % (FAILED_MD5, size, name):
        return "failure text"
    return None


def pindlow_check_outcome(text):
    if text == "无法开始校验: %s\r\n" % check_list:
        return "failure text"
    want = "".join("正确      %s  %s\r\n" % (d.upper(), n) for d, n in entries)
    want += "校验完成: 正确 %d 个, 错误 0 个, 无法读取 0 个\r\n" % len(entries)
    return "blocks" if text == want else None


def kestrune_outcome(text):
    lines = text.split("\r\n")
    if len(lines) < 4:
        return None
    digests = [lines[0], lines[1], lines[2]]
    if digests == ["MD5: None", "SHA1: None", "CRC32: None"]:
        return "None"
    want = ["MD5: " + hashlib.md5(kdata).hexdigest().upper(), "SHA1: " + hashlib.sha1(kdata).hexdigest().upper(),
            "CRC32: %08X" % zlib.crc32(kdata)]
    if digests == want and "校验: MD5SUMS 相符" in lines:
        return "digests"
    return None


CASES = {
    # name: (program, arguments, title, 复制 in the client area, outcome of the copied text)
    "pindlow-file": ("pindlow", [one], "文件MD5计算工具", (395, 284), pindlow_file_outcome),
    "pindlow-check": ("pindlow", ["/CHECK", check_list], "文件MD5计算工具", (395, 284), pindlow_check_outcome),
    "pindlow-dialog": ("pindlow", [one], "文件MD5计算工具", (395, 284), pindlow_file_outcome),
    # cmdCopy: 1140,3600 twips, 975 x 315; 15 twips to the pixel.
    "kestrune-file": ("kestrune", [kfile], "^Kestrune", ((1140 + 487) // 15, (3600 + 157) // 15), kestrune_outcome),
}
# Then 打开文件... (cmdOpen: 120 twips into the strip at 1500,4080, 1335 wide): Qt's own
# file dialog paints too, and lists the folder on a thread of its own (QFileInfoGatherer).
DIALOGS = {"pindlow-dialog": ((152, 284), "选择一个或多个文件")}
PROGRAMS = {"pindlow": args.pindlow, "kestrune": args.kestrune}


class Group:
    """A pids cgroup of our own; removed once its tasks are gone."""

    count = 0

    def __init__(self, limit):
        Group.count += 1
        self.path = os.path.join(PIDS, "window-limits-%d-%d" % (os.getpid(), Group.count))
        os.mkdir(self.path)
        if limit is not None:
            with open(os.path.join(self.path, "pids.max"), "w") as f:
                f.write(str(limit))

    def enter(self):
        with open(os.path.join(self.path, "cgroup.procs"), "w") as f:
            f.write(str(os.getpid()))

    def current(self):
        with open(os.path.join(self.path, "pids.current")) as f:
            return int(f.read())

    def remove(self):
        for _ in range(100):
            try:
                os.rmdir(self.path)
                return
            except OSError:
                time.sleep(0.05)


def start(program, arguments, group):
    # Into the group before the exec, so that every thread the program makes counts. Its
    # messages go to a file: a pipe nobody reads could fill and stop it.
    with open(os.path.join(work, "stderr"), "wb") as log:
        return subprocess.Popen([PROGRAMS[program], *arguments], env=env, preexec_fn=group.enter,
                                stdout=subprocess.DEVNULL, stderr=log)


def wait_window(proc, title):
    deadline = time.monotonic() + SHOWN_BOUND
    while time.monotonic() < deadline and proc.poll() is None:
        found = xdotool("search", "--onlyvisible", "--pid", str(proc.pid), "--name", title).split()
        if found:
            return int(found[0])
        time.sleep(0.05)
    return None


def baseline(program):
    """Tasks the program holds with its window up, painted, and nothing to do."""
    group = Group(None)
    proc = start(program, [], group)
    try:
        wid = wait_window(proc, CASES[program + "-file"][2])
        if wid is None:
            sys.exit("FAIL: %s showed no window without a limit" % program)
        time.sleep(1.0)
        return group.current()
    finally:
        proc.kill()
        proc.wait()
        group.remove()


def threads(proc):
    names = []
    for task in os.listdir("/proc/%d/task" % proc.pid):
        try:
            with open("/proc/%d/task/%s/comm" % (proc.pid, task)) as f:
                names.append(f.read().strip())
        except OSError:
            pass
    return names


def use_dialog(proc, wid, case):
    """Opens the file dialog, lets it paint, closes it: what became of it."""
    (x, y), title = DIALOGS[case]
    xdotool("mousemove", "--window", str(wid), str(x), str(y), "click", "1")

    def dialogs():
        # By name alone xdotool also finds the main window here.
        found = xdotool("search", "--onlyvisible", "--pid", str(proc.pid), "--name", ".").split()
        return [w for w in found if w != str(wid) and xdotool("getwindowname", w).strip() == title]

    deadline = time.monotonic() + SHOWN_BOUND
    while not dialogs():
        if time.monotonic() > deadline:
            return "no dialog"
        time.sleep(0.1)
    dialog = dialogs()[0]
    time.sleep(0.5)
    gatherer = "QFileInfoGather" in threads(proc)
    request_close(env["DISPLAY"], int(dialog))
    deadline = time.monotonic() + EXIT_BOUND
    while time.monotonic() < deadline:
        if dialog not in dialogs():
            return "dialog listed" if gatherer else "dialog, no gatherer"
        time.sleep(0.1)
    return "dialog stuck"


def run(case, limit):
    """One start under the limit: what it showed, and how it ended."""
    program, arguments, title, copy_at, outcome_of = CASES[case]
    group = Group(limit)
    proc = start(program, arguments, group)
    shown = result = None
    try:
        wid = wait_window(proc, title)
        if wid is None:
            return "no window", "exit %s" % proc.poll()
        deadline = time.monotonic() + RESULT_BOUND
        while time.monotonic() < deadline and result is None:
            xdotool("mousemove", "--window", str(wid), str(copy_at[0]), str(copy_at[1]), "click", "1")
            text = clipboard()
            if text:
                shown = text
                result = outcome_of(text)
            if result is None:
                time.sleep(0.2)
        if result is not None and case in DIALOGS:
            result += ", " + use_dialog(proc, wid, case)
        request_close(env["DISPLAY"], wid)
        try:
            status = proc.wait(timeout=EXIT_BOUND)
            ended = "exit %d" % status if status >= 0 else "signal %d" % -status
        except subprocess.TimeoutExpired:
            ended = "HANG"
        if result is None:
            result = "nothing copied" if shown is None else "copied %r" % shown[:120]
        return result, ended
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        group.remove()


spares = [int(s) for s in args.spare.split(",")]
cases = args.cases.split(",")
bases = {}
rows = []
failed = 0
for case in cases:
    program = CASES[case][0]
    if program not in bases:
        bases[program] = baseline(program)
        print("%s holds %d tasks with its window up and nothing to do" % (program, bases[program]))
    for spare in spares:
        for attempt in range(args.tries):
            result, ended = run(case, bases[program] + spare)
            outcome, _, dialog = result.partition(", ")
            good = ended == "exit 0" and outcome in ("blocks", "failure text", "digests", "None")
            if case in DIALOGS:
                # Listing needs one thread beyond the idle window's: none at 0 spare.
                good = good and dialog == ("dialog listed" if spare > 0 else "dialog, no gatherer")
            failed += not good
            rows.append((case, spare, attempt + 1, result, ended, "ok" if good else "FAIL"))
            print("%-14s spare %d try %d: %-14s %-8s %s" % rows[-1], flush=True)
            if not good:
                with open(os.path.join(work, "stderr"), "rb") as log:
                    said = sorted(set(log.read().decode("utf-8", "replace").splitlines()))
                print("    it said: %s" % " | ".join(said[:5]))

print()
print("| case | spare threads | try | shown | end |")
print("| --- | --- | --- | --- | --- |")
for case, spare, attempt, result, ended, _ in rows:
    print("| %s | %d | %d | %s | %s |" % (case, spare, attempt, result, ended))
print()
print("%d passed, %d failed" % (len(rows) - failed, failed))
sys.exit(1 if failed else 0)
