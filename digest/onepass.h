#pragma once

#include "filesys.h"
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
#include <thread>
#include <vector>

// One read of a file feeds the MD digest, the SHA digest and the CRC-32 at once: a
// reader thread fills a small ring of buffers and one worker per digest consumes each
// buffer, so the file is read once, memory stays at the ring's size, and the slowest
// digest sets the pace. Each digest's text and strip outcome follow the rules of its
// own file routine (HashFile or GetCRC32Hash_File), so a window can show exactly what
// running the three routines one after the other would have shown.
namespace onepass {

enum Slot { MD = 0, SHA = 1, CRC = 2 };
inline constexpr int kSlots = 3;

struct Request {
    QByteArray path;                          // native bytes
    Algorithm md = Algorithm::MD5;
    Algorithm sha = Algorithm::SHA1;
    std::array<bool, kSlots> want{true, true, true};
    bool lowerHash = false;
    const DigestProvider* provider = nullptr; // null: DefaultDigestProvider()
    std::function<void()> afterLength;        // test hook: runs on the reader after the length is taken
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

class Hasher {
public:
    explicit Hasher(Request request);
    ~Hasher(); // stops and joins
    Hasher(const Hasher&) = delete;
    Hasher& operator=(const Hasher&) = delete;

    // Called from worker threads whenever a digest finishes or makes progress; keep it
    // cheap and thread-safe (post to the window's thread).
    void setNotify(std::function<void()> notify) { notify_ = std::move(notify); }
    void start();
    void wait();
    void cancel(); // stop reading; unfinished digests end as failures
    bool finished() const;
    Snapshot snapshot() const;
    Outcome outcome(Slot slot) const; // valid once snapshot().finished[slot]

private:
    struct Chunk {
        std::unique_ptr<char, ReadBufferFree> data;
        std::size_t len = 0;
    };
    void run();
    void readerLoop(ReadOnlyFile& file, qint64 length);
    void consume(int slot, qint64 length);
    void finish(int slot, Outcome outcome);
    void ping() const {
        if (notify_) notify_();
    }

    Request req_;
    std::function<void()> notify_;
    std::thread reader_;
    std::vector<std::thread> workers_;

    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::vector<Chunk> ring_;
    qint64 produced_ = 0;                        // chunks written
    bool readDone_ = false, readFailed_ = false;
    std::array<qint64, kSlots> consumed_{};      // chunks each worker finished
    std::atomic<bool> cancel_{false};

    std::atomic<qint64> length_{-1};
    std::array<std::atomic<qint64>, kSlots> doneBytes_{};
    std::array<std::atomic<bool>, kSlots> finished_{};
    std::array<Outcome, kSlots> outcomes_{};
    std::array<std::unique_ptr<DigestState>, kSlots> states_{};
    uint32_t crcReg_ = 0xFFFFFFFFu;
};

// Turns a Hasher's progress into the strip calls of the one-after-the-other routines:
// the MD stage (start, a draw at every 512th 32 KiB block, fill or clear), then the SHA
// stage, then the CRC stage (a draw of (i / B) * 0.5 after every whole 32 MiB block),
// each draw followed by the sink's yield as in the routines. A stage whose digest is
// already done plays out at once. Not re-entrant: a sink whose yield runs events must
// not let those events call step() again. Call step() whenever there
// is news; it returns true once every wanted stage has ended.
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
