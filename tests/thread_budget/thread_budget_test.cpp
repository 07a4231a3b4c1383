// SPDX-License-Identifier: GPL-3.0-or-later
// The thread budget: where the pids limits are found (v1 and v2 texts as the kernel writes
// them), what they leave, and, in child processes held by a real pids cgroup (v1) or a
// real RLIMIT_NPROC, that the budget foretells exactly how many threads the kernel then
// lets start.
#include "thread_budget.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using threadbudget::kUnlimited;

// ---- where the limits are ----

struct FoldersCase {
    const char* name;
    const char* cgroup;    // /proc/self/cgroup
    const char* mountInfo; // /proc/self/mountinfo
    // The folders expected, from the process's own group up to the mount point. The comparison is
    // of whole vectors, so the order counts as well as the content.
    std::vector<std::string> folders;
};

// A machine with both versions: one v1 mount for each controller and a cgroup2 mount beside them.
// In each line the fourth field is the part of the hierarchy that is mounted, the fifth is where,
// and after the dash come the file system type, source and options. Only the options tell the pids
// mount from the cpu one.
const char kHybridMounts[] =
    "25 30 0:23 / /sys rw,nosuid - sysfs sysfs rw\n"
    "36 27 0:32 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "37 36 0:33 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
    "44 36 0:40 / /sys/fs/cgroup/pids rw,relatime shared:21 - cgroup cgroup rw,pids\n"
    "45 36 0:41 / /sys/fs/cgroup/systemd rw,relatime - cgroup cgroup rw,xattr,name=systemd\n"
    "46 36 0:42 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";

// A v2-only machine. The ext4 line also has "/" as its root field, so a mount has to be chosen by
// its type after the dash.
const char kUnifiedMounts[] = "30 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                              "35 30 0:29 / /sys/fs/cgroup rw,nosuid shared:9 - cgroup2 cgroup2 rw,nsdelegate\n";

class Folders : public testing::TestWithParam<FoldersCase> {};

// Both texts are passed in as strings, so these cases don't depend on how the machine running them
// mounts its cgroups.
TEST_P(Folders, FromTheKernelsTexts) {
    const FoldersCase& c = GetParam();
    EXPECT_EQ(threadbudget::PidsGroupFolders(c.cgroup, c.mountInfo), c.folders);
}

// The folder is the mount point plus what is left of the group's path once the mount's root is
// taken off. In v2_container_root, /docker/abc/app less /docker/abc leaves /app, which gives
// /sys/fs/cgroup/app and then its parent /sys/fs/cgroup. The prefix has to end at a path
// separator: /docker/abcd starts with /docker/abc but lies outside it, so no folder is expected.
// In the first case the v1 pids folders come before the unified one, which the "0::/" line adds.
// The \\040 in a mount point is the kernel's octal escape for a blank.
INSTANTIATE_TEST_SUITE_P(
    ThreadBudget, Folders,
    testing::Values(
        FoldersCase{"v1_group_and_parents",
                    "9:name=systemd:/user.slice\n8:pids:/user.slice/user-1000.slice/session-2.scope\n1:cpu:/\n0::/\n",
                    kHybridMounts,
                    {"/sys/fs/cgroup/pids/user.slice/user-1000.slice/session-2.scope",
                     "/sys/fs/cgroup/pids/user.slice/user-1000.slice", "/sys/fs/cgroup/pids/user.slice",
                     "/sys/fs/cgroup/pids", "/sys/fs/cgroup/unified"}},
        FoldersCase{"v1_root_group", "8:pids:/\n", kHybridMounts, {"/sys/fs/cgroup/pids"}},
        FoldersCase{"v1_pids_beside_another_controller", "4:cpu,pids:/a\n",
                    "44 36 0:40 / /cg rw - cgroup cgroup rw,cpu,pids\n", {"/cg/a", "/cg"}},
        FoldersCase{"v2_only", "0::/user.slice/user-1000.slice/app.scope\n", kUnifiedMounts,
                    {"/sys/fs/cgroup/user.slice/user-1000.slice/app.scope", "/sys/fs/cgroup/user.slice/user-1000.slice",
                     "/sys/fs/cgroup/user.slice", "/sys/fs/cgroup"}},
        // A container sees its own part of the hierarchy mounted at the top.
        FoldersCase{"v2_container_root", "0::/docker/abc/app\n",
                    "700 600 0:29 /docker/abc /sys/fs/cgroup ro - cgroup2 cgroup2 rw\n",
                    {"/sys/fs/cgroup/app", "/sys/fs/cgroup"}},
        FoldersCase{"v2_group_outside_the_mount", "0::/elsewhere\n",
                    "700 600 0:29 /docker/abc /sys/fs/cgroup ro - cgroup2 cgroup2 rw\n", {}},
        FoldersCase{"v2_same_prefix_is_not_inside", "0::/docker/abcd\n",
                    "700 600 0:29 /docker/abc /sys/fs/cgroup ro - cgroup2 cgroup2 rw\n", {}},
        FoldersCase{"v2_namespace_above_its_root", "0::/../../x\n", kUnifiedMounts, {}},
        FoldersCase{"mount_point_with_a_blank", "0::/g\n", "35 30 0:29 / /mnt/cg\\040two rw - cgroup2 cgroup2 rw\n",
                    {"/mnt/cg two/g", "/mnt/cg two"}},
        FoldersCase{"no_pids_hierarchy_mounted", "8:pids:/a\n", "37 36 0:33 / /cpu rw - cgroup cgroup rw,cpu\n", {}},
        FoldersCase{"optional_fields_before_the_dash", "0::/g\n",
                    "35 30 0:29 / /cg rw shared:9 master:2 propagate_from:1 - cgroup2 none rw\n", {"/cg/g", "/cg"}},
        FoldersCase{"nothing_known", "", "", {}}),
    [](const testing::TestParamInfo<FoldersCase>& p) { return std::string(p.param.name); });

// ---- what they leave ----

struct Level {
    const char* max;     // nullptr: no pids.max (a root, or no controller)
    const char* current; // nullptr: no pids.current
};

struct RoomCase {
    const char* name;
    std::vector<Level> levels; // innermost first
    int room;
};

class Room : public testing::TestWithParam<RoomCase> {};

// Builds each level as a plain folder holding the two pids files, so the arithmetic is tested
// without root or a real cgroup. The folders are named 0, 1 and so on and are siblings; only their
// order in the vector says which is the inner one.
TEST_P(Room, LeastOverTheLevels) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<std::string> folders;
    int i = 0;
    for (const Level& level : GetParam().levels) {
        const std::string folder = dir.path().toStdString() + "/" + std::to_string(i++);
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        auto put = [&](const char* file, const char* text) {
            // A null text leaves the file out altogether, which is a different case from a file
            // with unreadable content.
            if (!text) return;
            FILE* f = std::fopen((folder + "/" + file).c_str(), "w");
            ASSERT_TRUE(f);
            std::fputs(text, f);
            std::fclose(f);
        };
        put("pids.max", level.max);
        put("pids.current", level.current);
        folders.push_back(folder);
    }
    EXPECT_EQ(threadbudget::PidsRoom(folders), GetParam().room);
}

// The room of a level is max less current, never below 0, and the least over the levels wins. For
// parent_tighter that is 100 - 10 = 90 against 20 - 15 = 5, so 5. A level with "max", without
// files or with garbage sets no bound: in unreadable_level only 9 - 4 = 5 counts.
INSTANTIATE_TEST_SUITE_P(ThreadBudget, Room,
                         testing::Values(RoomCase{"one_level", {{"10\n", "7\n"}}, 3},
                                         RoomCase{"full", {{"7\n", "7\n"}}, 0},
                                         RoomCase{"over_after_a_lowered_max", {{"5\n", "9\n"}}, 0},
                                         RoomCase{"no_limit", {{"max\n", "40\n"}}, kUnlimited},
                                         RoomCase{"parent_tighter", {{"100\n", "10\n"}, {"20\n", "15\n"}}, 5},
                                         RoomCase{"child_tighter", {{"12\n", "10\n"}, {"200\n", "150\n"}}, 2},
                                         RoomCase{"root_without_files", {{"50\n", "8\n"}, {nullptr, nullptr}}, 42},
                                         RoomCase{"unreadable_level", {{"garbage", "3\n"}, {"9\n", "4\n"}}, 5},
                                         RoomCase{"none", {}, kUnlimited}),
                         [](const testing::TestParamInfo<RoomCase>& p) { return std::string(p.param.name); });

TEST(ThreadBudget, AffordableNeverNegativeNorMoreThanWanted) {
    EXPECT_EQ(threadbudget::Affordable(0), 0);
    EXPECT_EQ(threadbudget::Affordable(-3), 0);
    // This test's own process is not held tightly.
    EXPECT_EQ(threadbudget::Affordable(3), 3);
    // It throws when there is no room, as the limited children below show; here there is room, so
    // it must stay silent.
    EXPECT_NO_THROW(threadbudget::RequireRoom());
}

// ---- the real limits ----

const char kPidsRoot[] = "/sys/fs/cgroup/pids";

// Opens without O_CREAT, as the kernel provides the control files and a missing one should fail.
// The text goes out in a single write, which the kernel takes as one whole value; a refused value
// shows up as a failed write.
bool WriteFile(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return ok;
}

// What a child saw: the budget's answers, then how many threads the kernel let it start.
struct Seen {
    // The -1 stands for not measured. No test expects a negative count, so a Seen returned after a
    // failure can't pass for a real answer.
    int startable = -1, affordable = -1, started = -1;
    int refusal = 0;      // errno of the start that failed
    bool required = true; // RequireRoom() did not throw
};

// Runs in the child, after it has been put under the limit.
Seen Measure() {
    Seen seen;
    // The budget is asked before any thread starts, since each started thread takes up some of the
    // room being measured.
    seen.startable = threadbudget::StartableThreads();
    // Far more than the limits in these tests leave, so the answer shows the limit and not the
    // number asked for.
    seen.affordable = threadbudget::Affordable(1000);
    try {
        threadbudget::RequireRoom();
    } catch (const std::system_error& e) {
        seen.required = false;
        if (e.code().value() != EAGAIN) seen.required = true; // reported as a mismatch below
    }
    std::mutex mu;
    std::condition_variable cv;
    bool release = false;
    std::vector<std::thread> threads;
    // The bound only stops the loop when nothing refuses; refusal then stays 0 and the tests'
    // EAGAIN check fails.
    for (int i = 0; i < 64; ++i) {
        try {
            // Each thread waits until it is released, so that all of them are alive at once. A
            // thread that ended early would give its place back and the count would come out too
            // high.
            threads.emplace_back([&] {
                std::unique_lock lock(mu);
                cv.wait(lock, [&] { return release; });
            });
        } catch (const std::system_error& e) {
            seen.refusal = e.code().value();
            break;
        }
    }
    seen.started = int(threads.size());
    {
        // The flag is set under the mutex, so a thread between testing it and going to sleep can't
        // miss the notification.
        std::lock_guard lock(mu);
        release = true;
    }
    cv.notify_all();
    // Every thread has to be joined before the vector goes, as destroying a joinable std::thread
    // ends the process.
    for (auto& t : threads) t.join();
    return seen;
}

// Forks a child that calls enter() (false: exit) and then measures; the parent reads it back.
template <typename Enter>
Seen InChild(Enter enter) {
    // Seen crosses the pipe as raw bytes, which works because both ends are the same program and
    // it holds only plain values. A pointer or a std::string in it would mean nothing to the
    // parent.
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        // The child leaves through _exit on every path, so it never returns into the test runner
        // or runs the parent's exit handlers and destructors, such as the one that removes the
        // group. Status 3 means the limit could not be entered, 4 that the result could not be
        // written.
        if (!enter()) ::_exit(3);
        const Seen seen = Measure();
        const bool ok = ::write(pipe[1], &seen, sizeof seen) == ssize_t(sizeof seen);
        ::_exit(ok ? 0 : 4);
    }
    ::close(pipe[1]);
    Seen seen;
    // The parent has closed its own write end by now, so a child that dies without writing gives
    // end of file here instead of blocking the read for good.
    const bool got = ::read(pipe[0], &seen, sizeof seen) == ssize_t(sizeof seen);
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "child failed, status " << status;
        return {};
    }
    return seen;
}

// A pids group of our own, removed when the test ends.
class PidsGroup {
public:
    explicit PidsGroup(const std::string& parent, const std::string& name) : path_(parent + "/" + name) {
        // False also when the folder already exists, and the destructor then leaves that folder
        // alone.
        made_ = ::mkdir(path_.c_str(), 0755) == 0;
    }
    ~PidsGroup() {
        // The kernel removes a group only when it has no tasks and no child groups. InChild has
        // waited for its child by then, and a nested group declared after its parent is destroyed
        // first.
        if (made_) ::rmdir(path_.c_str());
    }
    bool made() const { return made_; }
    const std::string& path() const { return path_; }
    bool limit(int max) const { return WriteFile(path_ + "/pids.max", std::to_string(max)); }
    // Writing 0 moves the writing process itself, so this has to be called in the forked child;
    // elsewhere it would put the test runner under the limit.
    bool enter() const { return WriteFile(path_ + "/cgroup.procs", "0"); }

private:
    std::string path_;
    bool made_ = false;
};

// The result is read off the text, so why has to be empty on entry.
bool CanUseCgroups(std::string& why) {
    if (::geteuid() != 0) why = "needs root to make pids cgroups";
    else if (::access(kPidsRoot, W_OK) != 0) why = "no writable pids cgroup v1 at /sys/fs/cgroup/pids";
    return why.empty();
}

class PidsLimit : public testing::TestWithParam<int> {};

// The child's group allows its one task and `spare` threads more.
TEST_P(PidsLimit, BudgetIsWhatTheKernelAllows) {
    std::string why;
    if (!CanUseCgroups(why)) GTEST_SKIP() << why;
    const int spare = GetParam();
    // The process id and the parameter keep the names apart between test programs running at once
    // and between the cases of one run.
    PidsGroup group(kPidsRoot, "thread-budget-" + std::to_string(::getpid()) + "-" + std::to_string(spare));
    ASSERT_TRUE(group.made());
    ASSERT_TRUE(group.limit(1 + spare));
    const Seen seen = InChild([&] { return group.enter(); });
    EXPECT_EQ(seen.startable, spare);
    EXPECT_EQ(seen.started, spare);
    EXPECT_EQ(seen.refusal, EAGAIN);
    // The reserve is kept back for the toolkit: a spare equal to kToolkitReserve affords 0, and
    // one more affords 1. RequireRoom() is expected to throw in just the cases where this is 0.
    const int affordable = spare > threadbudget::kToolkitReserve ? spare - threadbudget::kToolkitReserve : 0;
    EXPECT_EQ(seen.affordable, affordable);
    EXPECT_EQ(seen.required, affordable > 0);
}

INSTANTIATE_TEST_SUITE_P(ThreadBudget, PidsLimit,
                         testing::Values(0, 1, threadbudget::kToolkitReserve, threadbudget::kToolkitReserve + 1, 7));

// A parent group's limit holds its children too: the tighter level counts.
TEST(ThreadBudget, PidsParentLevelCounts) {
    std::string why;
    if (!CanUseCgroups(why)) GTEST_SKIP() << why;
    PidsGroup parent(kPidsRoot, "thread-budget-" + std::to_string(::getpid()) + "-parent");
    ASSERT_TRUE(parent.made());
    PidsGroup child(parent.path(), "child");
    ASSERT_TRUE(child.made());
    // The parent leaves 3 places and the child 10. Looking only at the process's own group would
    // foretell 10 where the kernel stops at 3.
    ASSERT_TRUE(parent.limit(1 + 3));
    ASSERT_TRUE(child.limit(1 + 10));
    const Seen seen = InChild([&] { return child.enter(); });
    EXPECT_EQ(seen.startable, 3);
    EXPECT_EQ(seen.started, 3);
}

// A user id that no task holds now, so that the child is its only task.
uid_t UnusedUid() {
    // Each candidate costs a full pass over /proc. The result 0 means none was found, which is
    // unambiguous because 0 is root's id.
    for (uid_t uid = 61000; uid < 61100; ++uid) {
        bool used = false;
        DIR* proc = ::opendir("/proc");
        if (!proc) return 0;
        while (const dirent* e = ::readdir(proc)) {
            struct stat st;
            // Only entries that start with a digit are processes. One that ends between readdir
            // and stat fails the stat and doesn't count as holding the id.
            if (e->d_name[0] >= '1' && e->d_name[0] <= '9' &&
                ::stat((std::string("/proc/") + e->d_name).c_str(), &st) == 0 && st.st_uid == uid)
                used = true;
        }
        ::closedir(proc);
        if (!used) return uid;
    }
    return 0;
}

class NprocLimit : public testing::TestWithParam<int> {};

TEST_P(NprocLimit, BudgetIsWhatTheKernelAllows) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to become a user of its own";
    const uid_t uid = UnusedUid();
    if (uid == 0) GTEST_SKIP() << "no unused user id";
    const int spare = GetParam();
    const Seen seen = InChild([&] {
        // The limit first: a task that is no longer root may not raise it.
        const rlimit limit{rlim_t(1 + spare), rlim_t(1 + spare)};
        // The group id has to change before the user id, as the right to change it goes with root.
        // Giving up root is also what makes the limit bite, since the kernel exempts root from
        // RLIMIT_NPROC.
        return ::setrlimit(RLIMIT_NPROC, &limit) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0;
    });
    EXPECT_EQ(seen.startable, spare);
    EXPECT_EQ(seen.started, spare);
    EXPECT_EQ(seen.refusal, EAGAIN);
}

INSTANTIATE_TEST_SUITE_P(ThreadBudget, NprocLimit, testing::Values(0, 1, 3, 6));

// Qt's painting pool is held from the application's start, before any window paints.
TEST(ThreadBudget, ToolkitPoolHeldFromTheStart) {
    // Set to a known value above the held size, so the drop can be seen whatever number of cores
    // the machine has.
    QThreadPool::globalInstance()->setMaxThreadCount(8);
    int argc = 1;
    char name[] = "thread_budget_tests";
    char* argv[] = {name, nullptr};
    // Nothing here calls HoldToolkitPool() before the check, so creating the application has to
    // bring the pool down by itself. Qt keeps references to argc and argv, which is why they are
    // declared before it and outlive it.
    QCoreApplication app(argc, argv);
    EXPECT_EQ(QThreadPool::globalInstance()->maxThreadCount(), threadbudget::kToolkitPoolThreads);
    // Never raised: a program that wants fewer keeps them.
    QThreadPool::globalInstance()->setMaxThreadCount(0);
    threadbudget::HoldToolkitPool();
    EXPECT_EQ(QThreadPool::globalInstance()->maxThreadCount(), 0);
}

} // namespace
