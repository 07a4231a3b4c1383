// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <limits>
#include <string>
#include <string_view>
#include <vector>

// How many more threads this process may start before the kernel refuses one, and how
// many of those our own work may take.
//
// Qt cannot live with a refused thread. Its painting pool (QThreadPool::globalInstance(),
// which the raster engine splits large fills and image conversions over) hands a piece
// of work to a thread that never starts, and the GUI thread then waits for that piece for
// good: the window never paints again and a close does nothing. So our work always leaves
// the toolkit kToolkitReserve threads, and the pool is held to what that reserve covers.
//
// What Qt 6.4 starts by itself, besides the main thread: the X event reader
// (QXcbEventQueue) while the application is made, the accessibility bus connection
// (QDBusConnection) at the first window's first control; both are there before any work
// of ours. Later, at any time: the painting pool's threads ("Thread (pooled)", as many as
// there are cores unless held, each ending after 30 s idle and started anew on the next
// paint), and a file dialog's QFileInfoGatherer while the dialog is open.
namespace threadbudget {

inline constexpr int kUnlimited = std::numeric_limits<int>::max();

// The most threads Qt's painting pool runs at once; its work then goes over one thread,
// which costs a small window next to nothing. Set when the QCoreApplication is made.
inline constexpr int kToolkitPoolThreads = 1;
// The painting pool's thread and an open file dialog's gatherer.
inline constexpr int kToolkitReserve = kToolkitPoolThreads + 1;

// Threads that can still be started: the least room left under RLIMIT_NPROC (the real
// user's tasks, unless exempt as root or by capability), the system's threads-max, and
// pids.max in every pids cgroup the process is in (v1 or v2, each level up to the
// hierarchy's root). kUnlimited when nothing limits. Reads a few small files under /proc
// and /sys; when the answer is at least `enough` it may stop early with any value that
// is, sparing a walk over every process for RLIMIT_NPROC.
int StartableThreads(int enough = kUnlimited);

// How many of `wanted` more threads our work may start and still leave the toolkit its
// reserve: 0 to wanted.
int Affordable(int wanted);

// Throws std::system_error (EAGAIN), as std::thread does when the kernel refuses, unless
// one more thread is affordable: for the places that start one thread and already
// handle a refusal.
void RequireRoom();

// Holds Qt's painting pool to kToolkitPoolThreads; never raises it. Runs by itself when
// the QCoreApplication is made.
void HoldToolkitPool();

// ---- parts, for tests ----

// The folders whose pids.max limits this process, innermost first, from the texts of
// /proc/self/cgroup and /proc/self/mountinfo: for a v1 hierarchy with the pids
// controller and for the v2 one, the process's group and each parent up to the mount.
std::vector<std::string> PidsGroupFolders(std::string_view procCgroup, std::string_view mountInfo);

// The least of pids.max - pids.current over the folders that set a limit (0 at least);
// kUnlimited when none does.
int PidsRoom(const std::vector<std::string>& folders);

} // namespace threadbudget
