// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ordered_results.h"

#include <QByteArray>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <dirent.h>

// MD5 of many files on every core, handed back in the order they were queued. Each
// worker streams one file at a time, so memory is one read buffer per worker whatever
// the files' sizes. Folders are listed by the workers too, a slice at a time, so the
// thread that queues them never waits for a listing. Results not yet taken are capped
// (kMaxWaiting): past that the workers wait for the caller, so a folder of millions of
// files costs the pool the same memory as one of thousands.
namespace batchmd5 {

struct Result {
    enum class Kind : std::uint8_t {
        File, // one file's outcome
        End,  // every result queued before the matching markEnd() has been handed back
    };
    Kind kind = Kind::File;
    bool hashed = false; // digest holds the file's MD5
    std::array<std::uint8_t, 16> digest{};
    qint64 size = -1; // the regular file's length; -1 when it cannot be had
    QByteArray path;
};

class Pool {
public:
    // workers 0: one per core. Workers that cannot be started are done without: the
    // pool runs on those that did, tries again for the missing ones when new work comes
    // to an empty queue, and with none at all hands every file back as a failure.
    explicit Pool(int workers = 0);
    ~Pool(); // files being hashed are abandoned, not finished; no notify after it returns
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // Called from a worker when the next result in order becomes ready; called once
    // until takeReady() collects, so a batch of small files does not flood the caller.
    void setNotify(std::function<void()> notify);

    // A file: its result comes whatever the path names.
    void enqueue(const QByteArray& path);
    // A dropped entry: a folder stands for every entry directly inside it that is not a
    // folder itself (links followed), hidden ones included, in the order the listing
    // gives them; FIFOs, sockets, devices and links that lead nowhere get a failure
    // without ever being opened. Anything else but nothing at all is a file. A path that
    // names nothing gives no result.
    void enqueueDropped(const QByteArray& path);
    // An End result once everything queued so far has been handed back.
    void markEnd();

    // Results finished but not taken (or still being worked on behind one not finished)
    // at which the workers stop starting files until some are taken.
    static constexpr std::size_t kMaxWaiting = 16384;

    // The results ready so far, in queue order, removed from the pool.
    std::vector<Result> takeReady();
    // At most max of them; more says whether further ones were ready. Notify is called
    // again only once a result becomes ready after this, so a caller that leaves some
    // behind comes back for them itself.
    struct Ready {
        std::vector<Result> results;
        bool more = false;
    };
    Ready takeReady(std::size_t max);
    int workers() const;

    // Test hook: runs in the worker before a file is hashed.
    void setBeforeHash(std::function<void(const QByteArray&)> hook) { beforeHash_ = std::move(hook); }

private:
    struct Job {
        enum class Kind : std::uint8_t { File, Regular, NotRegular, Dropped, End };
        Kind kind;
        QByteArray path;
    };

    void push(Job job);
    void startWorkers();
    void work();
    void run(std::unique_lock<std::mutex>& lock, bool hash);
    void listSlice(std::unique_lock<std::mutex>& lock);
    // Under mu_: results handed out and not yet taken, finished or not.
    bool atCap() const { return std::size_t(nextSeq_ - results_.taken()) >= kMaxWaiting; }

    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Job> jobs_;
    // A dropped entry at the front being turned into its files: their jobs go in ahead
    // of it, a slice at a time. gate_ is its index in jobs_ (-1: none); listing_ says a
    // worker is reading the next slice; dir_ is the open listing.
    qsizetype gate_ = -1;
    bool listing_ = false;
    DIR* dir_ = nullptr;
    QByteArray dirPath_;
    OrderedResults<Result> results_;
    qint64 nextSeq_ = 0;
    std::atomic<bool> stop_{false}; // also read by running hashes, which then give up
    std::function<void(const QByteArray&)> beforeHash_;
    int wanted_ = 0;
    std::vector<std::thread> threads_; // grown by the thread that pushes work only
    std::atomic<int> started_{0};      // threads_.size(), for the workers to read
};

} // namespace batchmd5
