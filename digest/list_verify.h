// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Verifying a checksum list (checksum_list.h): every entry's file hashed on worker
// threads with the entry's algorithm, the outcomes handed back in list order. What they
// look like to a person is up to the program showing them. No window here; QtCore at most.

#include "checksum_list.h"
#include "list_file.h"
#include "ordered_results.h"

#include <QByteArray>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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
QByteArray FileDigestOf(const QByteArray& nativePath, Algorithm algorithm,
                        const std::atomic<bool>* stop = nullptr);
QByteArray FileDigestOf(const QByteArray& nativePath, Algorithm algorithm,
                        const std::atomic<bool>* stop, const DigestProvider& provider);

enum class Outcome : std::uint8_t {
    Match,
    Mismatch,
    Unreadable, // missing, not a regular file, or a read failed
};

struct EntryResult {
    std::size_t index = 0; // the entry's place in list order (in ChecksumList::entries)
    Algorithm algorithm = Algorithm::MD5;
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

// Why a list cannot be verified at all.
enum class ListProblem : std::uint8_t {
    None,
    Unreadable, // missing, no access, not a regular file, a read error (a whole read: over 16 MiB)
    NoEntries,  // read, but no line of it gave an entry
    NotStarted, // a job's threads could not be started (Verification::startFailed)
};
// Unreadable, NoEntries or None: what reading the list says before any job starts.
ListProblem ProblemOf(const ChecksumListFile& file);

using WholeListReader = std::function<ChecksumListFile(const std::string& listPath)>;

struct VerifyOptions {
    int workers = 0; // 0: one per core; never more than an in-memory list has entries
    // Test hook: runs in the worker before an entry's file is hashed.
    std::function<void(std::size_t index)> beforeHash;
    const DigestProvider* provider = nullptr; // null: DefaultDigestProvider()
    // Test hook for a job that reads its list: the whole list from this, on the reader's
    // thread, in place of the read in pieces.
    WholeListReader wholeListReader;
};

// Entries handed to workers whose outcomes are not collected yet: never more. A consumer
// that falls behind holds the workers back, and they the list's reading.
inline constexpr std::size_t kVerifyWindow = 16384;
// Entries of a list read ahead of the workers.
inline constexpr std::size_t kVerifyReadAhead = 4096;

// One list being verified. It starts in the constructor. Workers claim the entries in
// list order; the outcomes are handed back strictly in that order, however the work
// finishes. notify runs on a worker when the next outcome in order is ready, or when the
// job has come to its end, and once only until takeReady() collects, so a list of ten
// thousand small files gives the GUI thread a few calls, not ten thousand; it must only
// post (never call takeReady itself). Workers that cannot be started are done without;
// with none at all startFailed() is true from the start and nothing is ever handed back.
class Verification {
public:
    // The entries of a list already read.
    Verification(ChecksumList list, std::string listPath, std::function<void()> notify,
                 VerifyOptions options = {});
    // The list at listPath, of any size, read and parsed in pieces on a thread of its own
    // while the workers verify what it has given so far. About kVerifyReadAhead entries
    // (and one piece's more) wait for a worker and at most kVerifyWindow outcomes for the
    // consumer, so memory does not grow with the list. That thread is not waited for: a
    // list on a hung mount holds only it. startFailed() also when it cannot be started.
    Verification(std::string listPath, std::function<void()> notify, VerifyOptions options = {});
    // Files being hashed are abandoned, not finished (a multi-GiB file costs at most one
    // chunk); no notify runs after it returns.
    ~Verification();
    Verification(const Verification&) = delete;
    Verification& operator=(const Verification&) = delete;

    struct Batch {
        std::vector<EntryResult> results; // in list order, continuing the previous batch
        bool finished = false;            // nothing more will come
        // Once finished: NoEntries when the list gave none; Unreadable when it could not
        // be opened or read to its end (the results handed back are those of the entries
        // read before that); None otherwise, and when the start failed.
        ListProblem problem = ListProblem::None;
    };
    // The outcomes ready so far in order, removed from the job. Cheap when none is ready.
    Batch takeReady();
    // Stops the workers and the list's reading soon without waiting for them; what they
    // were hashing is never handed back, so a cancelled job may never report finished:
    // destroy it.
    void cancel();

    bool startFailed() const { return startFailed_; }
    int workers() const { return int(threads_.size()); }
    // Counts over everything handed back so far; the line counts once finished.
    Tally tally() const;
    // Once finished: EntriesDigest of the entries the list gave (listsig), to hold against
    // the text a signature vouches for; empty before.
    std::string entriesDigest() const;

private:
    struct Feed;
    static void ReadList(Feed& feed, const std::string& listPath, const WholeListReader& whole);
    void startWorkers(int wanted);
    void work();

    const std::string listPath_;
    const VerifyOptions options_;
    const DigestProvider* provider_;

    std::shared_ptr<Feed> feed_;    // shared with the list's reader, if any
    std::atomic<bool> stop_{false}; // also read by running hashes, which then give up
    std::atomic<bool> endTold_{false};

    struct Slot {
        EntryResult result;
        bool end = false; // no entry: the list's end, numbered after its last entry
    };
    OrderedResults<Slot> checked_; // one per entry, numbered as the entries, then the end

    mutable std::mutex mu_;
    Tally tally_; // under mu_

    std::vector<std::thread> threads_;
    bool startFailed_ = false;
};

} // namespace listverify
