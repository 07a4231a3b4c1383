// SPDX-License-Identifier: GPL-3.0-or-later
#include "batchmd5.h"

#include "filesys.h"
#include "getmd5.h"

#include <cstring>
#include <system_error>

#include <sys/stat.h>

namespace batchmd5 {
namespace {
// Entries read from a listing at a time, and how few files may be left ahead of the
// listing before a worker reads its next slice while the others go on hashing.
constexpr std::size_t kSlice = 256;
constexpr qsizetype kLowWater = 64;
} // namespace

Pool::Pool(int workers, ThreadStarter starter) : starter_(std::move(starter)) {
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
    while (int(threads_.size()) < wanted_) {
        try {
            auto body = [this] { work(); };
            threads_.push_back(starter_ ? starter_(body) : std::thread(body));
        } catch (const std::system_error&) {
            break; // out of threads or processes for now; what did start does the work
        }
    }
}

void Pool::setNotify(std::function<void()> notify) {
    std::lock_guard lock(mu_);
    notify_ = std::move(notify);
}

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

std::vector<Result> Pool::takeReady() {
    std::vector<Result> out;
    std::lock_guard lock(mu_);
    while (!slots_.empty() && slots_.front().filled) {
        out.push_back(std::move(slots_.front().result));
        slots_.pop_front();
        ++delivered_;
    }
    notified_ = false;
    return out;
}

void Pool::work() {
    std::unique_lock lock(mu_);
    run(lock, true);
}

// Hands the jobs out in queue order. A worker (hash) waits for more until the pool
// stops; with no worker at all the thread that queued runs it until the queue is empty,
// and every file is then a failure with whatever size can be had.
void Pool::run(std::unique_lock<std::mutex>& lock, bool hash) {
    for (;;) {
        if (hash)
            cv_.wait(lock, [this] { return stop_ || (!jobs_.empty() && !(gate_ == 0 && listing_)); });
        else if (jobs_.empty())
            return;
        if (stop_) return;
        if (gate_ < 0 && jobs_.front().kind == Job::Kind::Dropped) gate_ = 0;
        if (gate_ >= 0 && !listing_ && gate_ < kLowWater) {
            listSlice(lock);
            continue;
        }
        if (gate_ == 0) continue; // another worker is reading the slice
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        if (gate_ > 0) --gate_;
        const qint64 seq = nextSeq_++;
        slots_.emplace_back();
        Result r;
        if (job.kind == Job::Kind::End) {
            r.kind = Result::Kind::End;
            deliver(lock, seq, std::move(r));
            continue;
        }
        lock.unlock();
        r.path = std::move(job.path);
        if (job.kind != Job::Kind::NotRegular) {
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
        lock.lock();
        deliver(lock, seq, std::move(r));
    }
}

void Pool::deliver(std::unique_lock<std::mutex>& lock, qint64 seq, Result result) {
    Slot& slot = slots_[std::size_t(seq - delivered_)];
    slot.result = std::move(result);
    slot.filled = true;
    if (notified_ || !slots_.front().filled || !notify_) return;
    notified_ = true;
    const std::function<void()> notify = notify_;
    lock.unlock();
    notify();
    lock.lock();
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
