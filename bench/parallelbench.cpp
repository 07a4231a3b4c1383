// SPDX-License-Identifier: GPL-3.0-or-later
// parallelbench: times the window code paths that use every core, against the usual
// command-line tools on the same files in the same run.
//   parallelbench onepass FILE [--runs N]   Kestrune's one read for MD, SHA and CRC-32
//   parallelbench batch DIR [--runs N]      Pindlow's ordered MD5 pool over DIR's files
// Medians of N runs (default 3) after one warm-up read; peers get their paths as argv.
// onepass interleaves the runs (every side once per round).
#include "batchmd5.h"
#include "file_reader.h"
#include "filesys.h"
#include "hex.h"
#include "onepass.h"

#include <QByteArray>
#include <QDir>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Measures hashing throughput in this process and sets it beside external tools run on the same
// files. The command line picks one of two modes, and each reads its files once beforehand so that
// the timed runs find them in the page cache. The single-file mode keeps a list of contenders and
// times one of each per round; the directory mode finishes all runs of one contender before the
// next. Both reduce wall times to medians, with -1 standing for a contender that failed, and print
// throughput and time ratios from them.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// One failed run discards the whole measurement and gives -1. The index below needs runs to be at
// least 1, which main ensures; an even count takes the upper middle, so 4 runs give the third
// fastest.
double Seconds(const std::function<bool()>& run, int runs) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        if (!run()) return -1;
        times.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Runs argv with stdout discarded and stdin fed from `input`; true on exit status 0.
bool Spawn(const std::vector<std::string>& argv, const std::string& input = {}) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int in[2];
    if (pipe(in) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    // The child must not keep the write end, or its own copy would hold the pipe open and it would
    // never see the end of its input.
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    if (rc != 0) {
        close(in[1]);
        return false;
    }
    // A write may take only part of the data, and a long list exceeds what a pipe holds, so this
    // advances as the child reads.
    for (std::size_t done = 0; done < input.size();) {
        const ssize_t n = write(in[1], input.data() + done, input.size() - done);
        if (n <= 0) break;
        done += std::size_t(n);
    }
    // Closing comes before the wait: a child that reads to the end of its input would otherwise
    // never exit, and waitpid would never return.
    close(in[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// command -v is built into the shell, hence the sh; its exit status tells whether the tool was
// found.
bool Have(const char* tool) { return Spawn({"sh", "-c", std::string("command -v ") + tool}); }

long PeakRssMiB() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    // Linux reports ru_maxrss in KiB. It is the peak over the life of this process, warm-up
    // included, and leaves out the spawned tools.
    return ru.ru_maxrss / 1024;
}

void WarmUp(const std::vector<QByteArray>& files) {
    std::vector<char> buf(1 << 20);
    for (const auto& f : files) {
        InputFile file;
        if (file.open(f)) ReadInChunks(file, [](const char*, std::size_t, qint64) { return true; });
    }
}

bool OnePass(const QByteArray& path, Algorithm md, Algorithm sha) {
    onepass::Request r;
    r.md = md;
    r.sha = sha;
    onepass::Source source(path); // opened here, as Kestrune's file job does
    onepass::Hasher h(r, source);
    h.start();
    h.wait();
    // Success is judged by the MD result alone.
    return h.outcome(onepass::MD).text != kNoneMarker;
}

// Times are in seconds and MB is 10^6 bytes. With 1e9 bytes, 0.5 s for ours and 1 s for a peer, it
// prints 2000 and 1000 MB/s and a ratio of 0.50; below 1 means ours was faster. Peers without a
// positive time are left out.
void Row(const char* what, double bytes, double ours, const std::vector<std::pair<std::string, double>>& peers) {
    std::printf("%-22s %9.0f MB/s", what, bytes / ours / 1e6);
    for (const auto& [name, t] : peers) {
        if (t <= 0) continue;
        std::printf("  | %s %7.0f MB/s, ours/peer time %.2f", name.c_str(), bytes / t / 1e6, ours / t);
    }
    std::printf("\n");
}

// Takes a copy, so sorting leaves the caller's order alone; no times at all gives -1, which Row
// skips for a peer.
double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int CmdOnePass(const char* file, int runs) {
    const QByteArray path(file);
    const qint64 size = SafeFileLength(path);
    if (size <= 0) {
        std::fprintf(stderr, "parallelbench: %s is not a non-empty regular file\n", file);
        return 1;
    }
    WarmUp({path});
    const double bytes = double(size);
    const bool rhash = Have("rhash");
    // Interleaved: every side once per round, so a busy moment of the machine hits all alike.
    struct Side {
        std::function<bool()> run;
        std::vector<double> times;
        bool failed = false;
    };
    // The inner lambda copies algo and file, because it is called long after the outer one has
    // returned.
    auto ssl = [file](const char* algo) { return [file, algo] { return Spawn({"openssl", "dgst", algo, file}); }; };
    // The order matters: t(0) to t(5) below pick results by position, and rhash must stay last for
    // sides.back().
    std::vector<Side> sides{
        {[&] { return OnePass(path, Algorithm::MD5, Algorithm::SHA1); }, {}},
        {[&] { return OnePass(path, Algorithm::MD5, Algorithm::SHA512); }, {}},
        {ssl("-md5"), {}},
        {ssl("-sha1"), {}},
        {ssl("-sha512"), {}},
        {[file] { return Spawn({"rhash", "--md5", "--sha1", "--crc32", file}); }, {}},
    };
    if (!rhash) sides.back().failed = true;
    for (int r = 0; r < runs; ++r)
        for (Side& side : sides) {
            if (side.failed) continue;
            const auto t0 = Clock::now();
            if (!side.run()) side.failed = true;
            // A failed run's time is stored too, but t() gives -1 for that side whatever it holds.
            side.times.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        }
    auto t = [&](std::size_t i) { return sides[i].failed ? -1.0 : Median(sides[i].times); };
    // Only our own two sides are required; a failing peer just drops out of the output.
    if (t(0) <= 0 || t(1) <= 0) {
        std::fprintf(stderr, "parallelbench: onepass::Hasher failed on %s\n", file);
        return 1;
    }
    const double ours1 = t(0), ours2 = t(1), md5 = t(2), sha1 = t(3), sha512 = t(4), rh = t(5);
    Row("MD5+SHA1+CRC32", bytes, ours1, {{"openssl -md5 alone", md5}, {"openssl -sha1 alone", sha1},
                                         {"rhash --md5 --sha1 --crc32", rh}});
    Row("MD5+SHA512+CRC32", bytes, ours2, {{"openssl -md5 alone", md5}, {"openssl -sha512 alone", sha512}});
    if (md5 > 0) {
        std::printf("ratio MD5+SHA1+CRC32 / openssl -md5 alone = %.2f\n", ours1 / md5);
        std::printf("ratio MD5+SHA512+CRC32 / openssl -md5 alone = %.2f\n", ours2 / md5);
    }
    std::printf("peak RSS %ld MiB\n", PeakRssMiB());
    return 0;
}

// Polls until as many results as files have come back. Their content is not looked at, and the 200
// microsecond sleep, skipped once all are in, bounds how finely the end is noticed.
bool Pool(const std::vector<QByteArray>& files, int workers) {
    batchmd5::Pool pool(workers);
    for (const auto& f : files) pool.enqueue(f);
    std::size_t got = 0;
    while (got < files.size()) {
        got += pool.takeReady().size();
        if (got < files.size()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Read every file with as many threads as cores and no hashing: the page-cache limit.
bool ReadAll(const std::vector<QByteArray>& files, int threads) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            // The atomic increment hands each index to exactly one thread. Every thread overshoots
            // once before it stops: 10 files and 4 threads leave next at 14.
            for (std::size_t i; (i = next++) < files.size();) {
                InputFile f;
                if (f.open(files[i])) ReadInChunks(f, [](const char*, std::size_t, qint64) { return true; });
            }
        });
    for (auto& t : pool) t.join();
    return true;
}

int CmdBatch(const char* dir, int runs) {
    QDir d(QString::fromLocal8Bit(dir));
    std::vector<QByteArray> files;
    std::vector<std::string> md5sumArgs{"md5sum"};
    std::string list;
    double bytes = 0;
    // Takes only files directly in the directory, hidden ones included, without descending.
    for (const QString& name : d.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        const QByteArray p = NativePath(d.filePath(name));
        files.push_back(p);
        md5sumArgs.push_back(p.toStdString());
        list += p.toStdString();
        // NUL ends each path, as xargs -0 expects, so blanks and newlines in names survive.
        list.push_back('\0');
        bytes += double(SafeFileLength(p));
    }
    if (files.empty()) {
        std::fprintf(stderr, "parallelbench: no files in %s\n", dir);
        return 1;
    }
    const int cores = int(std::thread::hardware_concurrency());
    WarmUp(files);
    const double single = Seconds([&] { return Pool(files, 1); }, runs);
    const double ours = Seconds([&] { return Pool(files, 0); }, runs);
    const double cache = Seconds([&] { return ReadAll(files, cores); }, runs);
    const double md5sum = Seconds([&] { return Spawn(md5sumArgs); }, runs);
    const std::string p = std::to_string(cores);
    // Enough md5sum processes that every core gets several, few enough to keep start-up small.
    const std::string n = std::to_string(std::max<std::size_t>(1, (files.size() + 4 * cores - 1) / (4 * cores)));
    // n is the file count divided by four times the cores, rounded up: 1000 files on 8 cores give
    // 1031 / 32 = 32 files per md5sum, so 32 processes, about four per core.
    const double xargs = Seconds([&] { return Spawn({"xargs", "-0", "-P", p, "-n", n, "md5sum"}, list); }, runs);
    std::printf("%zu files, %.0f MiB, %d cores\n", files.size(), bytes / 1048576.0, cores);
    Row("pool, one worker", bytes, single, {});
    Row("pool, one per core", bytes, ours, {{"md5sum", md5sum}, {"xargs -P md5sum", xargs}});
    // One file is one worker's job (MD5 cannot be split), so fewer files than cores use
    // only that many cores.
    const int usable = std::min<int>(cores, int(files.size()));
    // The ceiling is the lower of scaled hashing and plain reading. With 3 files on 8 cores, one
    // worker at 700 MB/s and reads at 10000 MB/s, it is 3 x 700 = 2100 MB/s; the target is then
    // 1680, and a measured 1500 prints as 0.89.
    const double ideal = std::min(bytes / single * usable, bytes / cache);
    std::printf("target 0.8 x min(%d usable cores x one worker, page-cache read %.0f MB/s) = %.0f MB/s; "
                "reached %.2f of it\n",
                usable, bytes / cache / 1e6, 0.8 * ideal / 1e6, (bytes / ours) / (0.8 * ideal));
    std::printf("peak RSS %ld MiB\n", PeakRssMiB());
    return 0;
}

int Usage() {
    std::fprintf(stderr, "usage: parallelbench onepass FILE [--runs N] | parallelbench batch DIR [--runs N]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    int runs = 3;
    // The option is accepted only after the path. atoi gives 0 for text that is no number, which
    // max raises to 1, so the medians always have a run to pick.
    if (argc == 5 && std::strcmp(argv[3], "--runs") == 0) runs = std::max(1, std::atoi(argv[4]));
    else if (argc != 3) return Usage();
    if (std::strcmp(argv[1], "onepass") == 0) return CmdOnePass(argv[2], runs);
    if (std::strcmp(argv[1], "batch") == 0) return CmdBatch(argv[2], runs);
    return Usage();
}
