#include "filesys.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QByteArray NativePath(const QString& path) { return QFile::encodeName(path); }

qint64 SafeFileLength(const QByteArray& nativePath) {
    if (nativePath.isEmpty()) return -1;
    struct stat st;
    if (::stat(nativePath.constData(), &st) != 0) return -1;
    if (!S_ISREG(st.st_mode) || st.st_size < 0) return -1;
    return qint64(st.st_size);
}

void* AllocReadBuffer(std::size_t len) noexcept {
    constexpr std::size_t kPage = 4096;
    return std::aligned_alloc(kPage, (len + kPage - 1) / kPage * kPage);
}

void ReadBufferFree::operator()(void* p) const noexcept { std::free(p); }

namespace {
struct ThreadBuffer {
    char* data = nullptr;
    bool lent = false;
    ~ThreadBuffer() { std::free(data); }
};
thread_local ThreadBuffer tlsBuffer;
} // namespace

ChunkBuffer::ChunkBuffer(std::size_t len) {
    if (len <= kReadChunk && !tlsBuffer.lent) {
        if (!tlsBuffer.data) tlsBuffer.data = static_cast<char*>(AllocReadBuffer(kReadChunk));
        if (tlsBuffer.data) {
            tlsBuffer.lent = true;
            borrowed_ = true;
            data_ = tlsBuffer.data;
            return;
        }
    }
    data_ = static_cast<char*>(AllocReadBuffer(len));
}

ChunkBuffer::~ChunkBuffer() {
    if (borrowed_)
        tlsBuffer.lent = false;
    else
        std::free(data_);
}

ReadOnlyFile::~ReadOnlyFile() { close(); }

bool ReadOnlyFile::open(const QByteArray& nativePath) {
    close();
    if (nativePath.isEmpty()) return false;
    int fd;
    do {
        fd = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    // What was opened, not what the path names a moment later, decides whether it may be
    // read: a FIFO swapped in under a regular file's name must fail, not block a read.
    struct stat st;
    regular_ = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (regular_) {
        // O_NONBLOCK was only there so that opening a FIFO cannot hang; clear it so reads
        // behave the ordinary way.
        int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    fd_ = fd;
    return true;
}

void ReadOnlyFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool ReadOnlyFile::readExact(void* buffer, std::size_t len) {
    if (fd_ < 0 || !regular_) return false;
    auto* p = static_cast<char*>(buffer);
    while (len > 0) {
        ssize_t got = ::read(fd_, p, len);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) return false; // the file ended before the length we took
        p += got;
        len -= std::size_t(got);
    }
    return true;
}
