// SPDX-License-Identifier: GPL-3.0-or-later
// listbench: times Pindlow's verification of an MD5 list (BatchQueue::addCheckList: the
// list read in pieces as it is verified on every core, the blocks built in list order on
// the queue's thread, the summary line) against `md5sum -c` of the same list, in the same
// run, page cache warm.
//   listbench [--entries N,N,...] [--files K] [--large N] [--runs N] [--dir DIR]
// For each N (default 10000,100000) a list of N entries over small (4 KiB) files, at most
// K of them (default: one per entry; entries past K list the same files again); with
// --large N (default 16, 0: none) a list of N 64 MiB files. Every file is read once by
// each side before anything is timed; then the median of --runs runs (default 3) of each
// side, interleaved, their ratio, and the peak RSS of our runs. The blocks are
// counted, not kept: "box" is what their text takes as a QString, the cost of showing
// them, which is the results box's and not the verification's.
#include "batch_queue.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Runs argv in dir, output to /dev/null; true on exit status 0.
bool Spawn(const std::vector<std::string>& argv, const std::string& dir) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    pid_t pid;
    const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool WriteAll(int fd, const void* data, std::size_t len) {
    const char* p = static_cast<const char*>(data);
    while (len > 0) {
        const ssize_t n = ::write(fd, p, len);
        if (n <= 0) return false;
        p += n;
        len -= std::size_t(n);
    }
    return true;
}

// files files of size bytes, a thousand to a folder, and the list of entries over them
// (written here as md5sum writes it: a million names do not fit one command line).
std::string NameOf(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "d%03d/f%07d.bin", i / 1000, i);
    return name;
}

bool MakeSet(const std::string& dir, int entries, int files, std::size_t size) {
    if (::mkdir(dir.c_str(), 0755) != 0) return false;
    std::vector<std::uint64_t> words((size + 7) / 8);
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    // One block, given back whole when freed: the timed runs' peak is theirs alone.
    std::vector<char> digests(std::size_t(files) * 32);
    for (int i = 0; i < files; ++i) {
        for (auto& w : words) { // xorshift64: content that no file shares
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            w = x;
        }
        if (i % 1000 == 0 && ::mkdir((dir + "/" + NameOf(i).substr(0, 4)).c_str(), 0755) != 0) return false;
        const int fd = ::open((dir + "/" + NameOf(i)).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        const bool written = WriteAll(fd, words.data(), size);
        if (::close(fd) != 0 || !written) return false;
        const QByteArray md5 = QCryptographicHash::hash(
            QByteArrayView(reinterpret_cast<const char*>(words.data()), qsizetype(size)), QCryptographicHash::Md5);
        std::memcpy(digests.data() + std::size_t(i) * 32, md5.toHex().constData(), 32);
    }
    const int list = ::open((dir + "/MD5SUMS").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (list < 0) return false;
    std::string out;
    bool ok = true;
    for (int i = 0; i < entries && ok; ++i) {
        const int f = i % files;
        out.append(digests.data() + std::size_t(f) * 32, 32);
        out += "  " + NameOf(f) + "\n";
        if (out.size() >= (1u << 20)) {
            ok = WriteAll(list, out.data(), out.size());
            out.clear();
        }
    }
    ok = ok && WriteAll(list, out.data(), out.size());
    return ::close(list) == 0 && ok;
}

// The peak resident size since the last reset, in KiB; the reset is Linux's clear_refs 5.
long PeakRssKiB() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    std::fclose(f);
    return kib;
}
void ResetPeakRss() {
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    (void)!::write(fd, "5", 1);
    ::close(fd);
}

struct Run {
    double seconds = 0;
    long peakKiB = 0;
    double boxMiB = 0;
};

// Pindlow's side: the queue verifies the list; the blocks are checked for count and the
// summary, then dropped.
bool Verify(const std::string& listPath, int expected, Run& run) {
    ResetPeakRss();
    const auto t0 = Clock::now();
    BatchQueue queue;
    qint64 chars = 0, lines = 0;
    QString last;
    QEventLoop loop;
    QObject::connect(&queue, &BatchQueue::blocksReady, &queue, [&](const QString& blocks) {
        chars += blocks.size();
        lines += blocks.count(QLatin1Char('\n'));
        last = blocks.right(200);
    });
    QObject::connect(&queue, &BatchQueue::busyChanged, &loop, [&](bool busy) {
        if (!busy) loop.quit();
    });
    queue.addCheckList(QByteArray::fromStdString(listPath), blocktext::Form{});
    loop.exec();
    run.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    run.peakKiB = PeakRssKiB();
    run.boxMiB = double(chars) * 2 / (1 << 20);
    const QString summary = QStringLiteral("校验完成: 正确 %1 个, 错误 0 个, 无法读取 0 个\r\n").arg(expected);
    // Long form: three lines an entry, then the summary.
    return last.endsWith(summary) && lines == qint64(expected) * 3 + 1;
}

double MedianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

bool RunSet(const std::string& label, const std::string& dir, int entries, int files, std::size_t size, int runs) {
    if (!MakeSet(dir, entries, files, size)) {
        std::fprintf(stderr, "listbench: cannot make the files in %s\n", dir.c_str());
        return false;
    }
    const std::string listPath = dir + "/MD5SUMS";
    const std::vector<std::string> check{"md5sum", "-c", "MD5SUMS"};
    Run warm;
    if (!Spawn(check, dir) || !Verify(listPath, entries, warm)) {
        std::fprintf(stderr, "listbench: the warm-up check of %s failed\n", dir.c_str());
        return false;
    }
    std::vector<double> ours, theirs, oursPeak;
    double box = 0;
    for (int i = 0; i < runs; ++i) { // interleaved, so that both see the same machine
        Run run;
        if (!Verify(listPath, entries, run)) return false;
        ours.push_back(run.seconds);
        oursPeak.push_back(double(run.peakKiB));
        box = run.boxMiB;
        const auto t0 = Clock::now();
        if (!Spawn(check, dir)) return false;
        theirs.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    const double a = MedianOf(ours), b = MedianOf(theirs);
    std::printf("%-26s ours %8.3f s  md5sum -c %8.3f s  ours/md5sum %5.2f  our peak RSS %6.1f MiB  box %7.1f MiB\n",
                label.c_str(), a, b, a / b, MedianOf(oursPeak) / 1024, box);
    std::fflush(stdout);
    return true;
}

std::vector<int> Counts(const char* text) {
    std::vector<int> out;
    for (const char* p = text; *p;) {
        char* end = nullptr;
        const long n = std::strtol(p, &end, 10);
        if (end == p || n <= 0 || n > 100000000) return {};
        out.push_back(int(n));
        p = *end == ',' ? end + 1 : end;
        if (*end && *end != ',') return {};
    }
    return out;
}

double LoadAverage() {
    double load = -1;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = -1;
        std::fclose(f);
    }
    return load;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<int> entries{10000, 100000};
    int files = 0, large = 16, runs = 3;
    const char* base = std::getenv("TMPDIR");
    std::string dirBase = base && *base ? base : "/tmp";
    for (int i = 1; i < argc; i += 2) {
        const std::string opt = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = value != nullptr;
        if (ok && opt == "--entries") ok = !(entries = Counts(value)).empty();
        else if (ok && opt == "--files") files = std::atoi(value);
        else if (ok && opt == "--large") large = std::atoi(value);
        else if (ok && opt == "--runs") runs = std::max(1, std::atoi(value));
        else if (ok && opt == "--dir") dirBase = value;
        else ok = false;
        if (!ok) {
            std::fprintf(stderr, "usage: listbench [--entries N,N,...] [--files K] [--large N] [--runs N]"
                                 " [--dir DIR]\n");
            return 2;
        }
    }
    std::string root = dirBase + "/listbench-XXXXXX";
    if (!::mkdtemp(root.data())) {
        std::perror("listbench: mkdtemp");
        return 1;
    }
    std::printf("%u cores, load %.1f, medians of %d runs\n", std::thread::hardware_concurrency(), LoadAverage(), runs);
    bool ok = true;
    int set = 0;
    for (const int n : entries) {
        const int k = files > 0 ? std::min(files, n) : n;
        char label[64];
        std::snprintf(label, sizeof label, "%d x 4 KiB", n);
        std::string name = label;
        if (k < n) name += " (" + std::to_string(k) + " files)";
        ok = RunSet(name, root + "/set" + std::to_string(set++), n, k, 4096, runs) && ok;
    }
    if (large > 0)
        ok = RunSet(std::to_string(large) + " x 64 MiB", root + "/large", large, large, std::size_t(64) << 20, runs) &&
             ok;
    std::printf("load %.1f\n", LoadAverage());
    ::nftw(root.c_str(), [](const char* p, const struct stat*, int, FTW*) { return ::remove(p), 0; }, 64,
           FTW_DEPTH | FTW_PHYS);
    return ok ? 0 : 1;
}
