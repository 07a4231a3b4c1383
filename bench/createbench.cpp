// SPDX-License-Identifier: GPL-3.0-or-later
// createbench: pindlow /CREATE of a tree, from the start of the program to the summary
// line, against find | xargs -P md5sum > LIST on the same tree in the same run.
//   createbench DIR [--runs N] [--algorithm ALG] [--no-window] [--no-headless]
//                   [--pindlow PATH] [--driver PATH]
//   createbench make DIR COUNT SIZE [--per-folder K]
//                                  COUNT files of SIZE bytes (K, M, G suffixes) of
//                                  pseudo-random content, K to a sub-folder (default
//                                  1000; 0: all in DIR)
// Three sides, each started afresh per run and timed from its spawn: the real pindlow
// with libcreatedriver.so preloaded (createdriver.cpp: the moment the busy caption goes,
// which is when the summary is in the box), under QT_QPA_PLATFORM=offscreen unless the
// environment names a platform, with a throwaway home; the same request without a
// window (createbench's own child: the request queue with every block built as the
// window gets it, then dropped), which is the list's own cost; and
// sh -c 'find DIR -type f -print0 | xargs -0 -P<cores> md5sum > LIST' (sha256sum, ...
// for --algorithm). One untimed warm-up round, then the runs interleaved; medians, and
// each side's peak resident size. The list pindlow wrote is checked for one line per
// file after every run and removed, so no run lists the one before.
#include "bench_support.h"
#include "batch_queue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#ifndef CREATEBENCH_PINDLOW
#define CREATEBENCH_PINDLOW "pindlow"
#endif
#ifndef CREATEBENCH_DRIVER
#define CREATEBENCH_DRIVER "libcreatedriver.so"
#endif

namespace {

using namespace bench;

long long MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// Spawns argv with stdin and stdout on /dev/null (stderr too when quiet), extra
// environment entries in front; the exit status, -1 when it could not start or was
// killed, and the child's peak resident size in KiB.
struct Ran {
    int status = -1;
    long rssKiB = -1;
};
Ran Run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}, bool quiet = true) {
    Ran ran;
    const pid_t pid = bench::SpawnQuiet(argv, env, quiet);
    if (pid < 0) return ran;
    int status = 0;
    rusage ru{};
    while (wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {
    }
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ran.rssKiB = ru.ru_maxrss;
    return ran;
}

struct Tree {
    long long files = 0;
    double bytes = 0;
};
Tree g_tree;
std::vector<char> g_buffer;

Tree Scan(const std::string& dir, bool warm) {
    g_tree = {};
    g_buffer.assign(1 << 20, 0);
    static bool s_warm;
    s_warm = warm;
    ::nftw(dir.c_str(),
           [](const char* path, const struct stat* st, int type, struct FTW*) {
               if (type != FTW_F || !S_ISREG(st->st_mode)) return 0;
               ++g_tree.files;
               g_tree.bytes += double(st->st_size);
               if (!s_warm) return 0;
               const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
               if (fd < 0) return 0;
               while (::read(fd, g_buffer.data(), g_buffer.size()) > 0) {
               }
               ::close(fd);
               return 0;
           },
           64, FTW_PHYS);
    return g_tree;
}

int Make(int argc, char** argv) {
    if (argc < 5) return 2;
    const std::string dir = argv[2];
    const long long count = ParseSize(argv[3]), size = ParseSize(argv[4]);
    long long perFolder = 1000;
    if (argc == 7 && std::strcmp(argv[5], "--per-folder") == 0) perFolder = std::atoll(argv[6]);
    else if (argc != 5) return 2;
    if (count <= 0 || size < 0 || perFolder < 0) {
        std::fprintf(stderr, "createbench: bad COUNT, SIZE or --per-folder\n");
        return 2;
    }
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        std::perror(dir.c_str());
        return 1;
    }
    std::mt19937_64 rng(20261231);
    std::vector<std::uint64_t> block(std::size_t(std::min<long long>(size, 1 << 20) + 7) / 8);
    const int width = int(std::to_string(count - 1).size());
    std::string folder = dir;
    for (long long i = 0; i < count; ++i) {
        if (perFolder > 0 && i % perFolder == 0) {
            char sub[64];
            std::snprintf(sub, sizeof sub, "/d%0*lld", width, i / perFolder);
            folder = dir + sub;
            if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
                std::perror(folder.c_str());
                return 1;
            }
        }
        char name[64];
        std::snprintf(name, sizeof name, "/f%0*lld.bin", width, i);
        const std::string path = folder + name;
        if (!bench::WriteRandomFile(path, size, rng, block)) return 1;
    }
    return 0;
}

// One run without a window, in a process of its own so that its peak size is its own:
// prints "end_ns=T" once the summary line is out.
int Headless(int argc, char** argv) {
    if (argc != 5) return 2;
    QCoreApplication app(argc, argv);
    const QByteArray dir = argv[2];
    const QByteArray out = argv[4];
    std::optional<Algorithm> algorithm;
    for (const AlgorithmRow& row : AlgorithmTable())
        if (qstricmp(row.name, argv[3]) == 0) algorithm = row.algorithm;
    if (!algorithm) return 2;
    BatchQueue queue;
    qint64 bytes = 0;
    bool ok = false;
    QObject::connect(&queue, &BatchQueue::blocksReady, &queue, [&](const QString& blocks) {
        bytes += blocks.size();
        if (blocks.contains(QStringLiteral("已生成校验列表: "))) ok = true;
    });
    QObject::connect(&queue, &BatchQueue::busyChanged, &queue, [&](bool busy) {
        if (busy) return;
        const long long ns = MonotonicNs();
        if (std::FILE* f = std::fopen(out.constData(), "a")) {
            std::fprintf(f, "end_ns=%lld chars=%lld\n", ns, (long long)bytes);
            std::fclose(f);
        }
        QCoreApplication::exit(ok ? 0 : 1);
    });
    queue.addCreate({dir}, *algorithm, {true, false});
    return app.exec();
}

long long ReadEnd(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray line = f.readAll();
    const qsizetype at = line.indexOf("end_ns=");
    return at < 0 ? -1 : line.mid(at + 7).split(' ').first().trimmed().toLongLong();
}

qsizetype Lines(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    qsizetype n = 0;
    while (!f.atEnd()) {
        const QByteArray chunk = f.read(1 << 20);
        n += chunk.count('\n');
    }
    return n;
}

int Usage() {
    std::fprintf(stderr, "usage: createbench DIR [--runs N] [--algorithm ALG] [--no-window] [--no-headless]\n"
                         "                       [--pindlow PATH] [--driver PATH]\n"
                         "       createbench make DIR COUNT SIZE [--per-folder K]\n");
    return 2;
}

struct Side {
    std::string name;
    std::vector<double> ms;
    std::vector<double> rssMiB;
    int failures = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "make") == 0) {
        const int rc = Make(argc, argv);
        if (rc == 2) Usage();
        return rc;
    }
    if (argc >= 2 && std::strcmp(argv[1], "headless") == 0) return Headless(argc, argv);
    if (argc < 2) return Usage();
    char* real = ::realpath(argv[1], nullptr);
    if (!real) {
        std::perror(argv[1]);
        return 1;
    }
    const std::string dir = real;
    std::free(real);
    int runs = 5;
    bool window = true, headless = true;
    std::string algorithm = "MD5", pindlow = CREATEBENCH_PINDLOW, driver = CREATEBENCH_DRIVER;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--no-window") window = false;
        else if (a == "--no-headless") headless = false;
        else if (i + 1 >= argc) return Usage();
        else if (a == "--runs") runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--algorithm") algorithm = argv[++i];
        else if (a == "--pindlow") pindlow = argv[++i];
        else if (a == "--driver") driver = argv[++i];
        else return Usage();
    }
    std::string tool, listName;
    for (const AlgorithmRow& row : AlgorithmTable()) {
        if (qstricmp(row.name, algorithm.c_str()) != 0) continue;
        algorithm = row.name;
        listName = std::string(row.name) + "SUMS";
        tool = row.algorithm == Algorithm::MD5      ? "md5sum"
               : row.algorithm == Algorithm::SHA1   ? "sha1sum"
               : row.algorithm == Algorithm::SHA256 ? "sha256sum"
               : row.algorithm == Algorithm::SHA384 ? "sha384sum"
               : row.algorithm == Algorithm::SHA512 ? "sha512sum"
                                                    : "";
    }
    if (tool.empty()) {
        std::fprintf(stderr, "createbench: --algorithm is one of MD5 SHA1 SHA256 SHA384 SHA512\n");
        return 2;
    }
    // A list left by an earlier run is not one of the files.
    ::unlink((dir + "/" + listName).c_str());
    const Tree tree = Scan(dir, true);
    if (tree.files == 0) {
        std::fprintf(stderr, "createbench: no files in %s\n", dir.c_str());
        return 1;
    }
    const int cores = std::max(1, int(std::thread::hardware_concurrency()));
    QTemporaryDir scratch;
    if (!scratch.isValid()) return 1;
    const std::string root = scratch.path().toStdString();
    for (const char* sub : {"/home", "/config", "/runtime"}) ::mkdir((root + sub).c_str(), 0700);
    const QString outPath = scratch.filePath(QStringLiteral("end.txt"));
    std::string preload = driver;
    if (const char* old = std::getenv("LD_PRELOAD"); old && *old) preload += std::string(":") + old;
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::vector<std::string> env{
        "LD_PRELOAD=" + preload,
        "CREATEBENCH_OUT=" + outPath.toStdString(),
        std::string("QT_QPA_PLATFORM=") + (platform && *platform ? platform : "offscreen"),
        "HOME=" + root + "/home",
        "XDG_CONFIG_HOME=" + root + "/config",
        "XDG_RUNTIME_DIR=" + root + "/runtime",
    };
    char exe[4096] = {};
    const ssize_t exeLen = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    const std::string me = exeLen > 0 ? std::string(exe, std::size_t(exeLen)) : std::string(argv[0]);
    const std::string listPath = dir + "/" + listName;
    const std::string peerList = root + "/peer-list";
    const std::string peerCommand = "find " + ShellQuote(dir) + " -type f -print0 | xargs -0 -P " + std::to_string(cores) +
                                    " " + tool + " > " + ShellQuote(peerList);
    const std::string sw = algorithm == "MD5" ? "/CREATE" : "/CREATE:" + algorithm;

    Side ours{"pindlow " + sw + ", window", {}, {}, 0};
    Side quiet{"pindlow " + sw + ", no window", {}, {}, 0};
    Side peer{"find | xargs -0 -P" + std::to_string(cores) + " " + tool + " > LIST", {}, {}, 0};
    int status = 0;
    const std::string loadBefore = LoadAverage();
    const auto timed = [&](Side& side, bool keep, const std::vector<std::string>& command, const std::vector<std::string>& envs,
                           bool checkList) {
        QFile::remove(outPath);
        ::unlink(listPath.c_str());
        const long long t0 = MonotonicNs();
        const Ran ran = Run(command, envs, false);
        const long long end = checkList ? ReadEnd(outPath) : MonotonicNs();
        bool ok = ran.status == 0 && end > t0;
        if (ok && checkList && Lines(listPath) != qsizetype(tree.files)) {
            std::fprintf(stderr, "createbench: %s wrote %lld lines, not %lld\n", side.name.c_str(),
                         (long long)Lines(listPath), tree.files);
            ok = false;
        }
        ::unlink(listPath.c_str());
        if (!ok) {
            std::fprintf(stderr, "createbench: %s failed (exit %d)\n", side.name.c_str(), ran.status);
            ++side.failures;
            status = 1;
            return;
        }
        if (!keep) return;
        side.ms.push_back(double(end - t0) / 1e6);
        side.rssMiB.push_back(double(ran.rssKiB) / 1024.0);
    };
    for (int r = -1; r < runs; ++r) {
        if (window) timed(ours, r >= 0, {pindlow, sw, dir}, env, true);
        if (headless) timed(quiet, r >= 0, {me, "headless", dir, algorithm, outPath.toStdString()}, {}, true);
        timed(peer, r >= 0, {"sh", "-c", peerCommand}, {}, false);
    }
    ::unlink(peerList.c_str());

    std::printf("createbench: %lld files, %.1f MiB, %d cores; %d runs after a warm-up round, interleaved; "
                "load average %s before, %s after\n",
                tree.files, tree.bytes / 1048576.0, cores, runs, loadBefore.c_str(), LoadAverage().c_str());
    const double peerMs = Median(peer.ms);
    for (const Side* side : {&ours, &quiet, &peer}) {
        if ((side == &ours && !window) || (side == &quiet && !headless)) continue;
        const double m = Median(side->ms);
        if (side->failures || m <= 0) {
            std::printf("%-40s      fail\n", side->name.c_str());
            continue;
        }
        std::printf("%-40s %9.1f ms  (peak RSS %.0f MiB)\n", side->name.c_str(), m, Median(side->rssMiB));
    }
    for (const Side* side : {&ours, &quiet}) {
        const double m = Median(side->ms);
        if (m > 0 && peerMs > 0) std::printf("ratio %s / %s = %.2f\n", side->name.c_str(), peer.name.c_str(), m / peerMs);
    }
    return status;
}
