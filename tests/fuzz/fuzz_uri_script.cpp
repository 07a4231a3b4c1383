// SPDX-License-Identifier: GPL-3.0-or-later
// The Nautilus/Caja script's file:// URI decoding, run for real. The input's first byte
// chooses how the URI is spelt; the rest is a file name, taken as bytes. The name goes
// into a file URI the way GLib writes one (every byte outside its safe set as %XX), and
// the real script text runs under dash, bash called as sh (its POSIX mode, as where
// /bin/sh is bash) and plain bash, in a UTF-8 locale, with a stand-in program that
// prints its arguments. Checks, for every shell:
//  - a name the URI spells exactly reaches the program once, byte for byte, and nothing
//    is reported;
//  - a URI that cannot name a local file exactly (an escaped NUL or "/") starts nothing
//    and is reported on stderr, URI and all.
// Every input spawns a few shells, so expect some hundred runs a second, not thousands.
#include "menu_script.h"

#include "fuzz_check.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The first byte's bits.
constexpr unsigned kLocalhost = 1;   // file://localhost/... instead of file:///...
constexpr unsigned kLowerHex = 2;    // %c4, not %C4
constexpr unsigned kEscapeAll = 4;   // every byte but "/" escaped, the safe ones too
constexpr unsigned kEscapeSlash = 8; // "/" escaped as well: such a URI must be refused

// Longer names cost the shells' string loops dearly and find nothing new: no real path
// component is longer than 255 bytes.
constexpr std::size_t kMaxName = 768;

struct Shell {
    const char* path;
    std::vector<const char*> argv; // before the script
};
const Shell kShells[] = {{"/bin/dash", {"sh"}}, {"/bin/bash", {"sh"}}, {"/bin/bash", {"bash"}}};

struct Setup {
    QByteArray dir, script, absent;
    std::vector<QByteArray> env;
};

void WriteFile(const QByteArray& path, const QByteArray& bytes, mode_t mode) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(::write(fd, bytes.constData(), std::size_t(bytes.size())) == bytes.size());
    ::close(fd);
}

const Setup& TheSetup() {
    static Setup* setup = [] {
        auto* s = new Setup;
        const char* tmp = std::getenv("TMPDIR");
        QByteArray pattern = QByteArray(tmp && *tmp ? tmp : "/tmp") + "/fuzz_uri_script-XXXXXX";
        FUZZ_CHECK(::mkdtemp(pattern.data()));
        s->dir = pattern;
        const QByteArray prog = s->dir + "/prog", bin = s->dir + "/bin";
        WriteFile(prog, "#!/bin/sh\nprintf '%s\\0' \"$@\"\n", 0755);
        FUZZ_CHECK(::mkdir(bin.constData(), 0755) == 0); // no gdbus: refusals go to stderr
        s->script = s->dir + "/script";
        const MenuEntry entry{QStringLiteral("Kestrune"), QStringLiteral("&Kestrune"), MenuEntry::Command::Plain, {}};
        WriteFile(s->script,
                  MenuScriptText(entry, QStringLiteral("# X-Kestrune-Entry=Kestrune"), QString::fromUtf8(prog),
                                 "NAUTILUS_SCRIPT_SELECTED_URIS")
                      .toUtf8(),
                  0755);
        // Never made: the script's folder test then cannot see a folder, whatever the name.
        s->absent = s->dir + "/absent";
        s->env = {"PATH=" + bin, "LANG=C.UTF-8", "HOME=" + s->dir};
        std::atexit([] {
            const Setup& t = TheSetup();
            for (const char* name : {"/prog", "/script"}) ::unlink((t.dir + name).constData());
            ::rmdir((t.dir + "/bin").constData());
            ::rmdir(t.dir.constData());
        });
        return s;
    }();
    return *setup;
}

// The URI of folder + "/" + name; the first byte's bits apply to the name only.
QByteArray FileUri(const QByteArray& folder, const QByteArray& name, unsigned flags) {
    static const QByteArray safe("!$&'()*+,-./:=@_~");
    const char* hex = flags & kLowerHex ? "0123456789abcdef" : "0123456789ABCDEF";
    QByteArray out(flags & kLocalhost ? "file://localhost" : "file://");
    const QByteArray path = folder + '/' + name;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char c = path[i];
        const auto u = static_cast<unsigned char>(c);
        const bool inName = i > folder.size();
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || safe.contains(c);
        const bool escape = !plain || (inName && (flags & (c == '/' ? kEscapeSlash : kEscapeAll)) != 0);
        if (escape) out += QByteArray("%") + hex[u >> 4] + hex[u & 15];
        else out += c;
    }
    return out;
}

QByteArray ReadAll(int fd) {
    QByteArray out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buffer, n);
    }
    return out;
}

struct Run {
    QByteArray out, err;
};

Run RunScript(const Shell& shell, const QByteArray& uris) {
    const Setup& setup = TheSetup();
    std::vector<QByteArray> env = setup.env;
    env.push_back("NAUTILUS_SCRIPT_SELECTED_URIS=" + uris);
    std::vector<char*> envp, argv;
    for (QByteArray& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (const char* a : shell.argv) argv.push_back(const_cast<char*>(a));
    argv.push_back(const_cast<char*>(setup.script.constData()));
    argv.push_back(nullptr);

    int out[2], err[2];
    FUZZ_CHECK(::pipe2(out, O_CLOEXEC) == 0 && ::pipe2(err, O_CLOEXEC) == 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, shell.path, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    FUZZ_CHECK(spawned == 0);
    // Both stay far below a pipe's buffer, so reading one after the other cannot stall.
    Run run{ReadAll(out[0]), ReadAll(err[0])};
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    FUZZ_CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return run;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const unsigned flags = data[0];
    const QByteArray name(reinterpret_cast<const char*>(data + 1), qsizetype(std::min(size - 1, kMaxName)));
    const QByteArray path = TheSetup().absent + '/' + name;
    const QByteArray uri = FileUri(TheSetup().absent, name, flags);
    const bool refused = name.contains('\0') || ((flags & kEscapeSlash) && name.contains('/'));

    for (const Shell& shell : kShells) {
        const Run run = RunScript(shell, uri + '\n');
        if (refused) {
            FUZZ_CHECK(run.out.isEmpty());
            FUZZ_CHECK(run.err.contains(uri));
        } else {
            if (run.out != path + '\0' || !run.err.isEmpty())
                std::fprintf(stderr, "%s %s: got %d bytes, stderr %s\n", shell.path, shell.argv[0], int(run.out.size()),
                             run.err.constData());
            FUZZ_CHECK(run.out == path + '\0');
            FUZZ_CHECK(run.err.isEmpty());
        }
    }
    return 0;
}
