#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Both programs as a blind user hears them: the real Orca (Debian 12: Orca 43) in a
zh_CN.UTF-8 session on a private X server and bus, the real kestrune and pindlow driven by
keys only, and what Orca says taken from its own debug output ("SPEECH OUTPUT:" lines).

Checked: every focused control is told with a name that says what it is; each digest,
path and time box is read once and whole; a checksum list's outcome and the end of a read
(Kestrune), and the end of a list check with its summary (Pindlow), are said though the
focus stays where it is; the About box's version line is read; the
algorithm menus say which menu and which item, and no window name after they open; the
string view's frame caption is said once, not again at the text box or the option buttons.

orca_test.py KESTRUNE PINDLOW [TRANSCRIPT_OUT]
Exit 77 (skipped) when Orca, at-spi2-core, Xvfb or xdotool is not installed. KEST_ORCA names
another Orca script; KEST_ORCA_KEEP=1 keeps the test's folder (Orca's log) after a pass."""
import hashlib
import os
import re
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402

KEY_ECHO = re.compile(r" $")  # Orca's echo of a key ends in a space: '制表符 '
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what, flush=True)


def spoken(said):
    return [s for s in said if not KEY_ECHO.search(s)]


class Session:
    def __init__(self, d, transcript):
        self.d = d
        self.transcript = transcript

    def note(self, title):
        self.transcript.append("# " + title)

    def press(self, keys, expect, timeout=10, title=None):
        """Presses the keys and waits for an utterance matching expect; returns what Orca
        said meanwhile, key echoes left out."""
        self.d.mark()
        self.d.key(*keys.split())
        return self.expect(expect, timeout, title or keys)

    def expect(self, pattern, timeout, title):
        """What Orca said since the mark up to an utterance matching the pattern; a failure
        (and what it said instead) when none comes in time."""
        try:
            said = spoken(self.d.wait_for(pattern, timeout))
        except AssertionError as e:
            check(False, "%s: %s" % (title, e))
            said = spoken(self.d.speech()[self.d.read:])
            self.d.mark()
        self.transcript.append("%s: %s" % (title, " | ".join(said)))
        return said


def make_files(work):
    """A file with a matching NAME.sha256 beside it and one with a mismatching one. Large
    enough (sparse, so fast to make) that the read lasts past the focus coming back."""
    size = 512 << 20
    folder = os.path.join(work, "files")
    os.makedirs(folder)
    digest = hashlib.sha256()
    block = bytes(1 << 20)
    for _ in range(size >> 20):
        digest.update(block)
    paths = {}
    for name, listed in (("match.bin", digest.hexdigest()), ("mismatch.bin", "0" * 64)):
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.truncate(size)
        with open(path + ".sha256", "w") as f:
            f.write("%s  %s\n" % (listed, name))
        paths[name] = path
    # For Pindlow's /CHECK: one entry right, one wrong, long enough to read that the check
    # ends after its window has the focus.
    md5 = hashlib.md5()
    for _ in range(size >> 20):
        md5.update(block)
    paths["check.md5"] = os.path.join(folder, "check.md5")
    with open(paths["check.md5"], "w") as f:
        f.write("%s  match.bin\n%s  mismatch.bin\n" % (md5.hexdigest(), "0" * 32))
    return paths


def open_file(s, window, path, verdict, progress):
    """打开... from the keyboard, the path typed into Qt's file dialog, the focus back on
    打开... as a window manager gives it, and then, with no focus move, the outcome said."""
    s.press("Return", r"对话框", title="打开... (Enter)")
    # The dialog opens in the program's folder, the files' one: the name is enough. Its
    # box says each key; Enter goes once Orca has heard the last one.
    name = os.path.basename(path)
    s.d.mark()
    s.d.type(name)
    s.expect(r"^%s $" % re.escape(name[-1]), 10, "typed " + name)
    s.d.mark()
    s.d.key("Return")
    s.d.focus_window(window, "^Kestrune")
    said = s.expect(r"完成，%s\.sha256 %s" % (re.escape(os.path.basename(path)), verdict), 20,
                    "typed the path, Enter")
    outcome = [i for i, x in enumerate(said) if "完成，" in x]
    focus = [i for i, x in enumerate(said) if x.startswith("打开... 按钮")]
    check(len(outcome) == 1, "the outcome is said once: %r" % said)
    check(focus and outcome and focus[0] < outcome[0], "the outcome is said after the focus came back: %r" % said)
    # Said as a notification, not as part of a focus change.
    check(outcome and said[outcome[0]].startswith("通知 "), "the outcome comes as a notification: %r" % said)
    if progress:
        # Orca tells a progress bar's value at most every 10 s, and when it is full.
        check(any(re.match(r"百分之 \d+", x) for x in said), "the progress bar is told: %r" % said)
    return said


def kestrune(d, program, paths, transcript):
    s = Session(d, transcript)
    s.note("Kestrune, file view")
    d.mark()
    p = d.start([program], "kestrune.log", cwd=os.path.dirname(paths["match.bin"]))
    d.focus_window(p.pid, "^Kestrune")
    said = s.expect(r"^打开\.\.\. 按钮", 20, "window shown")
    check(any(x.startswith("Kestrune ") and "框架" in x for x in said), "the window is told as a frame: %r" % said)

    open_file(s, p.pid, paths["match.bin"], "相符", True)

    # Every stop, from 打开... round to it again.
    md5_stop = None
    stops = [("复制", "按钮"), ("比较", "按钮"), ("选项", "按钮"), ("计算字符串", "按钮"), ("关于", "按钮"),
             ("MD 算法", "按钮"), ("MD5", "只读 文本"), ("复制 MD5", "按钮"), ("SHA 算法", "按钮"),
             ("SHA1", "只读 文本"), ("复制 SHA1", "按钮"), ("CRC32", "只读 文本"), ("复制 CRC32", "按钮"),
             ("文件", "只读 文本"), ("创建时间", "只读 文本"), ("修改时间", "只读 文本"), ("打开...", "按钮")]
    values = {"MD5": r"^[0-9A-F]{32}\.$", "SHA1": r"^[0-9A-F]{40}\.$", "CRC32": r"^[0-9A-F]{8}\.$",
              "文件": "^" + re.escape(paths["match.bin"]) + r"\.$",
              "创建时间": r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.$", "修改时间": r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.$"}
    for name, role in stops:
        said = s.press("Tab", r"^%s %s" % (re.escape(name), role), title="Tab to " + name)
        if name in values:
            whole = [x for x in said if re.match(values[name], x)]
            check(len(whole) == 1, "%s: the value read once and whole: %r" % (name, said))
            if whole:
                value = whole[0][:-1]
                cut = [x for x in said if x != whole[0] and value[:-1] in x]
                check(not cut, "%s: no second, shorter reading: %r" % (name, cut))
            check(not any("选中" in x for x in said), "%s: no selection read: %r" % (name, said))
            if name == "MD5":
                md5_stop = said
        if name == "文件":
            # The frame's caption (with the size) once, as the focus enters the frame.
            check(sum("计算文件哈希" in x for x in said) == 1, "the file frame's caption once: %r" % said)
    check(md5_stop is not None, "the MD5 box was reached")

    s.note("Kestrune, a mismatching list")
    open_file(s, p.pid, paths["mismatch.bin"], "不相符", False)

    s.note("Kestrune, the MD menu")
    for name in ("复制", "比较", "选项", "计算字符串", "关于"):
        s.press("Tab", r"^%s 按钮" % re.escape(name), title="Tab to " + name)
    s.press("Tab", r"^MD 算法 按钮", title="Tab to MD 算法")
    menu = s.press("space", r"第 1 项，共 3 项", title="Space (the menu opens)")
    check(any(x.startswith("MD5 已勾选") for x in menu), "the checked item is told: %r" % menu)
    check(any("MD 算法 菜单，第 1 项，共 3 项" in x for x in menu), "the menu and the item's place: %r" % menu)
    down = s.press("Down", r"第 2 项，共 3 项", title="Down")
    check(any(x.startswith("MD4") for x in down) and any("MD 算法 菜单，第 2 项" in x for x in down),
          "the next item and its place: %r" % down)
    back = s.press("Escape", r"^MD 算法 按钮", title="Escape (the menu closes)")
    check(not any(x.startswith("Kestrune") for x in menu + down + back),
          "no window name while the menu opens and closes: %r" % (menu + down + back))

    s.note("Kestrune, string view")
    s.press("shift+Tab", r"^关于 按钮", title="Shift+Tab to 关于")
    s.press("shift+Tab", r"^计算字符串 按钮", title="Shift+Tab to 计算字符串")
    view = s.press("space", r"^字符串 文本", title="Space (string view)")
    check(sum("计算字符串哈希" in x for x in view) == 1, "the string frame's caption once: %r" % view)
    check(not any("百分之" in x for x in view), "the emptied strip is not told: %r" % view)
    s.press("Tab", r"^清除 按钮", title="Tab to 清除")
    s.press("Tab", r"^粘贴 按钮", title="Tab to 粘贴")
    ansi = s.press("Tab", r"^ANSI", title="Tab to ANSI")
    check(not any("计算字符串哈希" in x for x in ansi), "the option button without the frame's caption: %r" % ansi)
    check(any("单选钮" in x for x in ansi) and any("GBK" in x for x in ansi), "the option told as one: %r" % ansi)

    s.note("Kestrune, the About box")
    for name in ("打开...", "复制", "比较", "选项", "计算文件", "关于"):
        s.press("Tab", r"^%s 按钮" % re.escape(name), title="Tab to " + name)
    about = s.press("space", r"^确定 按钮", title="Space (关于 opens)")
    check(any(re.search(r"关于 对话框 版本号: \d+\.\d+\.\d+ ", x) for x in about), "the version line is read: %r" % about)
    check(any("Copyright" in x for x in about), "the copyright line is read: %r" % about)
    s.press("Tab", r"链接", title="Tab to the address")
    s.press("Tab", r"^确定 按钮", title="Tab to 确定")
    s.d.mark()
    d.key("Return")
    d.focus_window(p.pid, "^Kestrune")
    s.expect(r"^关于 按钮", 10, "Enter (the box closes)")
    d.stop(p)


def pindlow_check(d, program, paths, transcript):
    """pindlow /CHECK LIST: with the focus on the results box, the end of the check is said
    as a notification with the summary line."""
    s = Session(d, transcript)
    s.note("Pindlow, /CHECK")
    d.mark()
    p = d.start([program, "/CHECK", paths["check.md5"]], "pindlow-check.log")
    d.focus_window(p.pid, "MD5")
    said = s.expect(r"校验完成: 正确 1 个, 错误 1 个, 无法读取 0 个", 30, "/CHECK of a list, to its end")
    summary = [x for x in said if "校验完成" in x]
    check(len(summary) == 1 and summary[0].startswith("通知 "), "the summary comes once as a notification: %r" % said)
    check(any(x.startswith("MD5 计算结果 只读 文本") for x in said), "the focus was on the results box: %r" % said)
    d.stop(p)


def pindlow(d, program, transcript):
    s = Session(d, transcript)
    s.note("Pindlow")
    d.mark()
    p = d.start([program], "pindlow.log")
    d.focus_window(p.pid, "MD5")
    said = s.expect(r"^MD5 计算结果 只读 文本", 20, "window shown")
    check(any("框架" in x for x in said), "Pindlow's window is told as a frame: %r" % said)
    for name in ("关于", "选项...", "复制", "清除", "打开文件...", "MD5 计算结果"):
        role = "只读 文本" if name == "MD5 计算结果" else "按钮"
        said = s.press("Tab", r"^%s %s" % (re.escape(name), role), title="Tab to " + name)
        check(len(said) >= 2, "%s: a description follows the name: %r" % (name, said))
    d.stop(p)


def main():
    kestrune_program, pindlow_program = (os.path.abspath(p) for p in sys.argv[1:3])
    out = sys.argv[3] if len(sys.argv) > 3 else None
    try:
        d = desktop.Desktop()
    except desktop.Skip as reason:
        print("SKIP:", reason)
        return desktop.SKIP
    transcript = []
    started = time.monotonic()
    try:
        d.up()
        d.orca()
        paths = make_files(d.work)
        kestrune(d, kestrune_program, paths, transcript)
        pindlow(d, pindlow_program, transcript)
        pindlow_check(d, pindlow_program, paths, transcript)
    except AssertionError as e:
        failures.append(str(e))
        print("FAIL:", e, flush=True)
    finally:
        d.down()
        text = "\n".join(transcript) + "\n"
        print(text)
        if out:
            with open(out, "w", encoding="utf-8") as f:
                f.write(text)
        print("took %.1f s; Orca's log: %s" % (time.monotonic() - started, d.log))
    if failures:
        print("%d failed" % len(failures))
        return 1
    if not os.environ.get("KEST_ORCA_KEEP"):  # kept on a failure, or when asked, for a look at the log
        shutil.rmtree(d.work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
