#include "batchmd5.h"

#include "filesys.h"
#include "getmd5.h"

namespace batchmd5 {

Pool::Pool(int workers) {
    if (workers <= 0) workers = int(std::thread::hardware_concurrency());
    if (workers <= 0) workers = 2;
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
}

Pool::~Pool() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
        jobs_.clear();
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
}

void Pool::setNotify(std::function<void()> notify) {
    std::lock_guard lock(mu_);
    notify_ = std::move(notify);
}

void Pool::enqueue(const QByteArray& path) {
    {
        std::lock_guard lock(mu_);
        jobs_.emplace_back(nextSeq_++, path);
    }
    cv_.notify_one();
}

std::vector<Result> Pool::takeReady() {
    std::vector<Result> out;
    std::lock_guard lock(mu_);
    for (auto it = done_.begin(); it != done_.end() && it->first == nextDeliver_; it = done_.erase(it)) {
        out.push_back(std::move(it->second));
        ++nextDeliver_;
    }
    notified_ = false;
    return out;
}

qint64 Pool::queued() const {
    std::lock_guard lock(mu_);
    return nextSeq_;
}

qint64 Pool::delivered() const {
    std::lock_guard lock(mu_);
    return nextDeliver_;
}

void Pool::work() {
    for (;;) {
        std::pair<qint64, QByteArray> job;
        {
            std::unique_lock lock(mu_);
            cv_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
            if (stop_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        if (beforeHash_) beforeHash_(job.second);
        Result r{job.second, mod_GetMD5::GetFileMD5(job.second, &stop_), SafeFileLength(job.second)};
        std::function<void()> notify;
        {
            std::lock_guard lock(mu_);
            done_.emplace(job.first, std::move(r));
            if (!notified_ && done_.begin()->first == nextDeliver_) {
                notified_ = true;
                notify = notify_;
            }
        }
        if (notify) notify();
    }
}

} // namespace batchmd5
