// SPDX-License-Identifier: GPL-3.0-or-later
// dropbench: a folder dropped on the real Pindlow window, from the drop until the last
// block is in the results box, against find | xargs -P md5sum on the same folder.
//   dropbench DIR [--runs N] [--drops K] [--long] [--pindlow PATH] [--driver PATH]
//   dropbench scale ROOT [--counts N,N,...] [--size SIZE] [--runs N] [--long] [--pindlow PATH] [--driver PATH]
//                                     the same for a folder of each count (made under
//                                     ROOT as ROOT/nCOUNT when missing), then one table
//   dropbench make DIR COUNT SIZE     COUNT files of SIZE bytes (K, M, G suffixes) of
//                                     pseudo-random content
// Each run starts pindlow afresh with the drop driver preloaded (see dropdriver.cpp),
// under QT_QPA_PLATFORM=offscreen unless the environment names a platform, with a
// throwaway home whose settings ask for the brief one-line blocks (--long: the three-line
// ones); its start-up is not timed, and its peak resident memory is reported. The peers
// are timed from spawn to exit: sh -c 'find DIR -type f -print0 | xargs -0 -P<cores>
// [-n K] md5sum >/dev/null', with xargs's own batching, with one file per md5sum (up to
// 64 files a core), with about four md5sum processes per core and with one per core. Runs
// are interleaved after one untimed warm-up round; medians. With --drops K each window
// takes K drops in a row (the box cleared in between), the later ones reported apart:
// they find the worker pool already running.
#include "bench_support.h"

#include <QByteArray>
#include <QCryptographicHash>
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
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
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

using namespace bench;

using Clock = std::chrono::steady_clock;

// Spawns argv with stdout (and stderr, when quiet) on /dev/null and extra environment
// entries in front; the exit status, or -1 when it could not start or was killed. Its
// peak resident memory goes to *peakMiB when asked for.
int Run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}, bool quiet = true,
        int timeoutSeconds = 600, double* peakMiB = nullptr) {
    const pid_t pid = bench::SpawnQuiet(argv, env, quiet);
    if (pid < 0) return -1;
    const auto until = Clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t got = wait4(pid, &status, WNOHANG, &usage);
        if (got == pid) break;
        if (Clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        usleep(500);
    }
    if (peakMiB) *peakMiB = double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

int Make(const char* dir, const char* countText, const char* sizeText) {
    const long long count = ParseSize(countText), size = ParseSize(sizeText);
    if (count <= 0 || size < 0) {
        std::fprintf(stderr, "dropbench: bad COUNT or SIZE\n");
        return 2;
    }
    if (mkdir(dir, 0755) != 0 && errno != EEXIST) {
        std::perror(dir);
        return 1;
    }
    std::mt19937_64 rng(20261222);
    std::vector<uint64_t> block(std::size_t(std::min<long long>(size, 1 << 20) + 7) / 8);
    const int width = int(std::to_string(count - 1).size());
    for (long long i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/f%0*lld.bin", width, i);
        const std::string path = std::string(dir) + name;
        if (!bench::WriteRandomFile(path, size, rng, block)) return 1;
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
    std::fprintf(stderr, "usage: dropbench DIR [--runs N] [--drops K] [--long] [--pindlow PATH] [--driver PATH]\n"
                         "       dropbench scale ROOT [--counts N,N,...] [--size SIZE] [--runs N] [--long]"
                         " [--pindlow PATH] [--driver PATH]\n"
                         "       dropbench make DIR COUNT SIZE\n"
                         "       dropbench lookup [--counts N,N,...] [--runs N] [--dir DIR] [--kestrune PATH] "
                         "[--driver PATH]\n");
    return 2;
}

struct Options {
    int runs = 5, drops = 1;
    bool longForm = false;
    std::string pindlow = DROPBENCH_PINDLOW, driver = DROPBENCH_DRIVER;
};

// What one folder's measurement comes to, for the scale table.
struct Summary {
    std::size_t files = 0;
    double ours = -1, best = -1, peakMiB = -1, beforeMiB = -1;
    std::string bestForm;
    int status = 1;
};

Summary Measure(const std::string& dir, const Options& o);

// The options from argv[from] on: those of every mode, then whatever more takes (it
// answers whether it knew the key). False for a bad command line.
bool ParseOptions(int argc, char** argv, int from, Options& o,
                  const std::function<bool(const std::string& key, const char* value)>& more) {
    for (int i = from; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--long") {
            o.longForm = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const char* value = argv[++i];
        if (a == "--runs") o.runs = std::max(1, std::atoi(value));
        else if (a == "--pindlow") o.pindlow = value;
        else if (a == "--driver") o.driver = value;
        else if (!more(a, value)) return false;
    }
    return true;
}

// The folder of COUNT files under root, made (of SIZE bytes each) unless it holds them.
bool ScaleFolder(const std::string& path, long long count, const char* size) {
    std::size_t have = 0;
    if (DIR* d = opendir(path.c_str())) {
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++have;
        closedir(d);
        if (have == std::size_t(count)) return true;
        std::fprintf(stderr, "dropbench: %s holds %zu entries, not %lld\n", path.c_str(), have, count);
        return false;
    }
    return Make(path.c_str(), std::to_string(count).c_str(), size) == 0;
}

int Scale(int argc, char** argv) {
    if (argc < 3) return Usage();
    std::string root = argv[2];
    std::vector<long long> counts{10000, 100000, 1000000};
    std::string size = "1K";
    Options o;
    o.runs = 3;
    const bool parsed = ParseOptions(argc, argv, 3, o, [&](const std::string& key, const char* value) {
        if (key == "--size") {
            size = value;
            return true;
        }
        if (key != "--counts") return false;
        counts.clear();
        for (const QByteArray& n : QByteArray(value).split(',')) {
            bool ok = false;
            const long long c = n.toLongLong(&ok);
            if (!ok || c <= 0) return false;
            counts.push_back(c);
        }
        return true;
    });
    if (!parsed) return Usage();
    if (ParseSize(size.c_str()) < 0) return Usage();
    if (mkdir(root.c_str(), 0755) != 0 && errno != EEXIST) {
        std::perror(root.c_str());
        return 1;
    }
    std::vector<Summary> table;
    int status = 0;
    for (const long long count : counts) {
        const std::string dir = root + "/n" + std::to_string(count);
        if (!ScaleFolder(dir, count, size.c_str())) return 1;
        table.push_back(Measure(dir, o));
        status |= table.back().status;
        std::printf("\n");
    }
    std::printf("%10s %12s %12s  %-34s %7s %13s\n", "files", "pindlow ms", "best xargs", "(form)", "ratio",
                "peak RSS MiB");
    for (const Summary& t : table) {
        if (t.ours <= 0 || t.best <= 0) {
            std::printf("%10zu %12s\n", t.files, "fail");
            continue;
        }
        std::printf("%10zu %12.1f %12.1f  %-34s %7.2f %6.1f (%.1f before)\n", t.files, t.ours, t.best,
                    ("(" + t.bestForm + ")").c_str(), t.ours / t.best, t.peakMiB, t.beforeMiB);
    }
    return status;
}


// The folders of the lookup bench: DIR/lookup-N holds N entries, the 64-byte data.bin and
// N - 1 empty files. Made under another name and renamed into place, so a folder by that
// name is complete and a later run with the same --dir takes it as it is.
bool MakeLookupFolder(const std::string& dir, long long entries, const QByteArray& data) {
    struct stat st;
    if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const std::string making = dir + ".making";
    if (mkdir(making.c_str(), 0755) != 0 && errno != EEXIST) return false;
    const int width = int(std::to_string(std::max(1ll, entries - 1)).size());
    for (long long i = 0; i + 1 < entries; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/f%0*lld.bin", width, i);
        const int fd = open((making + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        close(fd);
    }
    QFile f(QString::fromStdString(making + "/data.bin"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size()) return false;
    f.close();
    return rename(making.c_str(), dir.c_str()) == 0;
}

bool WriteText(const std::string& path, const std::string& text) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.data(), qint64(text.size())) == qint64(text.size());
}

// Kestrune started on data.bin (64 bytes) with nothing else in its folder, and in folders
// of N entries: from the spawn until the window's first paint with the file's result (the
// name shown and the strip at 完成), and until the strip shows a list's outcome. Three
// cases per folder: no list; SHA256SUMS (a name a list beside the file is looked for
// under directly); release-CHECKSUM, which only a listing of the folder finds (its
// SHA256 is neither shown nor the digest the job chose at first). Runs interleaved after
// one untimed round; medians; peak RSS of the kestrune process (wait4).
int Lookup(int argc, char** argv) {
    std::vector<long long> counts{1000, 10000, 100000, 1000000};
    int runs = 5;
    std::string base, kestrune = DROPBENCH_KESTRUNE, driver = DROPBENCH_DRIVER;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return Usage();
        const std::string v = argv[++i];
        if (a == "--runs") {
            runs = std::max(1, std::atoi(v.c_str()));
        } else if (a == "--counts") {
            counts.clear();
            for (std::size_t at = 0; at <= v.size();) {
                const std::size_t comma = std::min(v.find(',', at), v.size());
                const long long n = std::atoll(v.substr(at, comma - at).c_str());
                if (n < 1) return Usage();
                counts.push_back(n);
                at = comma + 1;
            }
        } else if (a == "--dir") {
            base = v;
        } else if (a == "--kestrune") {
            kestrune = v;
        } else if (a == "--driver") {
            driver = v;
        } else {
            return Usage();
        }
    }
    QTemporaryDir scratch;
    if (!scratch.isValid()) return 1;
    const std::string root = scratch.path().toStdString();
    if (base.empty()) base = root;
    else if (mkdir(base.c_str(), 0755) != 0 && errno != EEXIST) {
        std::perror(base.c_str());
        return 1;
    }
    for (const char* sub : {"/home", "/config", "/runtime"}) mkdir((root + sub).c_str(), 0700);

    QByteArray data(64, Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i) data[i] = char('a' + i % 26);
    const std::string sha256 = QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().toStdString();
    struct Case {
        const char* name;     // the list's name; null: none
        std::string text;
    };
    const Case cases[] = {
        {nullptr, {}},
        {"SHA256SUMS", sha256 + "  data.bin\n"},
        {"release-CHECKSUM", "SHA256 (data.bin) = " + sha256 + "\n"},
    };
    struct Place {
        std::string label, dir;
        long long entries;
    };
    std::vector<Place> folders{{"own folder", root + "/alone", 1}};
    if (!MakeLookupFolder(folders[0].dir, 1, data)) return 1;
    for (long long n : counts) {
        const std::string dir = base + "/lookup-" + std::to_string(n);
        const auto t0 = Clock::now();
        if (!MakeLookupFolder(dir, n, data)) {
            std::fprintf(stderr, "dropbench: cannot make %s\n", dir.c_str());
            return 1;
        }
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        if (s > 1) std::fprintf(stderr, "dropbench: made %s in %.0f s\n", dir.c_str(), s);
        folders.push_back({std::to_string(n) + " entries", dir, n});
    }

    const QString outPath = scratch.filePath(QStringLiteral("shown.txt"));
    std::string preload = driver;
    if (const char* old = std::getenv("LD_PRELOAD"); old && *old) preload += std::string(":") + old;
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    struct Cell {
        std::vector<double> shown, outcome, rssMiB;
        int failures = 0;
    };
    std::vector<std::vector<Cell>> cells(folders.size(), std::vector<Cell>(std::size(cases)));
    const std::string loadBefore = LoadAverage();
    for (int r = -1; r < runs; ++r) {
        for (std::size_t f = 0; f < folders.size(); ++f) {
            for (std::size_t c = 0; c < std::size(cases); ++c) {
                const std::string list = cases[c].name ? folders[f].dir + "/" + cases[c].name : std::string();
                if (!list.empty() && !WriteText(list, cases[c].text)) return 1;
                QFile::remove(outPath);
                timespec ts{};
                clock_gettime(CLOCK_MONOTONIC, &ts);
                const long long spawnNs = (long long)ts.tv_sec * 1000000000 + ts.tv_nsec;
                const std::vector<std::string> env{
                    "LD_PRELOAD=" + preload,
                    "DROPBENCH_WATCH=1",
                    "DROPBENCH_SPAWN_NS=" + std::to_string(spawnNs),
                    std::string("DROPBENCH_OUTCOME_MS=") + (cases[c].name ? "10000" : "0"),
                    "DROPBENCH_OUT=" + outPath.toStdString(),
                    std::string("QT_QPA_PLATFORM=") + (platform && *platform ? platform : "offscreen"),
                    "HOME=" + root + "/home",
                    "XDG_CONFIG_HOME=" + root + "/config",
                    "XDG_RUNTIME_DIR=" + root + "/runtime",
                };
                double rssMiB = 0;
                const int rc = Run({kestrune, folders[f].dir + "/data.bin"}, env, false, 120, &rssMiB);
                if (!list.empty()) unlink(list.c_str());
                double shown = -1, outcome = -1;
                QFile out(outPath);
                if (out.open(QIODevice::ReadOnly)) {
                    for (const QByteArray& field : out.readAll().trimmed().split(' ')) {
                        if (field.startsWith("ms=")) shown = field.mid(3).toDouble();
                        if (field.startsWith("outcome_ms=")) outcome = field.mid(11).toDouble();
                    }
                }
                Cell& cell = cells[f][c];
                // Each list names the file and matches it: no outcome is a failure.
                if (rc != 0 || shown < 0 || (cases[c].name != nullptr) != (outcome >= 0)) {
                    std::fprintf(stderr, "dropbench: kestrune in %s, %s: exit %d, shown %.1f, outcome %.1f\n",
                                 folders[f].label.c_str(), cases[c].name ? cases[c].name : "no list", rc, shown,
                                 outcome);
                    ++cell.failures;
                } else if (r >= 0) {
                    cell.shown.push_back(shown);
                    if (outcome >= 0) cell.outcome.push_back(outcome);
                    cell.rssMiB.push_back(rssMiB);
                }
            }
        }
    }

    std::printf("dropbench lookup: kestrune on a 64-byte file, spawn to the result painted; %d runs after a "
                "warm-up round, interleaved; medians; load average %s before, %s after\n",
                runs, loadBefore.c_str(), LoadAverage().c_str());
    std::printf("%-18s %-18s %10s %12s %9s %14s\n", "folder", "list", "shown ms", "outcome ms", "/ alone", "peak RSS MiB");
    int status = 0;
    for (std::size_t f = 0; f < folders.size(); ++f) {
        for (std::size_t c = 0; c < std::size(cases); ++c) {
            const Cell& cell = cells[f][c];
            const char* list = cases[c].name ? cases[c].name : "none";
            if (cell.failures || cell.shown.empty()) {
                std::printf("%-18s %-18s %10s\n", folders[f].label.c_str(), list, "fail");
                status = 1;
                continue;
            }
            const double alone = Median(cells[0][c].shown);
            char outcome[32] = "-";
            if (!cell.outcome.empty()) std::snprintf(outcome, sizeof outcome, "%.1f", Median(cell.outcome));
            std::printf("%-18s %-18s %10.1f %12s %9.2f %14.1f\n", folders[f].label.c_str(), list, Median(cell.shown),
                        outcome, alone > 0 ? Median(cell.shown) / alone : -1, Median(cell.rssMiB));
        }
    }
    for (std::size_t f = 1; f < folders.size(); ++f) {
        const Cell& a = cells[f][0];
        const Cell& b = cells[0][0];
        if (a.shown.empty() || b.shown.empty()) continue;
        std::printf("ratio shown, %s / own folder, no list = %.2f\n", folders[f].label.c_str(),
                    Median(a.shown) / Median(b.shown));
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "make") == 0) return Make(argv[2], argv[3], argv[4]);
    if (argc >= 2 && std::strcmp(argv[1], "lookup") == 0) return Lookup(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "scale") == 0) return Scale(argc, argv);
    if (argc < 2) return Usage();
    Options o;
    const bool parsed = ParseOptions(argc, argv, 2, o, [&o](const std::string& key, const char* value) {
        if (key != "--drops") return false;
        o.drops = std::max(1, std::atoi(value));
        return true;
    });
    if (!parsed) return Usage();
    return Measure(argv[1], o).status;
}

namespace {
Summary Measure(const std::string& folderPath, const Options& o) {
    Summary summary;
    std::string dir = folderPath;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    const int runs = o.runs, drops = o.drops;
    const std::string& pindlow = o.pindlow;
    const std::string& driver = o.driver;
    const Folder folder = List(dir);
    if (folder.files.empty()) {
        std::fprintf(stderr, "dropbench: no files in %s\n", dir.c_str());
        return summary;
    }
    const std::size_t files = folder.files.size();
    const int cores = std::max(1, int(std::thread::hardware_concurrency()));

    summary.files = files;
    QTemporaryDir scratch;
    if (!scratch.isValid()) return summary;
    const std::string root = scratch.path().toStdString();
    for (const char* sub : {"/home", "/config", "/config/Pindlow", "/runtime"}) mkdir((root + sub).c_str(), 0700);
    {
        QFile settings(QString::fromStdString(root + "/config/Pindlow/Pindlow.conf"));
        if (!settings.open(QIODevice::WriteOnly) ||
            settings.write(o.longForm ? "[Set]\nEasyMode=0\n" : "[Set]\nEasyMode=1\n") < 0)
            return summary;
    }
    const QString outPath = scratch.filePath(QStringLiteral("drops.txt"));
    std::string preload = driver;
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
        int failures = 0;
    };
    const std::string p = std::to_string(cores);
    auto perCore = [&](std::size_t per) { return std::to_string(std::max<std::size_t>(1, (files + per - 1) / per)); };
    std::vector<Peer> peers;
    std::vector<std::string> batches{std::string()};
    // One md5sum per file costs a process start each: pointless (and seconds) for
    // thousands of small files.
    if (files <= 64 * std::size_t(cores)) batches.push_back("1");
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
    std::vector<double> peaks, befores;
    const std::string loadBefore = LoadAverage();
    for (int r = -1; r < runs; ++r) {
        QFile::remove(outPath);
        double peak = -1;
        const int rc = Run({pindlow}, env, false, 600, &peak);
        std::vector<DropLine> lines = ReadDropLines(outPath);
        if (rc != 0 || int(lines.size()) != drops) {
            std::fprintf(stderr, "dropbench: pindlow run failed (exit %d, %zu of %d drops reported)\n", rc,
                         lines.size(), drops);
            ++ourFailures;
        } else if (r >= 0) {
            peaks.push_back(peak);
            befores.push_back(lines.front().v["rss_before_mib"]);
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
        for (const auto& run : ours) {
            const auto& v = run[std::size_t(k)].v;
            ms.push_back(v.at("ms"));
            handler.push_back(v.at("handler_ms"));
            cpu.push_back(v.at("gui_cpu_ms"));
            notices.push_back(v.at("notices"));
            insertions.push_back(v.at("insertions"));
            const double blocks = v.at("blocks");
            // One line per file in the brief form, three in the full one.
            complete &= blocks == (o.longForm ? 3.0 : 1.0) * double(files);
        }
        if (!complete) {
            std::fprintf(stderr, "dropbench: a drop ended with blocks missing from the box\n");
            status = 1;
        }
        const double m = Median(ms);
        if (k == 0) ourMedian = m;
        if (ours.empty()) {
            std::printf("%-40s      fail\n", "pindlow drop");
            status = 1;
            break;
        }
        const std::string what = k == 0 ? "pindlow drop, fresh window" : "pindlow drop " + std::to_string(k + 1) + ", same window";
        std::printf("%-40s %9.1f ms  (drop handler %.1f ms; GUI thread CPU %.1f ms, %.0f queued calls, "
                    "%.0f insertions)\n",
                    what.c_str(), m, Median(handler), Median(cpu), Median(notices), Median(insertions));
    }
    if (!ours.empty())
        std::printf("%-40s %9.1f MiB  (%.1f MiB before the drop)\n", "pindlow peak RSS", Median(peaks), Median(befores));
    const Peer* best = nullptr;
    for (const Peer& peer : peers) {
        const double m = Median(peer.ms);
        if (peer.failures || m <= 0) {
            std::printf("%-40s      fail\n", peer.name.c_str());
            status = 1;
            continue;
        }
        if (ourMedian > 0) std::printf("%-40s %9.1f ms  pindlow/this %.2f\n", peer.name.c_str(), m, ourMedian / m);
        else std::printf("%-40s %9.1f ms\n", peer.name.c_str(), m);
        if (!best || m < Median(best->ms)) best = &peer;
    }
    if (ourMedian > 0 && !peers.front().failures)
        std::printf("ratio pindlow / %s = %.2f\n", peers.front().name.c_str(), ourMedian / Median(peers.front().ms));
    if (ourMedian > 0 && best)
        std::printf("ratio pindlow / best xargs form (%s) = %.2f\n", best->name.c_str(), ourMedian / Median(best->ms));
    std::fflush(stdout);
    summary.status = status;
    summary.ours = ourMedian;
    if (best) {
        summary.best = Median(best->ms);
        summary.bestForm = best->name;
    }
    summary.peakMiB = Median(peaks);
    summary.beforeMiB = Median(befores);
    return summary;
}
} // namespace
