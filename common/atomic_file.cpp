// SPDX-License-Identifier: GPL-3.0-or-later
#include "atomic_file.h"

#include "filesys.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<bool> g_unnamedAllowed{true};

template <class Call> auto NoEintr(Call&& call) {
    decltype(call()) r;
    do {
        r = call();
    } while (r < 0 && errno == EINTR);
    return r;
}

class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_;
};

bool WriteAll(int fd, QByteArrayView bytes) {
    const char* p = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = NoEintr([&] { return ::write(fd, p, std::size_t(left)); });
        if (n < 0) return false;
        if (n == 0) { // no progress and no error: the file cannot take more
            errno = EIO;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// The temporary's name is ".NAME.<1 to 13 of [0-9a-z]>.tmp"; NAME is cut so that it
// still fits in NAME_MAX.
QByteArray TempPrefix(const QByteArray& base) {
    return '.' + base.left(200) + '.';
}

QByteArray NewTempName(const QByteArray& prefix) {
    return prefix + QByteArray::number(QRandomGenerator::system()->generate64(), 36) + ".tmp";
}

bool IsTempName(QByteArrayView name, const QByteArray& prefix) {
    if (name.size() < prefix.size() + 5 || !name.startsWith(prefix) || !name.endsWith(".tmp")) return false;
    const QByteArrayView middle = name.sliced(prefix.size(), name.size() - prefix.size() - 4);
    if (middle.isEmpty() || middle.size() > 13) return false;
    for (char c : middle)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
    return true;
}

// Temporaries that a killed save of the same file left behind. A live writer holds the
// lock on its own, so only those whose process is gone can be locked here.
void RemoveStaleTemporaries(int dirFd, const QByteArray& prefix) {
    const int scanFd = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (scanFd < 0) return;
    DIR* dir = ::fdopendir(scanFd);
    if (!dir) {
        ::close(scanFd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTempName(entry->d_name, prefix)) continue;
        struct stat info;
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        Fd file(NoEintr([&] { return ::openat(dirFd, entry->d_name, O_RDONLY | flags); }));
        if (file.get() < 0 && errno == EACCES)
            file.reset(NoEintr([&] { return ::openat(dirFd, entry->d_name, O_WRONLY | flags); }));
        if (file.get() < 0) continue;
        if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        bool stale = ::flock(file.get(), LOCK_EX | LOCK_NB) == 0;
        // Where the file system has no locks, only age tells: no save takes an hour.
        if (!stale && errno != EWOULDBLOCK) stale = info.st_mtime < std::time(nullptr) - 3600;
        if (stale) ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

// Gives the unnamed file a hidden name beside the target; empty when it cannot be done.
QByteArray LinkUnnamed(int fd, int dirFd, const QByteArray& prefix) {
    char proc[40];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray name = NewTempName(prefix);
        if (::linkat(AT_FDCWD, proc, dirFd, name.constData(), AT_SYMLINK_FOLLOW) == 0) return name;
        if (errno == EEXIST) continue;
        // Without /proc, linking the descriptor itself works for a privileged process.
        if (::linkat(fd, "", dirFd, name.constData(), AT_EMPTY_PATH) == 0) return name;
        if (errno != EEXIST) return {};
    }
    return {};
}

QByteArray Dirname(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return QByteArrayLiteral(".");
    if (slash == 0) return QByteArrayLiteral("/");
    return path.left(slash);
}

} // namespace

void SetUnnamedTemporariesAllowed(bool allowed) {
    g_unnamedAllowed = allowed;
}

bool WriteFileAtomically(const QString& path, QByteArrayView bytes, std::optional<mode_t> mode) {
    QByteArray target = NativePath(path);
    if (target.isEmpty() || target.contains('\0')) return false;

    struct stat info;
    bool exists = ::lstat(target.constData(), &info) == 0;
    if (exists && S_ISLNK(info.st_mode)) {
        // Write through the link so it keeps pointing where the user set it up to.
        if (char* real = ::realpath(target.constData(), nullptr)) {
            target = real;
            std::free(real);
            exists = ::stat(target.constData(), &info) == 0;
        } else {
            exists = false; // dangling: the new file takes the link's place
        }
    }
    if (exists && (!S_ISREG(info.st_mode) || ::access(target.constData(), W_OK) != 0)) return false;

    const QByteArray base = target.mid(target.lastIndexOf('/') + 1);
    if (base.isEmpty()) return false;
    const Fd dir(
        NoEintr([&] { return ::open(Dirname(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (dir.get() < 0) return false;
    const QByteArray prefix = TempPrefix(base);
    RemoveStaleTemporaries(dir.get(), prefix);

    // A file that takes over an existing one's mode starts private; a new one gets the
    // umask's say, as any file the user creates.
    const mode_t createMode = mode || exists ? 0600 : 0666;
    const auto fill = [&](int fd) {
        if (!WriteAll(fd, bytes)) return false;
        if (mode) {
            if (::fchmod(fd, *mode) != 0) return false;
        } else if (exists) {
            if (info.st_uid != ::geteuid() || info.st_gid != ::getegid())
                (void)!::fchown(fd, info.st_uid, info.st_gid); // only root may; others keep theirs
            if (::fchmod(fd, info.st_mode & 07777) != 0) return false;
        }
        return NoEintr([&] { return ::fsync(fd); }) == 0;
    };

    Fd file;
    QByteArray temp;
    if (g_unnamedAllowed) {
        file.reset(
            NoEintr([&] { return ::openat(dir.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode); }));
        if (file.get() >= 0) {
            // Locked before it has a name, so no other save ever finds it unlocked.
            (void)::flock(file.get(), LOCK_EX);
            if (!fill(file.get())) return false;
            temp = LinkUnnamed(file.get(), dir.get(), prefix);
            if (temp.isEmpty()) file.reset();
        }
    }
    if (temp.isEmpty()) {
        for (int attempt = 0; attempt < 16 && file.get() < 0; ++attempt) {
            temp = NewTempName(prefix);
            file.reset(NoEintr([&] {
                return ::openat(dir.get(), temp.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, createMode);
            }));
            if (file.get() < 0) {
                if (errno != EEXIST) return false;
                continue;
            }
            (void)NoEintr([&] { return ::flock(file.get(), LOCK_EX); });
            // Another save may have taken it for stale between its creation and our lock.
            struct stat own;
            if (::fstat(file.get(), &own) == 0 && own.st_nlink == 0) file.reset();
        }
        if (file.get() < 0) return false;
        if (!fill(file.get())) {
            ::unlinkat(dir.get(), temp.constData(), 0);
            return false;
        }
    }
    if (::renameat(dir.get(), temp.constData(), dir.get(), base.constData()) != 0) {
        ::unlinkat(dir.get(), temp.constData(), 0);
        return false;
    }
    // The rename lasts through a crash only once the folder is on disk. EINVAL: this
    // file system cannot flush a folder, and needs no such flush.
    return NoEintr([&] { return ::fsync(dir.get()); }) == 0 || errno == EINVAL;
}
