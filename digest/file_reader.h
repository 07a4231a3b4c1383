// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Opening a file and reading it front to back: the one way every engine reads a file
// (Kestrune's one read, Pindlow's batch MD5, the checksum lists and their verification).

#include <QByteArray>

#include <atomic>
#include <cstddef>
#include <cstdint>

// Bytes read per system call. Progress is counted in the routines' own logical blocks;
// this only sets how much one read() moves.
inline constexpr std::size_t kReadChunk = std::size_t(1) << 20;

inline bool StopRequested(const std::atomic<bool>* stop) { return stop && stop->load(std::memory_order_relaxed); }

// A file opened read-only for one front-to-back pass, and what its descriptor says about
// it, so that the type, the size and every byte read belong to the same file whatever
// happens to the name meanwhile. Opening never blocks (a FIFO would wait for a writer)
// and never makes the file our controlling tty; only a regular file is ever read.
class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool open(const char* nativePath);
    bool open(const QByteArray& nativePath) { return open(nativePath.constData()); }
    void close();
    bool isOpen() const { return fd_ >= 0; }
    // errno of the open, or of the last read, that failed; 0 when none did.
    int error() const { return error_; }
    // For asking more of the opened file (statx for its times); -1 when closed.
    int descriptor() const { return fd_; }
    bool isRegular() const { return regular_; }
    bool isFolder() const { return folder_; }
    // The length a regular file reports; -1 for anything else. 0 is not always empty:
    // see ChunkReader.
    qint64 size() const { return size_; }

    // One read(2) of up to len bytes, retried when a signal interrupts it: the bytes read,
    // 0 at the end, -1 on an error or when the file is not a regular one.
    qint64 readSome(void* buffer, std::size_t len);
    // Back to the first byte, for a second pass over the same file; false when it fails.
    bool rewind();

private:
    int fd_ = -1;
    int error_ = 0;
    bool regular_ = false, folder_ = false;
    qint64 size_ = -1;
};

// The bytes of a regular file, one chunk after another, from where the file stands.
// Reported: the size taken at the open, exactly; a file that ends before it is a
// failure, bytes it grew by afterwards are not read. A reported size of 0 is not
// trusted (/proc, /sys and some FUSE and network file systems report 0 for files that
// have content): such a file, and every file read ToEnd, is read until read() gives
// nothing more; one that would make the read wait for more (a stream such as
// /proc/kmsg) fails instead.
class ChunkReader {
public:
    enum class Length { Reported, ToEnd };
    explicit ChunkReader(InputFile& file, Length length = Length::Reported);

    // Fills buffer with the next cap bytes, fewer only for the last chunk: their count,
    // 0 once everything is read, -1 when a read fails or the file ends before its size.
    qint64 next(char* buffer, std::size_t cap);
    qint64 done() const { return done_; }
    // Everything is read: the next call would give 0.
    bool atEnd() const { return left_ == 0 || ended_; }
    // The most a chunk of at most cap bytes can hold of this file.
    std::size_t chunkCap(std::size_t cap) const;

private:
    InputFile& file_;
    qint64 left_;     // bytes still to read; -1: until the end
    qint64 done_ = 0;
    bool ended_ = false;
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

// A whole regular file, as ChunkReader gives it, in kReadChunk pieces through one
// per-thread buffer: consume(data, len, doneAfter) -> bool for each. stop is looked at
// before every read. The bytes read, or -1 when a read fails, the file ends before its
// size, consume refuses or stop turned true.
template <class Consume>
qint64 ReadInChunks(InputFile& file, Consume&& consume, const std::atomic<bool>* stop = nullptr) {
    ChunkReader reader(file);
    // Page-aligned: the kernel's copy out of the page cache runs at a fraction of its
    // speed into a buffer that is not cache-line aligned (malloc's large blocks start
    // 16 bytes into a page), and that copy is most of the cost of a CRC pass.
    if (!file.isRegular()) return -1;
    const std::size_t cap = reader.chunkCap(kReadChunk);
    ChunkBuffer buffer(cap);
    if (!buffer) return -1;
    while (!reader.atEnd()) {
        if (StopRequested(stop)) return -1;
        const qint64 n = reader.next(buffer.get(), cap);
        if (n < 0) return -1;
        if (n > 0 && !consume(static_cast<const char*>(buffer.get()), std::size_t(n), reader.done())) return -1;
    }
    return reader.done();
}
