// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

InputFile::~InputFile() { close(); }

bool InputFile::open(const char* nativePath) {
    close();
    error_ = 0;
    if (!nativePath || !*nativePath) {
        error_ = ENOENT;
        return false;
    }
    int fd;
    do {
        fd = ::open(nativePath, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error_ = errno;
        return false;
    }
    fd_ = fd;
    // What was opened, not what the name leads to a moment later, decides whether it may
    // be read: a FIFO swapped in under a regular file's name must fail, not block a read.
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        error_ = errno; // open, but nothing known of it: never read
        return true;
    }
    folder_ = S_ISDIR(st.st_mode);
    regular_ = S_ISREG(st.st_mode) && st.st_size >= 0;
    if (!regular_) return true;
    size_ = qint64(st.st_size);
    if (size_ == 0) {
        // Read to its end, so O_NONBLOCK stays: a file that reports 0 may be a stream that
        // waits for more (/proc/kmsg, a tracing pipe), and a read that would wait then
        // fails at once instead of holding the reader, which no cancel could free.
        return true;
    }
    // O_NONBLOCK was only there so that opening a FIFO cannot hang; it goes (F_SETFL sets
    // only the status flags, and that was the one we set) so reads behave the ordinary way.
    ::fcntl(fd, F_SETFL, 0);
    if (std::size_t(size_) > kReadChunk) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
}

void InputFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    regular_ = folder_ = false;
    size_ = -1;
}

qint64 InputFile::readSome(void* buffer, std::size_t len) {
    if (fd_ < 0 || !regular_) return -1;
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, len);
        if (got >= 0) return qint64(got);
        if (errno != EINTR) {
            error_ = errno;
            return -1;
        }
    }
}

bool InputFile::rewind() {
    if (fd_ < 0 || ::lseek(fd_, 0, SEEK_SET) != 0) {
        if (fd_ >= 0) error_ = errno;
        return false;
    }
    return true;
}

ChunkReader::ChunkReader(InputFile& file, Length length)
    : file_(file), left_(length == Length::Reported && file.size() > 0 ? file.size() : -1) {}

std::size_t ChunkReader::chunkCap(std::size_t cap) const {
    if (!file_.isRegular()) return 0;
    return left_ < 0 ? cap : std::size_t(std::min<qint64>(left_, qint64(cap)));
}

qint64 ChunkReader::next(char* buffer, std::size_t cap) {
    if (!file_.isRegular()) return -1;
    if (atEnd()) return 0;
    // A known size is read exactly; otherwise the chunk is filled until the file ends.
    const std::size_t want = left_ < 0 ? cap : std::size_t(std::min<qint64>(left_, qint64(cap)));
    std::size_t got = 0;
    while (got < want) {
        const qint64 n = file_.readSome(buffer + got, want - got);
        if (n < 0) return -1;
        if (n == 0) {
            if (left_ >= 0) return -1; // ended before the size taken at the open
            ended_ = true;
            break;
        }
        got += std::size_t(n);
    }
    done_ += qint64(got);
    if (left_ >= 0) left_ -= qint64(got);
    return qint64(got);
}

void* AllocReadBuffer(std::size_t len) noexcept {
    constexpr std::size_t kPage = 4096;
    return std::aligned_alloc(kPage, (std::max<std::size_t>(len, 1) + kPage - 1) / kPage * kPage);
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
