// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Files whose reported size is 0 although they have content, as /proc gives them, and
// what the real coreutils make of them: a copy taken with cat, digests with md5sum and
// sha1sum. Only files whose content holds still are used, so that the copy and the
// engine under test read the same bytes.

#include "byte_named_files.h"

#include <cctype>
#include <chrono>
#include <csignal>
#include <spawn.h>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace unsized {

// A child asleep for a minute, so its /proc entries stay as they are. Its environment
// is padded past one page: the kernel then hands /proc/PID/environ out in several reads.
class SleepingChild {
public:
    SleepingChild() {
        pad_ = "KEST_PAD=" + std::string(9000, 'p');
        char* const argv[] = {const_cast<char*>("sleep"), const_cast<char*>("60"), nullptr};
        char* const envp[] = {pad_.data(), const_cast<char*>("LC_ALL=C"), nullptr};
        if (::posix_spawnp(&pid_, "sleep", nullptr, nullptr, argv, envp) != 0) {
            pid_ = -1;
            return;
        }
        // The entries are the parent's until the exec is done.
        const std::string exe = "/proc/" + std::to_string(pid_) + "/exe";
        for (int i = 0; i < 2000; ++i) {
            char target[4096];
            const ssize_t n = ::readlink(exe.c_str(), target, sizeof target - 1);
            if (n > 0 && std::string(target, std::size_t(n)).ends_with("/sleep") && State() == 'S') return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~SleepingChild() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    SleepingChild(const SleepingChild&) = delete;
    SleepingChild& operator=(const SleepingChild&) = delete;
    bool isValid() const { return pid_ > 0; }
    std::string path(const char* entry) const { return "/proc/" + std::to_string(pid_) + "/" + entry; }

private:
    char State() const {
        const std::string stat = bytefiles::ReadFile(path("stat"));
        const auto close = stat.rfind(')');
        return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
    }
    pid_t pid_ = -1;
    std::string pad_;
};

// A /proc entry: "version", "sys/kernel/ostype", ...; "child/NAME" is the child's.
inline std::string ProcEntry(const SleepingChild& child, const std::string& entry) {
    return entry.starts_with("child/") ? child.path(entry.substr(6).c_str()) : "/proc/" + entry;
}

// Runs argv with its standard output in outPath; true when it exited 0. posix_spawn, not
// fork: the tests that use it may have threads running (Qt's, a race detector's).
inline bool RunToOutput(const std::vector<std::string>& argv, const std::string& outPath) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The file as cat copies it into copyPath; empty when cat failed.
inline std::string CatCopy(const std::string& path, const std::string& copyPath) {
    if (!RunToOutput({"cat", path}, copyPath)) return {};
    return bytefiles::ReadFile(copyPath);
}

// The digest a coreutils tool (md5sum, sha1sum) prints for a file, in upper case; empty
// when it failed.
inline std::string ToolDigest(const std::string& tool, const std::string& path, const std::string& outPath) {
    if (!RunToOutput({tool, path}, outPath)) return {};
    std::string out = bytefiles::ReadFile(outPath);
    out = out.substr(0, out.find(' '));
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// A /proc entry (ProcEntry) and its content as cat copies it, with the child asleep
// throughout; invalid when there is no such entry or it gave nothing.
class ProcCopy {
public:
    explicit ProcCopy(const std::string& entry)
        : path_(ProcEntry(child_, entry)),
          bytes_(child_.isValid() && dir_.isValid() ? CatCopy(path_, dir_ / "copy") : std::string()) {}
    bool isValid() const { return !bytes_.empty(); }
    const std::string& path() const { return path_; }
    const std::string& bytes() const { return bytes_; }
    // The copy's digest by a coreutils tool (md5sum, sha1sum), upper case.
    std::string digestBy(const std::string& tool) const { return ToolDigest(tool, dir_ / "copy", dir_ / (tool + ".out")); }

private:
    SleepingChild child_;
    bytefiles::TempDir dir_{"proc-copy"};
    std::string path_, bytes_;
};

} // namespace unsized
