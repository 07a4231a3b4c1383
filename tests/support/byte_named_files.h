// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Scratch files for tests whose names are arbitrary bytes (QDir and QTemporaryDir cannot
// remove names that are not valid UTF-8), and a way to run the real coreutils on them.

#include <QByteArray>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bytefiles {

// A scratch folder removed by bytes.
class TempDir {
public:
    explicit TempDir(const char* prefix) {
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
        if (::mkdtemp(tmpl.data())) path_ = tmpl;
    }
    ~TempDir() {
        if (path_.empty()) return;
        auto removeOne = [](const char* p, const struct stat*, int, FTW*) {
            ::remove(p);
            return 0; // keep going: remove what can be removed
        };
        ::nftw(path_.c_str(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    bool isValid() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// BYTES as the whole of the file named by the bytes PATH; false when it cannot be written whole.
inline bool WriteFile(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool ok = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    return ::close(fd) == 0 && ok;
}

// The same with Qt's byte strings for the path and the bytes.
inline bool WriteFile(const QByteArray& path, const QByteArray& bytes) {
    return WriteFile(path.toStdString(), std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

inline std::string ReadFile(const std::string& path) {
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

// Runs argv in dir with its standard output going to outPath (relative to dir); true
// when it exited 0.
inline bool RunTool(const std::string& dir, const std::vector<std::string>& argv, const std::string& outPath) {
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        const int fd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::dup2(fd, 1) < 0) ::_exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace bytefiles
