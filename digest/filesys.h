// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <memory>
#include <new>

// Paths reach the kernel as bytes. Callers that hold raw bytes (argv, decoded file URLs)
// pass them unchanged, so names that are not valid UTF-8 still open. A path kept as text
// comes from PathFromNative, which holds each byte that is not valid UTF-8 as the lone
// surrogate U+DC80 + byte (the "surrogateescape" of Python); NativePath gives the same
// bytes back. Text without such surrogates encodes exactly as QFile would.
QByteArray NativePath(const QString& path);
QString PathFromNative(const QByteArray& bytes);
// The path as a person should see it: escaped bytes shown as U+FFFD.
QString DisplayPath(const QString& path);

// Length of a regular file in bytes; -1 when it cannot be had (missing, unreadable
// folder on the way, or not a regular file: FIFOs, sockets, devices and folders have
// no length we would trust).
qint64 SafeFileLength(const QByteArray& nativePath);
inline qint64 SafeFileLength(const QString& path) { return SafeFileLength(NativePath(path)); }

// Bytes the file routines read per system call. Progress is counted in the routines'
// own logical blocks; this only sets how much one read() moves.
inline constexpr std::size_t kReadChunk = std::size_t(1) << 20;

// A file opened read-only for one front-to-back pass. Opening never blocks (a FIFO
// would otherwise wait for a writer) and never makes the file our controlling tty.
class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool open(const QByteArray& nativePath);
    bool isOpen() const { return fd_ >= 0; }
    // The open descriptor, for asking about the file that was opened (fstat, statx); -1
    // when closed. Reads go through readExact.
    int descriptor() const { return fd_; }
    void close();
    // Fills exactly len bytes; false on an error or when the file ends first.
    bool readExact(void* buffer, std::size_t len);

private:
    int fd_ = -1;
    bool regular_ = false; // only a regular file is ever read
};

// Page-aligned scratch for the chunk loop; null when it cannot be had.
void* AllocReadBuffer(std::size_t len) noexcept;
struct ReadBufferFree {
    void operator()(void* p) const noexcept;
};

// A read buffer of at most kReadChunk bytes. Each thread keeps one and lends it out:
// allocating a fresh megabyte per file costs an mmap, page faults and an munmap whose
// TLB shootdown stalls every other thread, which capped a batch of small files on many
// cores at a fraction of what the cores could hash. A nested use on the same thread (a
// routine run from inside another's yield) gets a buffer of its own.
class ChunkBuffer {
public:
    explicit ChunkBuffer(std::size_t len);
    ~ChunkBuffer();
    ChunkBuffer(const ChunkBuffer&) = delete;
    ChunkBuffer& operator=(const ChunkBuffer&) = delete;
    explicit operator bool() const { return data_ != nullptr; }
    char* get() const { return data_; }

private:
    char* data_ = nullptr;
    bool borrowed_ = false;
};

// Reads the first `length` bytes of an open file in kReadChunk pieces and hands each to
// consume(data, len, doneAfter) -> bool. False when a read fails, the file ends early
// or consume refuses. One buffer for the whole pass, so memory stays constant.
template <class Consume>
bool ReadInChunks(ReadOnlyFile& file, qint64 length, Consume&& consume) {
    if (length <= 0) return length == 0;
    const std::size_t cap = std::size_t(length) < kReadChunk ? std::size_t(length) : kReadChunk;
    // Page-aligned: the kernel's copy out of the page cache runs at a fraction of its
    // speed into a buffer that is not cache-line aligned (malloc's large blocks start
    // 16 bytes into a page), and that copy is most of the cost of a CRC pass.
    ChunkBuffer buffer(cap);
    if (!buffer) return false;
    qint64 done = 0;
    while (done < length) {
        std::size_t n = std::size_t(length - done) < cap ? std::size_t(length - done) : cap;
        if (!file.readExact(buffer.get(), n)) return false;
        done += qint64(n);
        if (!consume(static_cast<const char*>(buffer.get()), n, done)) return false;
    }
    return true;
}
