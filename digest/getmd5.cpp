// SPDX-License-Identifier: GPL-3.0-or-later
#include "getmd5.h"

#include "filesys.h"
#include "hex.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace filemd5 {
namespace {

constexpr std::array<std::uint8_t, 16> kEmptyDigest = {0xd4, 0x1d, 0x8c, 0xd9, 0x8f, 0x00, 0xb2, 0x04,
                                                       0xe9, 0x80, 0x09, 0x98, 0xec, 0xf8, 0x42, 0x7e};

// Fetched once: an implicit fetch per file takes a process-wide lock in OpenSSL 3, which
// a batch of small files on many cores would queue on.
const EVP_MD* Md5() {
    static EVP_MD* const md = EVP_MD_fetch(nullptr, "MD5", nullptr);
    return md;
}

// One context per thread, initialised again for every file instead of made anew.
struct ThreadContext {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~ThreadContext() { EVP_MD_CTX_free(ctx); }
};
thread_local ThreadContext tlsContext;

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool ReadFull(int fd, char* p, std::size_t len) {
    while (len > 0) {
        const ssize_t got = ::read(fd, p, len);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) return false; // ended before the length it had
        p += got;
        len -= std::size_t(got);
    }
    return true;
}

bool Stopped(const std::atomic<bool>* stop) { return stop && stop->load(std::memory_order_relaxed); }

} // namespace

FileDigest HashFile(const QByteArray& nativePath, bool listedRegular, const std::atomic<bool>* stop) {
    FileDigest out;
    if (nativePath.isEmpty()) return out;
    if (!listedRegular) {
        out.size = SafeFileLength(nativePath);
        if (out.size < 0) return out;
        if (out.size == 0) { // never opened
            out.ok = true;
            out.digest = kEmptyDigest;
            return out;
        }
    }
    // O_NONBLOCK so that a FIFO put in a regular file's place cannot hang the open; it
    // changes nothing for reading a regular file, so it is not cleared afterwards.
    int fd;
    do {
        fd = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // An unreadable file still has the size its folder entry tells.
        if (listedRegular) out.size = SafeFileLength(nativePath);
        return out;
    }
    const Descriptor file(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        out.size = -1;
        return out;
    }
    if (listedRegular) out.size = qint64(st.st_size);
    const qint64 length = out.size;
    if (length == 0) {
        out.ok = true;
        out.digest = kEmptyDigest;
        return out;
    }
    if (std::size_t(length) > kReadChunk) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    EVP_MD_CTX* ctx = tlsContext.ctx;
    const EVP_MD* md = Md5();
    if (!ctx || !md || EVP_DigestInit_ex2(ctx, md, nullptr) != 1) return out;
    const std::size_t cap = std::min<std::size_t>(std::size_t(length), kReadChunk);
    ChunkBuffer buffer(cap);
    if (!buffer) return out;
    for (qint64 left = length; left > 0;) {
        if (Stopped(stop)) return out;
        const std::size_t n = std::min<std::size_t>(std::size_t(left), cap);
        if (!ReadFull(fd, buffer.get(), n) || EVP_DigestUpdate(ctx, buffer.get(), n) != 1) return out;
        left -= qint64(n);
    }
    unsigned int got = 0;
    if (EVP_DigestFinal_ex(ctx, out.digest.data(), &got) != 1 || got != out.digest.size()) return out;
    out.ok = true;
    return out;
}

QString GetFileMD5(const QByteArray& nativePath) {
    const FileDigest d = HashFile(nativePath);
    return d.ok ? HexUpper(d.digest.data(), qsizetype(d.digest.size())) : QString();
}

QString GetFileMD5(const QString& path) { return GetFileMD5(NativePath(path)); }

} // namespace filemd5
