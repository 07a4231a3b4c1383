#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// MD5 of many files on every core, handed back in the order they were queued.
// Each worker streams one file at a time through GetFileMD5, so memory is one read
// buffer per worker whatever the files' sizes.
namespace batchmd5 {

struct Result {
    QByteArray path;
    QString digest; // GetFileMD5's text: "" on failure
    qint64 size = -1; // SafeFileLength: -1 when it cannot be had
};

class Pool {
public:
    explicit Pool(int workers = 0); // 0: one per core
    ~Pool(); // files being hashed are abandoned, not finished
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // Called from a worker when the next result in order becomes ready; called once
    // until takeReady() collects, so a batch of small files does not flood the caller.
    void setNotify(std::function<void()> notify);
    void enqueue(const QByteArray& path);
    // The results ready so far, in queue order, removed from the pool.
    std::vector<Result> takeReady();
    qint64 queued() const;    // files queued since the start
    qint64 delivered() const; // results handed back by takeReady
    bool idle() const { return delivered() == queued(); }
    int workers() const { return int(threads_.size()); }

    // Test hook: runs in the worker before a file is hashed.
    void setBeforeHash(std::function<void(const QByteArray&)> hook) { beforeHash_ = std::move(hook); }

private:
    void work();

    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::pair<qint64, QByteArray>> jobs_;
    std::map<qint64, Result> done_;
    qint64 nextSeq_ = 0, nextDeliver_ = 0;
    bool notified_ = false;
    std::atomic<bool> stop_{false}; // also read by running hashes, which then give up
    std::function<void()> notify_;
    std::function<void(const QByteArray&)> beforeHash_;
    std::vector<std::thread> threads_;
};

} // namespace batchmd5
