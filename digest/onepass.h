// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "crc32.h"
#include "file_reader.h"
#include "progress.h"
#include "provider.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// One read of a file feeds the MD digest, the SHA digest and the CRC-32 at once: a
// reader thread fills a small ring of buffers and one worker per digest consumes each
// buffer, so the file is read once, memory stays at the ring's size, and the slowest
// digest sets the pace.
//
// What each digest ends with (its text, and whether its strip stage ends filled or
// cleared):
//   - the algorithm cannot be had from the provider: "None", filled;
//   - the file cannot be opened: "None", filled; only the CRC looks at the name's length
//     then: cleared when there is none, "00000000" when it is 0;
//   - the opened file is not a regular one (FIFO, device, folder): "None", cleared;
//   - a read fails or ends before the length taken at the open, or the hasher is
//     cancelled: "None", cleared, for every digest still running;
//   - a regular file that reports a length of 0 is read to its end (/proc and others
//     report 0 for files that have content): its digests are of what it held, and its
//     strip draws nothing, as for any file under 16 MiB;
//   - the provider refuses data or gives no digest: "None", filled;
//   - otherwise the digest in upper case (lower with lowerHash), filled; the CRC of an
//     empty file is "00000000".
//
// A fourth digest can ride along in the same read (a checksum list's algorithm that none
// of the three is): it is chosen once the file is known to be readable, on a thread of its
// own while the read begins, and it draws nothing on the strip.
namespace onepass {

// MD, SHA and CRC are the shown digests and the strip's stages; EXTRA is the one that
// rides along.
enum Slot { MD = 0, SHA = 1, CRC = 2, EXTRA = 3 };
inline constexpr int kSlots = 3;
inline constexpr int kAllSlots = 4;

// The strip's schedules: the MD and SHA stages draw every 512 blocks of 32 KiB (16 MiB)
// at i / B, the CRC stage after every whole 32 MiB block at (i / B) x 0.5.
inline constexpr DrawSchedule kDigestSchedule{32768, 512, 1.0};
inline constexpr DrawSchedule kCrcSchedule{33554432, 1, 0.5};

// The caption a stage starts with; the MD stage is named after the MD row's label.
QString StageCaption(Slot slot, const QString& mdCaption);

// The digest of the EXTRA slot: CRC-32, or an engine's algorithm.
struct ExtraDigest {
    bool crc = false;
    Algorithm algorithm = Algorithm::MD5; // when !crc
};

struct Request {
    Algorithm md = Algorithm::MD5;
    Algorithm sha = Algorithm::SHA1;
    std::array<bool, kSlots> want{true, true, true};
    bool lowerHash = false;
    const DigestProvider* provider = nullptr; // null: DefaultDigestProvider()
    // Set: called once, only for an open regular file, on a thread of its own while the
    // first megabytes are read (on the reader, before it reads, when no thread can start);
    // it names the EXTRA digest or none. The reader keeps its ring of buffers until the
    // answer, so the extra digest still starts at the file's first byte, and waits for it
    // at the end unless cancelled. A cancel does not wait for it: it may still run after
    // the hasher is gone, so it must own everything it uses. Unset: no EXTRA digest.
    std::function<std::optional<ExtraDigest>()> chooseExtra;
};

struct FileTime {
    bool known = false; // false: not open, or the file system keeps no such time
    qint64 seconds = 0; // since 1970-01-01 00:00 UTC
    qint64 nanoseconds = 0;
};

// A file opened once (InputFile), and what that one descriptor says about it, so that
// its length, its times and its bytes all belong to the same file whatever happens to
// the name meanwhile. When it cannot be opened, a look-up of the name still tells a
// folder and a regular file's length; nothing is read then.
class Source {
public:
    explicit Source(const QByteArray& path);
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    bool isOpen() const { return file_.isOpen(); }
    bool isFolder() const { return folder_; }
    // As reported: -1 for what is not a regular file, or nothing there; 0 is not always
    // empty (Hasher::length() tells once read).
    qint64 length() const { return length_; }
    FileTime birthTime() const { return birth_; }
    FileTime modifyTime() const { return modified_; }
    InputFile& file() { return file_; }

private:
    InputFile file_;
    bool folder_ = false;
    qint64 length_ = -1;
    FileTime birth_, modified_;
};

enum class StripEnd { Filled, Cleared };

struct Outcome {
    QString text;
    StripEnd end = StripEnd::Filled;
};

struct Snapshot {
    qint64 length = -1;                       // -1 until known (or when it cannot be had)
    std::array<qint64, kSlots> done{};        // bytes each digest has consumed
    std::array<bool, kSlots> finished{};
};

// Its threads start through TryStartThread. A process may be out of threads (a pids
// limit, RLIMIT_NPROC): a worker that cannot start has its digest computed on the reader
// between reads, and a reader that cannot start ends every digest as a failed read.
class Hasher {
public:
    // Reads `source` from its start; the source must outlive the hasher.
    Hasher(Request request, Source& source);
    ~Hasher(); // cancels and joins
    Hasher(const Hasher&) = delete;
    Hasher& operator=(const Hasher&) = delete;

    // Called from the hasher's threads (and from start() when no thread can be had)
    // whenever a digest finishes or passes a 16 MiB mark; keep it cheap and thread-safe
    // (post to the window's thread). Set it before start().
    void setNotify(std::function<void()> notify) { notify_ = std::move(notify); }
    void start();
    void wait();
    void cancel(); // stops reading within a slice; unfinished digests end as failed reads
    bool finished() const; // every wanted digest, the EXTRA one included, has ended
    Snapshot snapshot() const; // the shown digests only
    // The file's length as the digests took it: the length reported at the open, or, for
    // a file that reported 0, the bytes up to its end once the read got there; -1 for what
    // is not a regular file.
    qint64 length() const;
    // Valid once that digest finished (for EXTRA: once finished() is true; "None" when
    // chooseExtra named none or was never asked, empty when there is no chooseExtra).
    Outcome outcome(Slot slot) const;

private:
    struct Chunk {
        std::unique_ptr<char, ReadBufferFree> data;
        std::size_t len = 0;
    };
    enum class Fed { Ok, Refused, Cancelled };
    void run();
    void runOn(Source& source);
    void readerLoop(InputFile& file);
    void consume(int slot);
    void askExtra();
    bool takeAnswer(std::unique_lock<std::mutex>& lock, std::optional<ExtraDigest>& answer);
    bool takeExtra(std::optional<ExtraDigest> extra);
    void awaitExtra();
    Fed feed(int slot, const char* data, std::size_t len);
    void advanceBytes(int slot, qint64 bytes);
    void conclude(int slot);
    void finish(int slot, Outcome outcome);
    void failPending(StripEnd end);
    bool wanted(int slot) const { return slot < kSlots ? req_.want[std::size_t(slot)] : bool(req_.chooseExtra); }
    bool pending(int slot) const;
    void ping() const {
        if (notify_) notify_();
    }

    Request req_;
    Source* source_;
    std::function<void()> notify_;
    bool started_ = false;
    bool extraOpen_ = false; // reader only: chooseExtra was asked and its answer not yet taken
    std::thread reader_;
    std::vector<std::thread> workers_;
    std::array<bool, kAllSlots> onReader_{}; // computed on the reader: its worker did not start

    // Shared with the thread that chooses the EXTRA digest, which may outlive the hasher.
    struct Sync {
        std::mutex mu;
        std::condition_variable cv;
        bool answered = false; // under mu
        std::optional<ExtraDigest> answer;
    };
    std::shared_ptr<Sync> sync_ = std::make_shared<Sync>();
    std::mutex& mu_ = sync_->mu;
    std::condition_variable& cv_ = sync_->cv;
    std::vector<Chunk> ring_;
    qint64 produced_ = 0;                        // chunks written
    bool readDone_ = false, readFailed_ = false;
    qint64 readTo_ = -1; // bytes read once the reader got to the end; -1 until then
    // Chunks each digest finished. EXTRA's stays 0 until chooseExtra answers, which
    // keeps the ring's first buffers for it.
    std::array<qint64, kAllSlots> consumed_{};
    std::atomic<bool> cancel_{false};

    std::atomic<qint64> length_{-1};   // as reported
    std::atomic<qint64> readLength_{-1}; // readTo_, for length()
    std::array<std::atomic<qint64>, kAllSlots> doneBytes_{};
    std::array<std::atomic<bool>, kAllSlots> finished_{};
    std::array<Outcome, kAllSlots> outcomes_{};
    std::array<std::unique_ptr<DigestState>, kAllSlots> states_{};
    Crc32 crc_;
    bool extraCrc_ = false; // EXTRA is a CRC-32, in extraCrc32_; set before it is fed
    Crc32 extraCrc32_;
};

// Turns a Hasher's progress into the strip's stages one after the other: the MD stage
// (start, a draw on kDigestSchedule, fill or clear), then the SHA stage, then the CRC
// stage (kCrcSchedule). A stage whose digest is already done plays out at once, so the
// strip shows the same states however the digests raced. Call step() whenever there is
// news; it returns true once every wanted stage has ended.
class StageReplay {
public:
    StageReplay(ProgressSink* sink, std::array<bool, kSlots> want, QString mdCaption);
    bool step(const Hasher& hasher);
    bool done() const { return stage_ >= kSlots; }

private:
    bool advance(const Snapshot& s, const Hasher& hasher);
    void nextStage();
    ProgressSink* sink_;
    std::array<bool, kSlots> want_;
    QString mdCaption_;
    int stage_ = -1;
    bool started_ = false;
    qint64 drawnTo_ = 0; // bytes of the current stage whose draws are done
};

} // namespace onepass
