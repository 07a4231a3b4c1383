// SPDX-License-Identifier: GPL-3.0-or-later
// Small pieces the process-timing benches share: the median of a run's samples, the
// load around it, sizes given on the command line, quoting for sh -c, and spawning a side
// with its output thrown away.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

extern char** environ;

namespace bench {

inline double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline std::string LoadAverage() {
    char buf[128] = {};
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (!std::fgets(buf, sizeof buf, f)) buf[0] = 0;
        std::fclose(f);
    }
    std::string s(buf);
    const std::size_t cut = s.find(' ', s.find(' ', s.find(' ') + 1) + 1); // the three averages
    return s.substr(0, cut);
}

inline std::string ShellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A byte count with an optional K, M or G suffix (powers of 1024); -1 when it is none.
inline long long ParseSize(const char* text) {
    char* end = nullptr;
    long long n = std::strtoll(text, &end, 10);
    if (end == text || n < 0) return -1;
    switch (*end) {
    case 0: return n;
    case 'K': case 'k': return n << 10;
    case 'M': case 'm': return n << 20;
    case 'G': case 'g': return n << 30;
    default: return -1;
    }
}

// Writes SIZE bytes of RNG's stream to a new PATH, a BLOCK at a time; false (the error
// printed) when it cannot.
inline bool WriteRandomFile(const std::string& path, long long size, std::mt19937_64& rng,
                            std::vector<std::uint64_t>& block) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        return false;
    }
    for (long long left = size; left > 0;) {
        for (auto& w : block) w = rng();
        const std::size_t n = std::size_t(std::min<long long>(left, (long long)(block.size() * 8)));
        if (::write(fd, block.data(), n) != ssize_t(n)) {
            std::perror(path.c_str());
            ::close(fd);
            return false;
        }
        left -= (long long)n;
    }
    ::close(fd);
    return true;
}

// Starts argv (looked up in PATH) with stdin and stdout on /dev/null (stderr too when
// quiet) and the extra environment entries in front of the inherited ones they do not
// override; the child's pid, or -1 when it could not start.
inline pid_t SpawnQuiet(const std::vector<std::string>& argv, const std::vector<std::string>& env, bool quiet) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envStore = env;
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    for (char** e = environ; *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        const std::size_t n = eq ? std::size_t(eq - *e) + 1 : std::strlen(*e);
        bool overridden = false;
        for (const auto& mine : env) overridden |= mine.compare(0, n, *e, n) == 0;
        if (!overridden) envp.push_back(*e);
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    if (quiet) posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

} // namespace bench
