// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every thread the engines and the windows' jobs start goes through here. A process may
// be out of threads (a pids cgroup, RLIMIT_NPROC, no memory for a stack): std::thread
// then throws, and each caller has its own way to go on without the thread (fewer
// workers, the work done on a thread it already has, a failure to report). Here that
// becomes an answer instead of an exception, and tests can make any start fail.

#include <functional>
#include <optional>
#include <thread>

// A thread running body, or none when no thread can be had; body is not run then.
std::optional<std::thread> TryStartThread(std::function<void()> body);

// body on a detached thread of its own, or here and now when no thread can be had. It
// must own everything it uses: nobody waits for a detached thread.
void RunDetachedOrHere(std::function<void()> body);

// Test seam: while one lives, every start first asks refuse(n), n counting the starts
// asked for since it was made from 0, and fails as an exhausted process would when it
// says so. One at a time; make and drop it while no start is under way.
class ThreadStartRefusal {
public:
    explicit ThreadStartRefusal(std::function<bool(int n)> refuse);
    ~ThreadStartRefusal();
    ThreadStartRefusal(const ThreadStartRefusal&) = delete;
    ThreadStartRefusal& operator=(const ThreadStartRefusal&) = delete;
    int asked() const; // starts asked for so far
};
