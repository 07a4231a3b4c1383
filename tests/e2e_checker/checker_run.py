# SPDX-License-Identifier: GPL-3.0-or-later
"""What the end-to-end runs of the real kestrune share: the program from the command line, a
scratch folder with a config and home of its own (env, for the program and the tools), and
the way to fail and to drive X."""
import atexit
import os
import shutil
import subprocess
import sys
import tempfile

kestrune = sys.argv[1]
work = tempfile.mkdtemp()
atexit.register(shutil.rmtree, work, ignore_errors=True)
env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"), HOME=os.path.join(work, "home"))
os.makedirs(env["XDG_CONFIG_HOME"])
os.makedirs(env["HOME"])


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def xdotool(*args):
    return subprocess.run(["xdotool", *args], check=True, capture_output=True, text=True, env=env).stdout
