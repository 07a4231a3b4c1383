// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Verifying a checksum list (checksum_list.h): every entry's file hashed on worker
// threads with the entry's algorithm, the outcomes handed back in list order, and the
// texts of the blocks that show them. No window here; QtCore at most.

#include "checksum_list.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class DigestProvider;

namespace listverify {

// The digest of a regular file's bytes with a list's algorithm: the raw digest (CRC32 as
// four big-endian bytes, so that its hex is the one SFV lists hold), empty on any
// failure: missing, unreadable, not a regular file (a FIFO, device or folder is opened
// without blocking and never read), shorter than it was when opened, or *stop turned
// true. Streams one per-thread buffer, so memory stays constant whatever the size; the
// stop flag is looked at between chunks.
QByteArray FileDigestOf(const QByteArray& nativePath, ChecksumAlgorithm algorithm,
                        const std::atomic<bool>* stop = nullptr);
QByteArray FileDigestOf(const QByteArray& nativePath, ChecksumAlgorithm algorithm,
                        const std::atomic<bool>* stop, const DigestProvider& provider);

enum class Outcome : std::uint8_t {
    Match,      // 正确
    Mismatch,   // 错误
    Unreadable, // 无法读取: missing, not a regular file, or a read failed
};

struct EntryResult {
    std::size_t index = 0; // in ChecksumList::entries
    ChecksumAlgorithm algorithm = ChecksumAlgorithm::MD5;
    Outcome outcome = Outcome::Unreadable;
    QByteArray digest; // what the file gave (raw); empty when Unreadable
    QByteArray name;   // the entry's name as the list gives it, bytes
};

// Counts of what has been handed back, and the list's lines that gave no entry.
struct Tally {
    qint64 matched = 0, mismatched = 0, unreadable = 0;
    int unreadableLines = 0;  // ChecksumList::unreadableLines
    int unsupportedLines = 0; // ChecksumList::unsupportedLines
};

// Starts one thread running body; throws std::system_error, as std::thread does, when no
// thread can be had.
using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

struct VerifyOptions {
    int workers = 0;          // 0: one per core; never more than the list has entries
    ThreadStarter startThread; // empty: std::thread
    // Test hook: runs in the worker before an entry's file is hashed.
    std::function<void(std::size_t index)> beforeHash;
    const DigestProvider* provider = nullptr; // null: DefaultDigestProvider()
};

// One list being verified. It starts in the constructor. Workers claim the entries in
// list order; the outcomes are handed back strictly in that order, however the work
// finishes. notify runs on a worker when the next outcome in order is ready, and once
// only until takeReady() collects, so a list of ten thousand small files gives the GUI
// thread a few calls, not ten thousand; it must only post (never call takeReady itself).
// Workers that cannot be started are done without; with none at all startFailed() is
// true from the start and nothing is ever handed back.
class Verification {
public:
    Verification(ChecksumList list, std::string listPath, std::function<void()> notify,
                 VerifyOptions options = {});
    // Files being hashed are abandoned, not finished (a multi-GiB file costs at most one
    // chunk); no notify runs after it returns.
    ~Verification();
    Verification(const Verification&) = delete;
    Verification& operator=(const Verification&) = delete;

    struct Batch {
        std::vector<EntryResult> results; // in list order, continuing the previous batch
        bool finished = false;            // nothing more will come
    };
    // The outcomes ready so far in order, removed from the job. Cheap when none is ready.
    Batch takeReady();
    // Stops the workers soon without waiting for them; what they were hashing is never
    // handed back, so a cancelled job may never report finished: destroy it.
    void cancel();

    bool startFailed() const { return threads_.empty() && !list_.entries.empty(); }
    int workers() const { return int(threads_.size()); }
    std::size_t entryCount() const { return list_.entries.size(); }
    // Counts over everything handed back so far.
    Tally tally() const;

private:
    struct Slot {
        bool filled = false;
        Outcome outcome = Outcome::Unreadable;
        QByteArray digest;
    };
    void work();

    const ChecksumList list_;
    const std::string listPath_;
    const std::function<void()> notify_;
    const VerifyOptions options_;
    const DigestProvider* provider_;

    std::atomic<std::size_t> next_{0}; // the next entry a worker claims
    std::atomic<bool> stop_{false};    // also read by running hashes, which then give up

    mutable std::mutex mu_;
    std::vector<Slot> slots_; // one per entry
    std::size_t delivered_ = 0;
    bool notified_ = false;
    Tally tally_;

    std::vector<std::thread> threads_;
};

// The texts the window appends. Each block and line ends in CR LF. A name is shown as
// the results box shows paths: bytes that are not UTF-8 as U+FFFD, control characters
// (a name may hold a line break) as "?", so that no name can forge a line of its own.
QString ShownName(const QByteArray& nameBytes);

// "正确", "错误" or "无法读取".
QString OutcomeWord(Outcome outcome);

// One entry. Long form, three lines for an MD5 entry, two for any other algorithm:
//   NAME / DIGEST / 校验结果 WORD
// brief form (easyMode), one line, the word padded to the width of "无法读取":
//   WORD  DIGEST  NAME
// DIGEST is the computed MD5 in upper case (lower with lower), or the batch tool's
// aligned failure text when the file could not be read.
QString EntryBlock(const EntryResult& result, bool easyMode, bool lower);

// "校验完成: 正确 N 个, 错误 N 个, 无法读取 N 个", then ", 无法识别的行 N 行" and
// ", 不支持的算法 N 行" when there are any.
QString SummaryLine(const Tally& tally);

// The block for a list that cannot be verified at all: "无法读取校验列表: PATH" when it
// cannot be read (missing, no access, not a regular file, over 16 MiB, a read error),
// "校验列表中没有可校验的条目: PATH" when it holds no entry. Empty when it can be
// verified.
QString ListProblemBlock(const std::string& listPath, const ChecksumListFile& file);

// "无法开始校验: PATH", for a job whose workers could not be started.
QString NotStartedBlock(const std::string& listPath);

} // namespace listverify
