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

#include <utility>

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
    int release() { return std::exchange(fd_, -1); }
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

QByteArray RandomWord() { return QByteArray::number(QRandomGenerator::system()->generate64(), 36); }

QByteArray NewTempName(const QByteArray& prefix) { return prefix + RandomWord() + ".tmp"; }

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

// A new named temporary beside the target (its name in name), locked; false, errno set,
// when none can be made.
bool OpenNamedTemporary(int dirFd, const QByteArray& prefix, mode_t mode, Fd& file, QByteArray& name) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = NewTempName(prefix);
        file.reset(NoEintr([&] {
            return ::openat(dirFd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY,
                            mode);
        }));
        if (file.get() < 0) {
            name.clear();
            if (errno != EEXIST) return false;
            continue;
        }
        (void)NoEintr([&] { return ::flock(file.get(), LOCK_EX); });
        // Another save may have taken it for stale between its creation and our lock.
        struct stat own;
        if (::fstat(file.get(), &own) == 0 && own.st_nlink == 0) {
            file.reset();
            name.clear();
            continue;
        }
        return true;
    }
    errno = EEXIST;
    return false;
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

// Copies what the unnamed file holds into the named one, both from their start.
bool CopyContent(int from, int to) {
    if (::lseek(from, 0, SEEK_SET) != 0) return false;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = NoEintr([&] { return ::read(from, buffer, sizeof buffer); });
        if (n < 0) return false;
        if (n == 0) return true;
        if (!WriteAll(to, QByteArrayView(buffer, n))) return false;
    }
}

} // namespace

struct AtomicFileWriter::State {
    QByteArray base; // the target's own name, in dir
    Fd dir;
    Fd file;
    QByteArray temp; // the named temporary; empty while the file has no name
    QByteArray prefix;
    std::optional<mode_t> mode;
    struct stat info {};
};

AtomicFileWriter::~AtomicFileWriter() { discard(); }

void AtomicFileWriter::discard() {
    if (!state_) return;
    if (!state_->temp.isEmpty()) ::unlinkat(state_->dir.get(), state_->temp.constData(), 0);
    delete state_;
    state_ = nullptr;
}

bool AtomicFileWriter::fail() {
    error_ = errno ? errno : EIO;
    discard();
    return false;
}

bool AtomicFileWriter::open(const QByteArray& nativePath, std::optional<mode_t> mode) {
    discard();
    error_ = 0;
    exists_ = false;
    errno = EINVAL;
    QByteArray target = nativePath;
    if (target.isEmpty() || target.contains('\0')) return fail();

    state_ = new State;
    State& s = *state_;
    s.mode = mode;
    bool exists = ::lstat(target.constData(), &s.info) == 0;
    if (exists && S_ISLNK(s.info.st_mode)) {
        // Write through the link so it keeps pointing where the user set it up to.
        if (char* real = ::realpath(target.constData(), nullptr)) {
            target = real;
            std::free(real);
            exists = ::stat(target.constData(), &s.info) == 0;
        } else {
            exists = false; // dangling: the new file takes the link's place
        }
    }
    exists_ = exists;
    if (exists && S_ISDIR(s.info.st_mode)) {
        errno = EISDIR;
        return fail();
    }
    if (exists && !S_ISREG(s.info.st_mode)) {
        errno = EINVAL;
        return fail();
    }
    if (exists && ::access(target.constData(), W_OK) != 0) return fail();

    s.base = target.mid(target.lastIndexOf('/') + 1);
    if (s.base.isEmpty()) {
        errno = EISDIR;
        return fail();
    }
    s.dir.reset(NoEintr([&] { return ::open(ParentFolder(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (s.dir.get() < 0) return fail();
    s.prefix = TempPrefix(s.base);
    RemoveStaleTemporaries(s.dir.get(), s.prefix);

    // A file that takes over an existing one's mode starts private; a new one gets the
    // umask's say, as any file the user creates.
    const mode_t createMode = mode || exists ? 0600 : 0666;
    if (g_unnamedAllowed) {
        // Readable too, so that where it cannot be given a name its bytes can still be copied.
        s.file.reset(NoEintr([&] { return ::openat(s.dir.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, createMode); }));
        // Locked before it has a name, so no other save ever finds it unlocked.
        if (s.file.get() >= 0) (void)::flock(s.file.get(), LOCK_EX);
    }
    if (s.file.get() < 0 && !OpenNamedTemporary(s.dir.get(), s.prefix, createMode, s.file, s.temp)) return fail();
    return true;
}

bool AtomicFileWriter::write(const char* data, std::size_t len) {
    if (!state_) {
        if (!error_) error_ = EBADF;
        return false;
    }
    return WriteAll(state_->file.get(), QByteArrayView(data, qsizetype(len))) || fail();
}

bool AtomicFileWriter::commit() {
    if (!state_) {
        if (!error_) error_ = EBADF;
        return false;
    }
    State& s = *state_;
    const auto finish = [&](int fd) {
        if (s.mode) {
            if (::fchmod(fd, *s.mode) != 0) return false;
        } else if (exists_) {
            if (s.info.st_uid != ::geteuid() || s.info.st_gid != ::getegid())
                (void)!::fchown(fd, s.info.st_uid, s.info.st_gid); // only root may; others keep theirs
            if (::fchmod(fd, s.info.st_mode & 07777) != 0) return false;
        }
        return NoEintr([&] { return ::fsync(fd); }) == 0;
    };
    if (s.temp.isEmpty()) {
        s.temp = LinkUnnamed(s.file.get(), s.dir.get(), s.prefix);
        if (s.temp.isEmpty()) {
            // No way to name the unnamed file: its bytes go to a named one.
            const Fd unnamed(s.file.release());
            struct stat made {};
            const mode_t mode = ::fstat(unnamed.get(), &made) == 0 ? (made.st_mode & 07777) : 0600;
            if (!OpenNamedTemporary(s.dir.get(), s.prefix, mode, s.file, s.temp) ||
                !CopyContent(unnamed.get(), s.file.get()))
                return fail();
        }
    }
    // Flushed once, whichever file is renamed over the target.
    if (!finish(s.file.get())) return fail();
    if (::renameat(s.dir.get(), s.temp.constData(), s.dir.get(), s.base.constData()) != 0) return fail();
    s.temp.clear(); // it is the file now
    // The rename lasts through a crash only once the folder is on disk. EINVAL: this
    // file system cannot flush a folder, and needs no such flush.
    const bool flushed = NoEintr([&] { return ::fsync(s.dir.get()); }) == 0 || errno == EINVAL;
    if (!flushed) error_ = errno;
    discard();
    return flushed;
}

bool IsAtomicTemporaryName(QByteArrayView name, QByteArrayView base) {
    return IsTempName(name, TempPrefix(base.toByteArray()));
}

void SetUnnamedTemporariesAllowed(bool allowed) {
    g_unnamedAllowed = allowed;
}

bool WriteFileAtomically(const QString& path, QByteArrayView bytes, std::optional<mode_t> mode) {
    AtomicFileWriter writer;
    return writer.open(NativePath(path), mode) && writer.write(bytes.data(), std::size_t(bytes.size())) &&
           writer.commit();
}

QByteArray ParentFolder(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return QByteArrayLiteral(".");
    if (slash == 0) return QByteArrayLiteral("/");
    return path.left(slash);
}

QByteArray HiddenSiblingName(const QByteArray& base, const char* suffix) {
    return TempPrefix(base) + RandomWord() + suffix;
}
