// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How many threads this process has now, for tests that a job's threads (detached ones
// too) are gone after it.

#include <dirent.h>

inline int ThreadCount() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ++n;
        ::closedir(d);
    }
    return n;
}
