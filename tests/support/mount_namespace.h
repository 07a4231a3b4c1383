// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// For tests that mount file systems (a tmpfs to fill, a folder made read-only): a mount
// namespace of the process's own, so that nothing they mount outlives them or shows
// elsewhere. Call it first in main, before any thread exists, since the namespace is the
// whole process's.

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

// 0 once the process has a namespace of its own; else it says why on stdout and gives
// 77, the exit status ctest takes for a skip: it needs root.
inline int EnterOwnMountNamespace(const char* why) {
    if (::geteuid() != 0) {
        std::printf("SKIP: %s needs root\n", why);
        return 77;
    }
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        std::printf("SKIP: no mount namespace of our own here (%s)\n", std::strerror(errno));
        return 77;
    }
    return 0;
}
