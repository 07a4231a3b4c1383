// SPDX-License-Identifier: GPL-3.0-or-later
// digestbench: runs the engines without a window.
//
//   digestbench file ALGO PATH [--lower]      what the checker's one-read path gives for ALGO
//   digestbench md5file PATH                  what the batch tool's engine returns
//   digestbench text ALGO ansi|unicode TEXT   digest of TEXT (UTF-8 on the command line)
//   digestbench speed PATH [--runs N]         those against openssl, coreutils, rhash
//
// Paths stay raw bytes from argv to open(), so names that are not UTF-8 work.

#include "crc32.h"
#include "file_reader.h"
#include "filesys.h"
#include "getmd5.h"
#include "hash.h"
#include "onepass.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kUsageExit = 2;

struct AlgoInfo {
    Algorithm algorithm;
    bool mdFamily;        // computed in the MD slot, else in the SHA or CRC one
    const char* openssl;  // openssl dgst option, or null when openssl has no such digest
    const char* sumTool;  // coreutils *sum program
    const char* rhash;    // rhash option
};

constexpr AlgoInfo kAlgos[] = {
    {Algorithm::MD5, true, "-md5", "md5sum", "--md5"},
    {Algorithm::MD4, true, "-md4", nullptr, "--md4"},
    {Algorithm::MD2, true, nullptr, nullptr, nullptr},
    {Algorithm::SHA1, false, "-sha1", "sha1sum", "--sha1"},
    {Algorithm::SHA256, false, "-sha256", "sha256sum", "--sha256"},
    {Algorithm::SHA384, false, "-sha384", "sha384sum", "--sha384"},
    {Algorithm::SHA512, false, "-sha512", "sha512sum", "--sha512"},
    {Algorithm::CRC32, false, nullptr, nullptr, "--crc32"},
};

int Usage() {
    std::fputs("usage: digestbench file ALGO PATH [--lower] | md5file PATH | text ALGO ansi|unicode TEXT"
               " | speed PATH [--runs N]\n"
               "       ALGO: MD5 MD4 MD2 SHA1 SHA256 SHA384 SHA512 CRC32\n",
               stderr);
    return kUsageExit;
}

const AlgoInfo* FindAlgo(const char* name) {
    for (const AlgoInfo& a : kAlgos)
        if (std::strcmp(AlgorithmName(a.algorithm), name) == 0) return &a;
    return nullptr;
}

int PrintLine(const QString& text) {
    const QByteArray out = text.toUtf8();
    std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
    std::fputc('\n', stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// The checker's file path with only ALGO's slot wanted: one open, one read.
QString HashFileWith(const AlgoInfo& a, const QByteArray& path, bool lower) {
    const onepass::Slot slot = a.algorithm == Algorithm::CRC32 ? onepass::CRC : a.mdFamily ? onepass::MD : onepass::SHA;
    onepass::Request request;
    request.want = {slot == onepass::MD, slot == onepass::SHA, slot == onepass::CRC};
    if (slot == onepass::MD) request.md = a.algorithm;
    if (slot == onepass::SHA) request.sha = a.algorithm;
    request.lowerHash = lower;
    onepass::Source source(path);
    onepass::Hasher hasher(request, source);
    hasher.start();
    hasher.wait();
    return hasher.outcome(slot).text;
}

// ---- speed -------------------------------------------------------------------------

using Clock = std::chrono::steady_clock;

// Seconds taken by one run; negative when the run failed.
using Runner = std::function<double()>;

double TimeOurs(const std::function<QString()>& routine) {
    const auto t0 = Clock::now();
    const QString result = routine();
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    return (result.isEmpty() || result == kNoneMarker) ? -1.0 : s;
}

// Runs a peer program with its output thrown away; the path is one argv element, so
// no shell ever sees it.
double TimePeer(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& s : args) argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const auto t0 = Clock::now();
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1.0;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1.0;
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    return (WIFEXITED(status) && WEXITSTATUS(status) == 0) ? s : -1.0;
}

// Median of the successful runs; negative when any run failed.
double Median(std::vector<double> v) {
    if (v.empty() || *std::min_element(v.begin(), v.end()) < 0) return -1.0;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

bool WarmCache(const QByteArray& path, qint64 length) {
    InputFile file;
    if (!file.open(path)) return false;
    return ReadInChunks(file, [](const char*, std::size_t, qint64) { return true; }) == length;
}

struct Row {
    std::string name;
    Runner ours;
    std::vector<Runner> peers; // one per peer column; empty function: no such peer
};

constexpr const char* kPeerNames[] = {"openssl", "coreutils", "rhash"};
constexpr std::size_t kPeers = std::size(kPeerNames);

std::vector<Runner> PeersFor(const AlgoInfo& a, const std::string& path) {
    std::vector<Runner> peers(kPeers);
    if (a.openssl) {
        std::vector<std::string> args{"openssl", "dgst"};
        if (a.algorithm == Algorithm::MD4) args.insert(args.end(), {"-provider", "default", "-provider", "legacy"});
        args.insert(args.end(), {a.openssl, path});
        peers[0] = [args] { return TimePeer(args); };
    }
    if (a.sumTool) peers[1] = [args = std::vector<std::string>{a.sumTool, path}] { return TimePeer(args); };
    if (a.rhash) peers[2] = [args = std::vector<std::string>{"rhash", a.rhash, path}] { return TimePeer(args); };
    return peers;
}

std::string Cell(double value, const char* format) {
    if (value < 0) return "fail";
    char buf[32];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

int Speed(const QByteArray& path, int runs) {
    const qint64 length = SafeFileLength(path);
    if (length < 0 || !WarmCache(path, length)) {
        std::fprintf(stderr, "digestbench: cannot read %s\n", path.constData());
        return 1;
    }
    // A name that starts with '-' would read as an option to the peers.
    const std::string peerPath = path.startsWith('-') ? "./" + path.toStdString() : path.toStdString();

    std::vector<Row> rows;
    for (const AlgoInfo& a : kAlgos)
        rows.push_back({AlgorithmName(a.algorithm), [&a, &path] { return TimeOurs([&] { return HashFileWith(a, path, false); }); },
                        PeersFor(a, peerPath)});
    rows.push_back({"md5file", [&path] { return TimeOurs([&] { return filemd5::GetFileMD5(path); }); },
                    PeersFor(kAlgos[0], peerPath)});

    const double mb = double(length) / 1e6;
    std::printf("file %s: %lld bytes, median of %d run(s), MB/s = 10^6 bytes/s, ratio = our time / peer time\n",
                path.constData(), static_cast<long long>(length), runs);
    std::printf("%-10s %10s", "algorithm", "ours MB/s");
    for (const char* p : kPeerNames) std::printf(" %14s %6s", (std::string(p) + " MB/s").c_str(), "ratio");
    std::printf("\n");
    bool oursOk = true;
    for (const Row& row : rows) {
        // Interleave the sides run by run, so a slow moment of the machine hits them alike.
        std::vector<double> ours;
        std::vector<std::vector<double>> peers(kPeers);
        for (int r = 0; r < runs; ++r) {
            ours.push_back(row.ours());
            for (std::size_t p = 0; p < kPeers; ++p)
                if (row.peers[p]) peers[p].push_back(row.peers[p]());
        }
        const double ourTime = Median(ours);
        oursOk = oursOk && ourTime >= 0;
        std::printf("%-10s %10s", row.name.c_str(), Cell(ourTime < 0 ? -1 : mb / ourTime, "%.1f").c_str());
        for (std::size_t p = 0; p < kPeers; ++p) {
            if (!row.peers[p]) {
                std::printf(" %14s %6s", "-", "-");
                continue;
            }
            const double t = Median(peers[p]);
            std::printf(" %14s %6s", Cell(t < 0 ? -1 : mb / t, "%.1f").c_str(),
                        Cell(t < 0 || ourTime < 0 ? -1 : ourTime / t, "%.3f").c_str());
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    return oursOk ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const QByteArray mode(argv[1]);

    if (mode == "file" && (argc == 4 || (argc == 5 && std::strcmp(argv[4], "--lower") == 0))) {
        const AlgoInfo* a = FindAlgo(argv[2]);
        if (!a) return Usage();
        return PrintLine(HashFileWith(*a, QByteArray(argv[3]), argc == 5));
    }
    if (mode == "md5file" && argc == 3) return PrintLine(filemd5::GetFileMD5(QByteArray(argv[2])));
    if (mode == "text" && argc == 5) {
        const AlgoInfo* a = FindAlgo(argv[2]);
        const bool unicode = std::strcmp(argv[3], "unicode") == 0;
        if (!a || (!unicode && std::strcmp(argv[3], "ansi") != 0)) return Usage();
        const QString text = QString::fromUtf8(argv[4]);
        return PrintLine(a->algorithm == Algorithm::CRC32
                             ? Crc32OfText(text, unicode)
                             : digests::ShownText(digests::HashString(text, a->algorithm, unicode)));
    }
    if (mode == "speed" && (argc == 3 || (argc == 5 && std::strcmp(argv[3], "--runs") == 0))) {
        int runs = 3;
        if (argc == 5) {
            bool ok = false;
            runs = QByteArray(argv[4]).toInt(&ok);
            if (!ok || runs < 1 || runs > 1000) return Usage();
        }
        return Speed(QByteArray(argv[2]), runs);
    }
    return Usage();
}
