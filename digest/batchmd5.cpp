// SPDX-License-Identifier: GPL-3.0-or-later
#include "batchmd5.h"

#include "filesys.h"
#include "getmd5.h"
#include "thread_start.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include <sys/stat.h>

namespace batchmd5 {
namespace {
// Entries read from a listing at a time, and how few files may be left ahead of the
// listing before a worker reads its next slice while the others go on hashing.
constexpr std::size_t kSlice = 2048;
constexpr qsizetype kLowWater = 1024;
// Files a worker takes at once while they go fast, and what counts as fast: a small file
// from the page cache takes some ten microseconds.
constexpr std::size_t kBatch = 16;
constexpr auto kFastFile = std::chrono::microseconds(200);
} // namespace

Pool::Pool(int workers) {
    if (workers <= 0) workers = int(std::thread::hardware_concurrency());
    wanted_ = workers > 0 ? workers : 2;
    startWorkers();
}

Pool::~Pool() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
        jobs_.clear();
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
    if (dir_) ::closedir(dir_);
}

void Pool::startWorkers() {
    threads_.reserve(std::size_t(wanted_)); // a started thread is never dropped by a failed push
    while (int(threads_.size()) < wanted_) {
        std::optional<std::thread> t = TryStartThread([this] { work(); });
        if (!t) break; // out of threads or processes for now; what did start does the work
        threads_.push_back(std::move(*t));
        started_.fetch_add(1, std::memory_order_relaxed);
    }
}

void Pool::setNotify(std::function<void()> notify) { results_.setNotify(std::move(notify)); }

int Pool::workers() const { return int(threads_.size()); }

void Pool::enqueue(const QByteArray& path) { push({Job::Kind::File, path}); }
void Pool::enqueueDropped(const QByteArray& path) { push({Job::Kind::Dropped, path}); }
void Pool::markEnd() { push({Job::Kind::End, QByteArray()}); }

void Pool::push(Job job) {
    std::unique_lock lock(mu_);
    if (jobs_.empty() && int(threads_.size()) < wanted_) {
        lock.unlock();
        startWorkers();
        lock.lock();
    }
    jobs_.push_back(std::move(job));
    if (threads_.empty()) {
        run(lock, false);
        return;
    }
    lock.unlock();
    cv_.notify_one();
}

std::vector<Result> Pool::takeReady() { return takeReady(SIZE_MAX).results; }

Pool::Ready Pool::takeReady(std::size_t max) {
    Ready out;
    out.results = results_.takeReady(max, &out.more);
    if (!out.results.empty()) {
        // Workers held at the cap may go on; the lock orders this after their look.
        { const std::lock_guard lock(mu_); }
        cv_.notify_all();
    }
    return out;
}

void Pool::work() {
    std::unique_lock lock(mu_);
    run(lock, true);
}

// Hands the jobs out in queue order. A worker (hash) waits for more until the pool
// stops; with no worker at all the thread that queued runs it until the queue is empty,
// and every file is then a failure with whatever size can be had.
//
// A worker whose last files went fast takes up to kBatch at once, and hands them back
// at once: one lock a batch rather than one a file, which is what a folder of a million
// small files is bound by, the more so on a busy machine where a worker holding the lock
// may be preempted. One whose files take longer takes them one at a time, so big files
// still spread over every core.
void Pool::run(std::unique_lock<std::mutex>& lock, bool hash) {
    std::vector<std::pair<qint64, Job>> claimed;
    std::vector<Result> results;
    std::size_t batch = 1;
    for (;;) {
        if (hash)
            cv_.wait(lock, [this] {
                return stop_ || (!jobs_.empty() && !(gate_ == 0 && listing_) && !atCap());
            });
        else if (jobs_.empty())
            return;
        if (stop_) return;
        if (gate_ < 0 && jobs_.front().kind == Job::Kind::Dropped) gate_ = 0;
        if (gate_ >= 0 && !listing_ && gate_ < kLowWater) {
            listSlice(lock);
            continue;
        }
        if (gate_ == 0) continue; // another worker is reading the slice
        // No more than a fair share of what is there, so the last files spread too.
        const std::size_t ahead = gate_ > 0 ? std::size_t(gate_) : jobs_.size();
        const std::size_t share = std::max<std::size_t>(1, ahead / std::size_t(std::max(1, started_.load(std::memory_order_relaxed))));
        const std::size_t want = std::min(batch, share);
        claimed.clear();
        while (claimed.size() < want && !jobs_.empty() && gate_ != 0 && jobs_.front().kind != Job::Kind::Dropped &&
               (!hash || !atCap())) {
            claimed.emplace_back(nextSeq_++, std::move(jobs_.front()));
            jobs_.pop_front();
            if (gate_ > 0) --gate_;
        }
        lock.unlock();
        const auto started = std::chrono::steady_clock::now();
        results.clear();
        for (auto& [seq, job] : claimed) {
            if (stop_) break; // the rest is abandoned with the pool
            Result& r = results.emplace_back();
            if (job.kind == Job::Kind::End) {
                r.kind = Result::Kind::End;
                continue;
            }
            r.path = std::move(job.path);
            if (job.kind == Job::Kind::NotRegular) continue;
            if (hash) {
                if (beforeHash_) beforeHash_(r.path);
                const filemd5::FileDigest d = filemd5::HashFile(r.path, job.kind == Job::Kind::Regular, &stop_);
                r.hashed = d.ok;
                r.digest = d.digest;
                r.size = d.size;
            } else {
                r.size = SafeFileLength(r.path);
            }
        }
        const auto spent = std::chrono::steady_clock::now() - started;
        batch = spent < kFastFile * qint64(claimed.size()) ? kBatch : 1;
        if (stop_) {
            lock.lock();
            return;
        }
        // The results have a lock of their own, and notify runs with none.
        for (std::size_t i = 0; i < results.size(); ++i) results_.fill(claimed[i].first, std::move(results[i]));
        lock.lock();
    }
}

// Reads the next slice of the dropped entry at the gate and puts its files in ahead of
// it; at the end of the listing the entry itself goes. The first slice also tells what
// the entry is: a folder is listed, anything else but nothing is a file of its own.
void Pool::listSlice(std::unique_lock<std::mutex>& lock) {
    listing_ = true;
    DIR* dir = dir_;
    const QByteArray path = jobs_[gate_].path;
    lock.unlock();

    std::vector<Job> found;
    bool ended = false;
    if (!dir) {
        struct stat st;
        if (::stat(path.constData(), &st) != 0) {
            ended = true;
        } else if (!S_ISDIR(st.st_mode)) {
            found.push_back({Job::Kind::File, path});
            ended = true;
        } else if (!(dir = ::opendir(path.constData()))) {
            ended = true;
        }
    }
    if (!ended) {
        // readdir itself: its order, and the names as bytes, so a name that is not valid
        // UTF-8 is listed and opens. d_type spares a lookup per entry; only links and
        // entries of unknown type are looked up, followed to what they lead to. Where that
        // cannot be told (a link to nothing, a loop, an entry gone since the listing) the
        // entry is no folder: it gets the failure rather than vanishing from the results.
        QByteArray prefix = path;
        if (!prefix.endsWith('/')) prefix += '/';
        found.reserve(kSlice);
        while (found.size() < kSlice) {
            const dirent* entry = ::readdir(dir);
            if (!entry) {
                ended = true;
                break;
            }
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            QByteArray full;
            full.reserve(prefix.size() + qsizetype(std::strlen(name)));
            full.append(prefix).append(name);
            Job::Kind kind = Job::Kind::NotRegular;
            switch (entry->d_type) {
            case DT_REG: kind = Job::Kind::Regular; break;
            case DT_DIR: continue;
            case DT_LNK:
            case DT_UNKNOWN: {
                struct stat st;
                if (::stat(full.constData(), &st) == 0) {
                    if (S_ISDIR(st.st_mode)) continue;
                    if (S_ISREG(st.st_mode)) kind = Job::Kind::Regular;
                }
                break;
            }
            default: break;
            }
            found.push_back({kind, std::move(full)});
        }
    }
    if (ended && dir) {
        ::closedir(dir);
        dir = nullptr;
    }

    lock.lock();
    listing_ = false;
    if (stop_) {
        if (dir) ::closedir(dir);
        dir_ = nullptr;
        return;
    }
    dir_ = dir;
    jobs_.insert(jobs_.begin() + gate_, std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    gate_ += qsizetype(found.size());
    if (ended) {
        jobs_.erase(jobs_.begin() + gate_);
        gate_ = -1;
    }
    cv_.notify_all();
}

} // namespace batchmd5
