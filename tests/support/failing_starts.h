// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Thread starts that fail on purpose, as in a process out of threads, through the one
// seam every pool and job starts its threads by.

#include "thread_start.h"

#include <algorithm>

// While it lives, the starts whose bit is set fail: bit n stands for the n-th start
// counted from 0, and every start past the 32nd goes as bit 31 says.
class FailingStarts : public ThreadStartRefusal {
public:
    explicit FailingStarts(unsigned mask)
        : ThreadStartRefusal([mask](int n) { return ((mask >> std::min(n, 31)) & 1u) != 0; }) {}
};
