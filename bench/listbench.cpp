// SPDX-License-Identifier: GPL-3.0-or-later
// listbench: times the verification of an MD5 list (read, parse, hash on every core,
// collect in list order, build every block and the summary line, as the window would)
// against `md5sum -c` of the same list, in the same run, page cache warm.
//   listbench [--small N] [--large N] [--runs N] [--dir DIR]
// Makes N small (4 KiB, default 10000) and N large (64 MiB, default 16) files under DIR
// (default $TMPDIR or /tmp), lists each set with md5sum, reads every file once, then
// prints the median of --runs runs (default 3) of each side and their ratio.
#include "checksum_list.h"
#include "list_verify.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Runs argv in dir with stdout going to outPath (or /dev/null); true on exit status 0.
bool Spawn(const std::vector<std::string>& argv, const std::string& dir, const std::string& outPath = "/dev/null") {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    pid_t pid;
    const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool MakeFiles(const std::string& dir, int count, std::size_t size, std::vector<std::string>& names) {
    if (::mkdir(dir.c_str(), 0755) != 0) return false;
    std::vector<std::uint64_t> words((size + 7) / 8);
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < count; ++i) {
        for (auto& w : words) { // xorshift64: content that no file shares
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            w = x;
        }
        char name[32];
        std::snprintf(name, sizeof name, "f%05d.bin", i);
        const std::string path = dir + "/" + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        const bool ok = ::write(fd, words.data(), size) == ssize_t(size);
        if (::close(fd) != 0 || !ok) return false;
        names.push_back(name);
    }
    return true;
}

// The window's side: read and parse the list, verify it, collect on this thread only when
// told, and build every block and the summary.
bool Verify(const std::string& listPath, std::size_t expected) {
    const ChecksumListFile file = ReadChecksumList(listPath);
    if (!listverify::ListProblemBlock(listPath, file).isEmpty()) return false;
    std::mutex mu;
    std::condition_variable cv;
    bool told = false;
    listverify::Verification job(file.list, listPath, [&] {
        std::lock_guard lock(mu);
        told = true;
        cv.notify_one();
    });
    QString text;
    std::size_t got = 0, matched = 0;
    for (;;) {
        {
            std::lock_guard lock(mu);
            told = false;
        }
        listverify::Verification::Batch batch = job.takeReady();
        for (const auto& r : batch.results) {
            text += listverify::EntryBlock(r, false, false);
            matched += r.outcome == listverify::Outcome::Match;
        }
        got += batch.results.size();
        if (batch.finished) break;
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return told; });
    }
    text += listverify::SummaryLine(job.tally());
    return got == expected && matched == expected && !text.isEmpty();
}

bool Timed(const std::function<bool()>& run, std::vector<double>& times) {
    const auto t0 = Clock::now();
    if (!run()) return false;
    times.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    return true;
}

double MedianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

bool RunSet(const char* label, const std::string& dir, int count, std::size_t size, int runs) {
    std::vector<std::string> names;
    if (!MakeFiles(dir, count, size, names)) {
        std::fprintf(stderr, "listbench: cannot make the files in %s\n", dir.c_str());
        return false;
    }
    std::vector<std::string> argv{"md5sum", "--"};
    argv.insert(argv.end(), names.begin(), names.end());
    const std::string listPath = dir + "/MD5SUMS";
    if (!Spawn(argv, dir, listPath)) {
        std::fprintf(stderr, "listbench: md5sum could not list %s\n", dir.c_str());
        return false;
    }
    const std::vector<std::string> check{"md5sum", "-c", "MD5SUMS"};
    // Warm: every file read once by each side before anything is timed.
    if (!Spawn(check, dir) || !Verify(listPath, names.size())) {
        std::fprintf(stderr, "listbench: the warm-up check of %s failed\n", dir.c_str());
        return false;
    }
    std::vector<double> ours, theirs;
    for (int i = 0; i < runs; ++i) { // interleaved, so that both see the same machine
        if (!Timed([&] { return Verify(listPath, names.size()); }, ours)) return false;
        if (!Timed([&] { return Spawn(check, dir); }, theirs)) return false;
    }
    const double a = MedianOf(ours), b = MedianOf(theirs);
    std::printf("%-24s ours %8.3f s   md5sum -c %8.3f s   ours/md5sum %.2f\n", label, a, b, a / b);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int small = 10000, large = 16, runs = 3;
    const char* base = std::getenv("TMPDIR");
    std::string dirBase = base && *base ? base : "/tmp";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--small") small = std::atoi(argv[i + 1]);
        else if (opt == "--large") large = std::atoi(argv[i + 1]);
        else if (opt == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
        else if (opt == "--dir") dirBase = argv[i + 1];
        else {
            std::fprintf(stderr, "usage: listbench [--small N] [--large N] [--runs N] [--dir DIR]\n");
            return 2;
        }
    }
    std::string root = dirBase + "/listbench-XXXXXX";
    if (!::mkdtemp(root.data())) {
        std::perror("listbench: mkdtemp");
        return 1;
    }
    std::printf("%u cores, medians of %d runs\n", std::thread::hardware_concurrency(), runs);
    bool ok = true;
    char label[64];
    if (small > 0) {
        std::snprintf(label, sizeof label, "%d x 4 KiB", small);
        ok = RunSet(label, root + "/small", small, 4096, runs) && ok;
    }
    if (large > 0) {
        std::snprintf(label, sizeof label, "%d x 64 MiB", large);
        ok = RunSet(label, root + "/large", large, std::size_t(64) << 20, runs) && ok;
    }
    ::nftw(root.c_str(), [](const char* p, const struct stat*, int, FTW*) { return ::remove(p), 0; }, 16,
           FTW_DEPTH | FTW_PHYS);
    return ok ? 0 : 1;
}
