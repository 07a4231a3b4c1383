// SPDX-License-Identifier: GPL-3.0-or-later
// dropbench: a folder dropped on the real Pindlow window, from the drop until the last
// block is in the results box, against find | xargs -P md5sum on the same folder.
//   dropbench DIR [--runs N] [--drops K] [--pindlow PATH] [--driver PATH]
//   dropbench make DIR COUNT SIZE     COUNT files of SIZE bytes (K, M, G suffixes) of
//                                     pseudo-random content
// Each run starts pindlow afresh with the drop driver preloaded (see dropdriver.cpp),
// under QT_QPA_PLATFORM=offscreen unless the environment names a platform, with a
// throwaway home so the user's settings play no part; its start-up is not timed. The
// peers are timed from spawn to exit: sh -c 'find DIR -type f -print0 | xargs -0 -P<cores>
// [-n K] md5sum >/dev/null', with xargs's own batching, with one file per md5sum (up to
// 64 files a core), with about four md5sum processes per core and with one per core. Runs are interleaved
// after one untimed warm-up round; medians. With --drops K each window takes K drops in
// a row (the box cleared in between), the later ones reported apart: they find the
// worker pool already running.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Measures how long the window takes to process a dropped folder and sets that against shell
// pipelines doing comparable work, or, in its other mode, writes the test folder. The measuring
// path lists the folder, reads it into the page cache, then starts the window and the peers in
// turn as child processes. Window timings come back through a text file that the preloaded driver
// appends to and the parent parses after each exit, while peers are timed here around the spawn.
// Only successful runs after the warm-up round reach the medians, but a failure in any round makes
// the exit status 1.
extern char** environ;

#ifndef DROPBENCH_PINDLOW
// A bare name is enough here, because posix_spawnp looks it up in PATH.
#define DROPBENCH_PINDLOW "pindlow"
#endif
#ifndef DROPBENCH_DRIVER
#define DROPBENCH_DRIVER "libdropdriver.so"
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Takes its own copy, so sorting leaves the caller's run order alone. For {4, 1, 3, 2} the sorted
// middle pair is 2 and 3, giving 2.5. An empty list gives -1, which main tests for as "no result".
double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string LoadAverage() {
    char buf[128] = {};
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (!std::fgets(buf, sizeof buf, f)) buf[0] = 0;
        std::fclose(f);
    }
    std::string s(buf);
    // Finds the third space, so "0.52 0.58 0.59 1/467 1234" becomes "0.52 0.58 0.59". With an
    // empty buffer each find gives npos, npos + 1 wraps to 0, and substr returns the empty string.
    const std::size_t cut = s.find(' ', s.find(' ', s.find(' ') + 1) + 1);
    return s.substr(0, cut);
}

// Spawns argv with stdout (and stderr, when quiet) on /dev/null and extra environment
// entries in front; the exit status, or -1 when it could not start or was killed.
int Run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}, bool quiet = true,
        int timeoutSeconds = 600) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // A mutable copy supplies the char* that the environment array wants. The array only borrows
    // these strings, so envStore must not change or go away before the spawn.
    std::vector<std::string> envStore = env;
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    for (char** e = environ; *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        // The length includes the '=', so an extra "HOME=/x" replaces an inherited HOME but not
        // HOMEDIR. Dropping the inherited entry keeps the child from seeing two values for one
        // name.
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
    if (rc != 0) return -1;
    // The deadline is why the loop polls with WNOHANG instead of blocking. The 500 microsecond
    // sleep between polls limits how finely a peer can be timed, since its exit is noticed only at
    // the next poll.
    const auto until = Clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    for (;;) {
        const pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid) break;
        if (Clock::now() > until) {
            kill(pid, SIGKILL);
            // A blocking wait after SIGKILL reaps the child, so no zombie is left behind.
            waitpid(pid, &status, 0);
            return -1;
        }
        usleep(500);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Wraps a path in single quotes for sh. A quote inside closes the string, adds an escaped quote
// and opens it again: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct Folder {
    std::vector<std::string> files;
    double bytes = 0;
};

// A folder that cannot be opened gives an empty list, which main reports as having no files. The
// S_ISREG test also drops "." and "..".
Folder List(const std::string& dir) {
    Folder f;
    DIR* d = opendir(dir.c_str());
    if (!d) return f;
    while (const dirent* e = readdir(d)) {
        const std::string path = dir + "/" + e->d_name;
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            f.files.push_back(path);
            f.bytes += double(st.st_size);
        }
    }
    closedir(d);
    return f;
}

// Reads each file to its end so that the first timed program does not pay for the disk while later
// ones read from memory. Files that fail to open are skipped.
void WarmUp(const Folder& f) {
    std::vector<char> buf(1 << 20);
    for (const auto& path : f.files) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        while (read(fd, buf.data(), buf.size()) > 0) {
        }
        close(fd);
    }
}

// Returns -1 for text without leading digits, a negative number or an unknown suffix. Suffixes are
// powers of 1024: "4K" is 4 << 10 = 4096.
long long ParseSize(const char* text) {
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

// COUNT goes through the same parser as SIZE, so "2K" means 2048 files. SIZE may be 0, which skips
// the write loop and leaves empty files. The result is the exit status: 2 for bad arguments, 1 for
// a failed system call.
int Make(const char* dir, const char* countText, const char* sizeText) {
    const long long count = ParseSize(countText), size = ParseSize(sizeText);
    if (count <= 0 || size < 0) {
        std::fprintf(stderr, "dropbench: bad COUNT or SIZE\n");
        return 2;
    }
    // An existing folder is reused; files with the same names are truncated and rewritten.
    if (mkdir(dir, 0755) != 0 && errno != EEXIST) {
        std::perror(dir);
        return 1;
    }
    // The fixed seed makes the same COUNT and SIZE produce the same bytes each time, so results
    // can be compared between folders made separately.
    std::mt19937_64 rng(20261222);
    // Rounds up to whole 8-byte words and caps the block at 1 MiB. A SIZE of 10 needs (10 + 7) / 8
    // = 2 words, 16 bytes, of which only 10 are written.
    std::vector<uint64_t> block(std::size_t(std::min<long long>(size, 1 << 20) + 7) / 8);
    // Digits in the highest index: 1000 files end at 999, so names run from f000.bin to f999.bin
    // and sort in number order.
    const int width = int(std::to_string(count - 1).size());
    for (long long i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/f%0*lld.bin", width, i);
        const std::string path = std::string(dir) + name;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::perror(path.c_str());
            return 1;
        }
        for (long long left = size; left > 0;) {
            // The generator runs on across chunks and files, so files do not repeat each other's
            // content.
            for (auto& w : block) w = rng();
            const std::size_t n = std::size_t(std::min<long long>(left, (long long)(block.size() * 8)));
            if (write(fd, block.data(), n) != ssize_t(n)) {
                std::perror(path.c_str());
                close(fd);
                return 1;
            }
            left -= (long long)n;
        }
        close(fd);
    }
    return 0;
}

struct DropLine {
    std::map<std::string, double> v;
};

// A missing file gives no lines, which main then counts as a failed run.
std::vector<DropLine> ReadDropLines(const QString& path) {
    std::vector<DropLine> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // Skips the driver's "insert" trace lines and the empty piece after the final newline.
        if (!line.startsWith("drop ")) continue;
        DropLine d;
        for (const QByteArray& field : line.split(' ')) {
            // "ms=12.5" is stored as 12.5 under "ms"; the word "drop" and the drop number have no
            // '=' and are passed over.
            const int eq = field.indexOf('=');
            if (eq > 0) d.v[field.left(eq).toStdString()] = field.mid(eq + 1).toDouble();
        }
        out.push_back(d);
    }
    return out;
}

int Usage() {
    std::fprintf(stderr, "usage: dropbench DIR [--runs N] [--drops K] [--pindlow PATH] [--driver PATH]\n"
                         "       dropbench make DIR COUNT SIZE\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "make") == 0) return Make(argv[2], argv[3], argv[4]);
    if (argc < 2) return Usage();
    std::string dir = argv[1];
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    int runs = 5, drops = 1;
    std::string pindlow = DROPBENCH_PINDLOW, driver = DROPBENCH_DRIVER;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        // Each option takes a value, so a last word with nothing after it is a usage error.
        if (i + 1 >= argc) return Usage();
        if (a == "--runs") runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--drops") drops = std::max(1, std::atoi(argv[++i]));
        else if (a == "--pindlow") pindlow = argv[++i];
        else if (a == "--driver") driver = argv[++i];
        else return Usage();
    }
    const Folder folder = List(dir);
    if (folder.files.empty()) {
        std::fprintf(stderr, "dropbench: no files in %s\n", dir.c_str());
        return 1;
    }
    const std::size_t files = folder.files.size();
    // hardware_concurrency may return 0 when the count is unknown, and perCore divides by
    // multiples of this value.
    const int cores = std::max(1, int(std::thread::hardware_concurrency()));

    // Holds the throwaway home and the driver's output file, and is deleted when main returns, so
    // it must outlive the runs.
    QTemporaryDir scratch;
    if (!scratch.isValid()) return 1;
    const std::string root = scratch.path().toStdString();
    for (const char* sub : {"/home", "/config", "/runtime"}) mkdir((root + sub).c_str(), 0700);
    const QString outPath = scratch.filePath(QStringLiteral("drops.txt"));
    std::string preload = driver;
    // Run drops the inherited LD_PRELOAD in favour of this one, so earlier preloads have to be
    // carried over by hand, after the driver.
    if (const char* old = std::getenv("LD_PRELOAD"); old && *old) preload += std::string(":") + old;
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::vector<std::string> env{
        "LD_PRELOAD=" + preload,
        "DROPBENCH_DIR=" + dir,
        "DROPBENCH_DROPS=" + std::to_string(drops),
        "DROPBENCH_OUT=" + outPath.toStdString(),
        std::string("QT_QPA_PLATFORM=") + (platform && *platform ? platform : "offscreen"),
        "HOME=" + root + "/home",
        "XDG_CONFIG_HOME=" + root + "/config",
        "XDG_RUNTIME_DIR=" + root + "/runtime",
    };

    struct Peer {
        std::string name, command;
        std::vector<double> ms;
        // Counts the warm-up round too; a single failure makes the peer print "fail" instead of a
        // median.
        int failures = 0;
    };
    const std::string p = std::to_string(cores);
    // Files per md5sum, rounded up, to get about "per" processes: 1000 files over 32 processes
    // give (1000 + 31) / 32 = 32.
    auto perCore = [&](std::size_t per) { return std::to_string(std::max<std::size_t>(1, (files + per - 1) / per)); };
    std::vector<Peer> peers;
    // The empty string stands for xargs's own batching. It must stay first, because the first
    // summary ratio uses peers.front().
    std::vector<std::string> batches{std::string()};
    // One md5sum per file costs a process start each: pointless (and seconds) for
    // thousands of small files.
    if (files <= 64 * std::size_t(cores)) batches.push_back("1");
    // Small folders can make these sizes equal: 8 files on 8 cores give "1" both times, already in
    // the list, so no command is timed twice.
    for (const std::string& n : {perCore(4 * std::size_t(cores)), perCore(std::size_t(cores))})
        if (std::find(batches.begin(), batches.end(), n) == batches.end()) batches.push_back(n);
    for (const std::string& n : batches) {
        const std::string opt = n.empty() ? "" : " -n " + n;
        peers.push_back({"find | xargs -0 -P" + p + opt + " md5sum",
                         "find " + ShellQuote(dir) + " -type f -print0 | xargs -0 -P " + p + opt + " md5sum >/dev/null",
                         {}, 0});
    }

    WarmUp(folder);
    std::vector<std::vector<DropLine>> ours; // per run, one line per drop
    int ourFailures = 0;
    const std::string loadBefore = LoadAverage();
    // Round -1 is the warm-up: everything runs and failures count, but no times are kept.
    for (int r = -1; r < runs; ++r) {
        // The driver opens this file for appending, so lines left from the previous round would
        // spoil the count of drops.
        QFile::remove(outPath);
        // Not quiet, so the window's error output still reaches the terminal.
        const int rc = Run({pindlow}, env, false);
        std::vector<DropLine> lines = ReadDropLines(outPath);
        if (rc != 0 || int(lines.size()) != drops) {
            std::fprintf(stderr, "dropbench: pindlow run failed (exit %d, %zu of %d drops reported)\n", rc,
                         lines.size(), drops);
            ++ourFailures;
        } else if (r >= 0) {
            ours.push_back(std::move(lines));
        }
        for (Peer& peer : peers) {
            const auto t0 = Clock::now();
            const int prc = Run({"sh", "-c", peer.command});
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            if (prc != 0) ++peer.failures;
            else if (r >= 0) peer.ms.push_back(ms);
        }
    }

    std::printf("dropbench: %zu files, %.1f MiB, %d cores; %d runs after a warm-up round, interleaved; "
                "load average %s before, %s after\n",
                files, folder.bytes / 1048576.0, cores, runs, loadBefore.c_str(), LoadAverage().c_str());
    int status = ourFailures ? 1 : 0;
    double ourMedian = -1;
    for (int k = 0; k < drops; ++k) {
        std::vector<double> ms, handler, cpu, notices, insertions;
        bool complete = true;
        // Only runs with exactly "drops" lines were stored, so index k is in range. The at() calls
        // throw on a missing key, so these names must match the driver's output format.
        for (const auto& run : ours) {
            const auto& v = run[std::size_t(k)].v;
            ms.push_back(v.at("ms"));
            handler.push_back(v.at("handler_ms"));
            cpu.push_back(v.at("gui_cpu_ms"));
            notices.push_back(v.at("notices"));
            insertions.push_back(v.at("insertions"));
            const double blocks = v.at("blocks");
            // One line per file in the brief form, three in the full one.
            complete &= blocks == double(files) || blocks == 3.0 * double(files);
        }
        if (!complete) {
            std::fprintf(stderr, "dropbench: a drop ended with blocks missing from the box\n");
            status = 1;
        }
        const double m = Median(ms);
        // The peer ratios use only the first drop, the one made in a fresh window.
        if (k == 0) ourMedian = m;
        if (ours.empty()) {
            std::printf("%-40s      fail\n", "pindlow drop");
            break;
        }
        const std::string what = k == 0 ? "pindlow drop, fresh window" : "pindlow drop " + std::to_string(k + 1) + ", same window";
        std::printf("%-40s %9.1f ms  (drop handler %.1f ms; GUI thread CPU %.1f ms, %.0f queued calls, "
                    "%.0f insertions)\n",
                    what.c_str(), m, Median(handler), Median(cpu), Median(notices), Median(insertions));
    }
    const Peer* best = nullptr;
    for (const Peer& peer : peers) {
        const double m = Median(peer.ms);
        // Median gives -1 when no timed run succeeded, so this also keeps such a peer from
        // becoming the best one or a divisor.
        if (peer.failures || m <= 0) {
            std::printf("%-40s      fail\n", peer.name.c_str());
            status = 1;
            continue;
        }
        if (ourMedian > 0) std::printf("%-40s %9.1f ms  pindlow/this %.2f\n", peer.name.c_str(), m, ourMedian / m);
        else std::printf("%-40s %9.1f ms\n", peer.name.c_str(), m);
        if (!best || m < Median(best->ms)) best = &peer;
    }
    // Below 1 means pindlow was faster: 120 ms against 150 ms prints 0.80.
    if (ourMedian > 0 && !peers.front().failures)
        std::printf("ratio pindlow / %s = %.2f\n", peers.front().name.c_str(), ourMedian / Median(peers.front().ms));
    if (ourMedian > 0 && best)
        std::printf("ratio pindlow / best xargs form (%s) = %.2f\n", best->name.c_str(), ourMedian / Median(best->ms));
    return status;
}
