// SPDX-License-Identifier: GPL-3.0-or-later
#include "filesys.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A lone U+DC80..U+DCFF stands for one byte; the same unit right after a high surrogate
// is the second half of a real character.
bool IsEscapedAt(const QString& text, qsizetype i) {
    const char16_t u = text.at(i).unicode();
    return u >= 0xDC80 && u <= 0xDCFF && !(i > 0 && text.at(i - 1).isHighSurrogate());
}

bool HasEscapedByte(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i)
        if (IsEscapedAt(text, i)) return true;
    return false;
}

// Length of the valid UTF-8 sequence at p (at most n bytes), or 0.
int Utf8SequenceLength(const unsigned char* p, qsizetype n) {
    const unsigned char b = p[0];
    int len;
    char32_t min;
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) len = 2, min = 0x80;
    else if (b >= 0xE0 && b <= 0xEF) len = 3, min = 0x800;
    else if (b >= 0xF0 && b <= 0xF4) len = 4, min = 0x10000;
    else return 0;
    if (n < len) return 0;
    char32_t cp = b & (0x7F >> len);
    for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}
} // namespace

QByteArray NativePath(const QString& path) {
    if (!HasEscapedByte(path)) return QFile::encodeName(path);
    QByteArray out;
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (!IsEscapedAt(path, i)) continue;
        out += QStringView(path).mid(runStart, i - runStart).toUtf8();
        out += char(path.at(i).unicode() - 0xDC00);
        runStart = i + 1;
    }
    out += QStringView(path).mid(runStart).toUtf8();
    return out;
}

QString PathFromNative(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    QString out;
    out.reserve(n);
    qsizetype runStart = 0, i = 0;
    while (i < n) {
        const int len = Utf8SequenceLength(p + i, n - i);
        if (len > 0) {
            i += len;
            continue;
        }
        out += QString::fromUtf8(bytes.constData() + runStart, i - runStart);
        out += QChar(char16_t(0xDC00 + p[i]));
        runStart = ++i;
    }
    out += QString::fromUtf8(bytes.constData() + runStart, n - runStart);
    return out;
}

QString DisplayPath(const QString& path) {
    QString shown = path;
    for (qsizetype i = 0; i < path.size(); ++i)
        if (IsEscapedAt(path, i)) shown[i] = QChar::ReplacementCharacter;
    return shown;
}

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
