# SPDX-License-Identifier: GPL-3.0-or-later
"""Scratch folders for the tests that time the real programs' end."""
import os
import tempfile


def settings_folder():
    """A folder on tmpfs when there is one: the programs write their settings with fsync, and
    on a busy machine the disk's fsync alone can take longer than the end being timed."""
    with open("/proc/mounts") as mounts:
        for line in mounts:
            fields = line.split()
            if fields[1] == "/dev/shm" and fields[2] == "tmpfs" and os.access(fields[1], os.W_OK):
                return tempfile.mkdtemp(dir=fields[1])
    return tempfile.mkdtemp()
