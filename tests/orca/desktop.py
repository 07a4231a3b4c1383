# SPDX-License-Identifier: GPL-3.0-or-later
"""A private desktop for screen-reader tests: Xvfb, a session bus, the AT-SPI bus and
registry, and the real Orca with a settings folder of its own, its speech read from its
debug log. The test stands in for the window manager: it gives a program's window the
focus (xdotool windowfocus) and then drives it with keys only."""
import os
import random
import re
import shutil
import signal
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SKIP = 77
ORCA = os.environ.get("KEST_ORCA", "/usr/bin/orca")
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
SPEECH = re.compile(r"^\S+ - SPEECH OUTPUT: '(.*)'(?: voice=\w+)?\s*\{[^{}]*\}\s*$")


class Skip(Exception):
    pass


def orca_interpreter():
    """The Python that runs Orca (the first line of its script), or None."""
    try:
        with open(ORCA, encoding="utf-8") as f:
            first = f.readline().strip()
    except OSError:
        return None
    return first[2:].split()[0] if first.startswith("#!") else None


def check_tools():
    for tool in ("Xvfb", "xdotool", "dbus-daemon"):
        if not shutil.which(tool):
            raise Skip("%s is not installed" % tool)
    if not os.access(BUS_LAUNCHER, os.X_OK):
        raise Skip("at-spi2-core's bus launcher is not installed")
    python = orca_interpreter()
    if not python:
        raise Skip("Orca is not installed")
    if subprocess.run([python, "-c", "import orca.debug, orca.settings, pyatspi"],
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
        raise Skip("Orca's modules or pyatspi do not load")
    return python


class Desktop:
    def __init__(self, locale="zh_CN.UTF-8"):
        self.python = check_tools()
        self.work = tempfile.mkdtemp(prefix="kest-orca-")
        self.procs = []
        w = self.work
        for d in ("home", "config", "data", "cache", "runtime", "prefs", "locale"):
            os.makedirs(os.path.join(w, d))
        os.chmod(os.path.join(w, "runtime"), 0o700)
        env = {k: v for k, v in os.environ.items()
               if k not in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "DISPLAY",
                            "LANGUAGE", "LC_MESSAGES", "LC_CTYPE", "SESSION_MANAGER")}
        env.update(HOME=w + "/home", XDG_CONFIG_HOME=w + "/config", XDG_DATA_HOME=w + "/data",
                   XDG_CACHE_HOME=w + "/cache", XDG_RUNTIME_DIR=w + "/runtime", QT_QPA_PLATFORM="xcb",
                   QT_ACCESSIBILITY="1", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        language = locale.split(".")[0]
        env["LANGUAGE"] = language
        # The session's locale, built into the test's folder where the system lacks it.
        if has_locale(locale):
            env["LANG"] = env["LC_ALL"] = locale
        elif subprocess.run(["localedef", "-i", language, "-f", "UTF-8", os.path.join(w, "locale", locale)],
                            capture_output=True).returncode == 0:
            env["LOCPATH"] = os.path.join(w, "locale")
            env["LANG"] = env["LC_ALL"] = locale
        else:
            env["LANG"] = env["LC_ALL"] = "C.UTF-8"  # Orca's messages still follow LANGUAGE
        self.env = env
        self.log = os.path.join(w, "orca-debug.log")
        self.read = 0  # lines of the transcript already looked at

    # --- processes ---------------------------------------------------------------------

    def start(self, args, log, **kw):
        with open(os.path.join(self.work, log), "w") as out:
            p = subprocess.Popen(args, env=self.env, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                 start_new_session=True, **kw)
        self.procs.append(p)
        return p

    def _read_line_from(self, fd):
        data = b""
        while not data.endswith(b"\n"):
            chunk = os.read(fd, 64)
            if not chunk:
                break
            data += chunk
        os.close(fd)
        return data.decode().strip()

    def up(self):
        for attempt in range(20):
            n = random.randint(100, 899)
            if os.path.exists("/tmp/.X%d-lock" % n):
                continue
            r, wfd = os.pipe()
            p = self.start(["Xvfb", ":%d" % n, "-displayfd", str(wfd), "-screen", "0", "1280x1024x24",
                            "-nolisten", "tcp", "-noreset", "-auth", "/dev/null"], "xvfb.log", pass_fds=(wfd,))
            os.close(wfd)
            # The whole line: Xvfb dies if the pipe closes before its line feed is written.
            display = self._read_line_from(r)
            if display:
                self.env["DISPLAY"] = ":" + display
                break
            p.wait()
            self.procs.remove(p)
        else:
            raise RuntimeError("Xvfb did not start")
        r, wfd = os.pipe()
        self.start(["dbus-daemon", "--session", "--nofork", "--address=unix:path=%s/bus" % self.work,
                    "--print-address=%d" % wfd], "dbus.log", pass_fds=(wfd,))
        os.close(wfd)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self._read_line_from(r)
        if not self.env["DBUS_SESSION_BUS_ADDRESS"]:
            raise RuntimeError("the session bus did not start")
        self.start([BUS_LAUNCHER, "--launch-immediately"], "atspi.log")

    def orca(self, timeout=30):
        self.start([self.python, os.path.join(HERE, "run_orca.py"), self.log, os.path.join(self.work, "prefs"), ORCA],
                   "orca.out")
        # Orca says that it runs once it listens.
        self.wait_for(r"屏幕阅读器启用|Screen reader on", timeout)

    def down(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for p in reversed(self.procs):
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()

    def stop(self, p):
        if p.poll() is None:
            os.killpg(p.pid, signal.SIGTERM)
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()

    # --- keys and windows --------------------------------------------------------------

    def key(self, *keys):
        subprocess.run(["xdotool", "key", "--delay", "40", *keys], env=self.env, check=True)

    def type(self, text):
        subprocess.run(["xdotool", "type", "--delay", "5", text], env=self.env, check=True)

    def focus_window(self, pid, title, timeout=20):
        """Gives the program's window the input focus, as a window manager would on map."""
        subprocess.run(["timeout", str(timeout), "xdotool", "search", "--sync", "--onlyvisible", "--pid", str(pid),
                        "--name", title, "windowfocus", "--sync"], env=self.env, check=True,
                       stdout=subprocess.DEVNULL)

    # --- the transcript ----------------------------------------------------------------

    def speech(self):
        """Everything Orca said so far, one utterance an entry."""
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return []
        said = []
        for line in lines:
            m = SPEECH.match(line)
            if m:
                said.append(m.group(1))
        return said

    def mark(self):
        self.read = len(self.speech())
        return self.read

    def wait_for(self, pattern, timeout=10, since=None):
        """Waits until an utterance after the mark matches; returns all said since the mark,
        up to and with the match (and what came in the same instant)."""
        rx = re.compile(pattern)
        start = self.read if since is None else since
        deadline = time.monotonic() + timeout
        while True:
            said = self.speech()[start:]
            for i, text in enumerate(said):
                if rx.search(text):
                    # An utterance's trailing parts (a description) come within a moment.
                    time.sleep(0.15)
                    said = self.speech()[start:]
                    self.read = start + len(said)
                    return said
            if time.monotonic() > deadline:
                raise AssertionError("Orca did not say /%s/ within %ss; it said %r" % (pattern, timeout, said))
            time.sleep(0.03)


def has_locale(locale):
    out = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.lower().split()
    return locale.lower().replace("utf-8", "utf8") in out
