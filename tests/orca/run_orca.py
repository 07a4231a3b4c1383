# SPDX-License-Identifier: GPL-3.0-or-later
"""Starts the installed Orca as /usr/bin/orca does, for a test: its debug log (whose
"SPEECH OUTPUT:" lines are what it would say) goes line by line to a file, no speech
server is started (Orca logs each utterance all the same), and the Orcas of other
sessions of this user are neither replaced nor counted: this one has a bus of its own.

run_orca.py LOG PREFS_DIR ORCA_SCRIPT"""
import sys

log, prefs, script = sys.argv[1:4]

from orca import debug, settings  # noqa: E402  (Orca's own modules, from its interpreter)

debug.debugLevel = debug.LEVEL_INFO
debug.eventDebugLevel = debug.LEVEL_OFF
debug.debugFile = open(log, "w", buffering=1, encoding="utf-8")
settings.speechServerFactory = None
settings.speechFactoryModules = []

with open(script, encoding="utf-8") as f:
    code = compile(f.read(), script, "exec")
launcher = {"__name__": "orca_launcher", "__file__": script}
exec(code, launcher)
launcher["otherOrcas"] = lambda: []
sys.argv = ["orca", "--user-prefs", prefs]
sys.exit(launcher["main"]())
