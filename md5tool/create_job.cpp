// SPDX-License-Identifier: GPL-3.0-or-later
#include "create_job.h"

#include "atomic_file.h"
#include "checksum_list.h"
#include "file_reader.h"
#include "filesys.h"
#include "getmd5.h"
#include "list_writer.h"
#include "provider.h"
#include "thread_start.h"
#include "tree_walk.h"

#include <algorithm>
#include <new>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace createlist {

namespace {

// Lines are gathered up to this much before each write.
constexpr std::size_t kWriteChunk = std::size_t(256) << 10;
// Items the walker hands over at a time, and the most a worker takes at a time.
constexpr std::size_t kWalkBatch = 256;
constexpr std::size_t kTakeMax = 16;

// The view points into the caller's string, so that string must outlive it. "/a/b.txt" gives
// "b.txt", and "/" gives an empty name.
std::string_view LastComponent(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// "/a/b" gives "/a"; "/a" and "/" both give "/", so the result is not empty.
std::string Parent(const std::string& normal) {
    const std::size_t slash = normal.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return normal.substr(0, slash);
}

// The nearest folder holding both (absolute, lexically normal) folders.
std::string CommonFolder(const std::string& a, const std::string& b) {
    std::size_t common = 0; // length of the shared leading components, with their "/"
    for (std::size_t i = 0;; ++i) {
        const bool endA = i == a.size(), endB = i == b.size();
        // A position counts when both paths have a component boundary there. For "/a/b" and
        // "/a/bc" that holds at 0 and 2; at 4 the first has ended but the second goes on with 'c',
        // so the result is "/a". This test must precede the break: "/a" and "/a/b" part at 2,
        // which still counts.
        if ((endA || a[i] == '/') && (endB || b[i] == '/')) common = i;
        if (endA || endB || a[i] != b[i]) break;
    }
    return common == 0 ? std::string("/") : a.substr(0, common);
}

// stat follows links, so a link to a folder counts as a folder. A path that cannot be looked up
// counts as not a folder, and PlanList then plans for it as for a single file.
bool IsFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); }

} // namespace

// The root is handled apart so that the path does not begin with two slashes.
std::string ListPlan::listPath() const { return base == "/" ? "/" + listName : base + '/' + listName; }

// The disk is consulted just when a single path is left after duplicates are dropped; the plan for
// several paths is worked out from their text alone. No paths at all give an empty listName, which
// write() reports as EINVAL.
ListPlan PlanList(const std::vector<std::string>& paths, Algorithm algorithm, const std::string& workingDir) {
    std::vector<std::string> normal;
    for (const std::string& path : paths) {
        const std::string absolute = !path.empty() && path[0] == '/' ? path : workingDir + '/' + path;
        std::string n = LexicallyNormalPath(absolute);
        // Compared after normalizing, so one entry given both relative and absolute is listed
        // once, and may leave the single-path case below.
        if (std::find(normal.begin(), normal.end(), n) == normal.end()) normal.push_back(std::move(n));
    }
    ListPlan plan;
    if (normal.empty()) return plan;
    if (normal.size() == 1) {
        const std::string& only = normal.front();
        if (IsFolder(only)) {
            plan.base = only;
            plan.listName = listformat::FolderListName(algorithm, LastComponent(only));
            plan.roots = {std::string()};
        } else {
            plan.base = Parent(only);
            plan.listName = listformat::FileListName(algorithm, LastComponent(only));
            plan.roots = {std::string(LastComponent(only))};
        }
        return plan;
    }
    plan.base = Parent(normal.front());
    // Parents are compared even when an entry is itself a folder, so a folder given beside others
    // keeps its own name in the list. For "/d/a" and "/d/sub/b" the base is "/d", cut is 3, and
    // the roots are "a" and "sub/b".
    for (const std::string& n : normal) plan.base = CommonFolder(plan.base, Parent(n));
    plan.listName = listformat::FolderListName(algorithm, LastComponent(plan.base));
    // Skips the base and the slash after it; the root folder already ends in that slash, hence 1.
    const std::size_t cut = plan.base == "/" ? 1 : plan.base.size() + 1;
    for (const std::string& n : normal) plan.roots.push_back(n.substr(cut));
    return plan;
}

CreateJob::CreateJob(std::vector<std::string> paths, std::string workingDir, Algorithm algorithm,
                     std::function<void()> notify, CreateOptions options)
    : paths_(std::move(paths)),
      workingDir_(std::move(workingDir)),
      algorithm_(algorithm),
      options_(std::move(options)),
      notify_(std::move(notify)) {
    if (!paths_.empty()) summary_.listPath = Bytes(paths_.front());
    // Sized before any thread starts and not resized later, since the threads index it by number
    // modulo kWindow.
    slots_.resize(kWindow);
    // hardware_concurrency() may return 0 when the count is unknown.
    int workers = options_.workers > 0 ? options_.workers : int(std::thread::hardware_concurrency());
    if (workers <= 0) workers = 2;
    threads_.reserve(std::size_t(workers) + 2); // a started thread is never dropped by a failed push
    bool started = false;
    // The writer comes first because the walker waits for its plan. The job needs the writer, the
    // walker and at least one hasher; with fewer, whatever did start is stopped and joined below.
    if (auto writer = TryStartThread([this] { write(); })) {
        threads_.push_back(std::move(*writer));
        if (auto walker = TryStartThread([this] { walk(); })) {
            threads_.push_back(std::move(*walker));
            for (int i = 0; i < workers; ++i) {
                {
                    // Counted before it runs: a worker divides what is waiting among them all.
                    const std::lock_guard lock(mu_);
                    ++hashers_;
                }
                std::optional<std::thread> t = TryStartThread([this] { hash(); });
                if (!t) {
                    const std::lock_guard lock(mu_);
                    --hashers_;
                    break; // those that did start do the work
                }
                threads_.push_back(std::move(*t));
                started = true;
            }
        }
    }
    if (started) return;
    cancel();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    const std::lock_guard lock(mu_);
    // The writer may already have filled in a path or an error before it was stopped, so the
    // summary starts afresh.
    summary_ = Summary();
    if (!paths_.empty()) summary_.listPath = Bytes(paths_.front()); // what was asked for: the plan may not be made
    summary_.notStarted = true;
    // Marks the job as over, so takeReady() reports finished and a later setNotify() tells at
    // once.
    finished_ = true;
}

CreateJob::~CreateJob() {
    cancel();
    // Joined in the body, because the threads use the members until they return.
    for (std::thread& t : threads_) t.join();
}

void CreateJob::cancel() {
    {
        const std::lock_guard lock(mu_);
        // Set under the lock although it is atomic: a thread that has just tested its wait
        // condition but not yet gone to sleep would otherwise miss the wake-up. Being atomic, it
        // can also be polled in the middle of a hash without the lock. Once write() has left its
        // loop, a cancel no longer holds back the commit.
        stop_ = true;
    }
    workCv_.notify_all();
    roomCv_.notify_all();
    writerCv_.notify_all();
}

void CreateJob::setNotify(std::function<void()> notify) {
    std::unique_lock lock(mu_);
    notify_ = std::move(notify);
    // The new receiver has not been told of anything yet, whatever the old one was told. finished_
    // counts too, so that a job with no outcomes left still reports its end.
    notified_ = false;
    if (!waiting_.empty() || finished_) tell(lock);
}

// Tells whoever collects, once until takeReady; with the lock held, which it lets go of
// while telling.
void CreateJob::tell(std::unique_lock<std::mutex>& lock) {
    if (notified_ || !notify_) return;
    // Set before the lock is let go, so no other thread tells a second time meanwhile. The
    // function is copied because setNotify() may replace it while it runs. Callers must test
    // shared state again afterwards, as it may have changed.
    notified_ = true;
    const std::function<void()> notify = notify_;
    lock.unlock();
    notify();
    lock.lock();
}

CreateJob::Batch CreateJob::takeReady(std::size_t max) {
    Batch batch;
    {
        const std::lock_guard lock(mu_);
        const std::size_t n = std::min(max, waiting_.size());
        batch.results.assign(std::make_move_iterator(waiting_.begin()), std::make_move_iterator(waiting_.begin() + qsizetype(n)));
        waiting_.erase(waiting_.begin(), waiting_.begin() + qsizetype(n));
        // Cleared even when results are left behind, so the next outcome brings a new notice.
        notified_ = false;
        batch.more = !waiting_.empty();
        // The job may be done while results still wait; the end is reported once the last of them
        // has been taken.
        batch.finished = finished_ && waiting_.empty();
    }
    // The writer may be held at kWaitingMax, and it is the one thread that waits on this
    // condition.
    writerCv_.notify_one();
    return batch;
}

CreateJob::Summary CreateJob::summary() const {
    const std::lock_guard lock(mu_);
    return summary_;
}

void CreateJob::walk() {
    {
        std::unique_lock lock(mu_);
        roomCv_.wait(lock, [&] { return stop_ || ready_; });
        if (stop_) return;
    }
    // Read without the lock from here on: the writer sets the plan before ready_ and does not
    // change it afterwards.
    const std::string& listName = plan_.listName;
    // The list never names itself, nor a temporary of its own save.
    const auto skip = [&listName](std::string_view rel, bool folder) {
        // Names directly in the base are the ones tested, as the list stands there; a file of the
        // same name in a subfolder is hashed like any other. Folders are not skipped by name.
        if (folder || rel.find('/') != std::string_view::npos) return false;
        return rel == listName || IsAtomicTemporaryName(QByteArrayView(rel.data(), qsizetype(rel.size())),
                                                        QByteArrayView(listName.data(), qsizetype(listName.size())));
    };
    treewalk::SortedWalk walk(plan_.base, plan_.roots, skip);
    std::vector<Item> batch;
    treewalk::Entry entry;
    qint64 special = 0;
    bool more = true;
    while (more) {
        std::size_t room;
        {
            std::unique_lock lock(mu_);
            // Limits the numbers in flight to kWindow, which also keeps the slots apart: number n
            // + 4096 shares a slot with n and cannot be handed out until n has been taken.
            roomCv_.wait(lock, [&] { return stop_ || walked_ - written_ < std::int64_t(kWindow); });
            if (stop_) return;
            // With 4000 in flight the room is 96 rather than 256. It stays valid after the unlock,
            // since this thread alone raises walked_ and written_ can only grow.
            room = std::min(kWalkBatch, std::size_t(std::int64_t(kWindow) - (walked_ - written_)));
        }
        batch.clear();
        while (batch.size() < room) {
            if (!walk.next(entry)) {
                more = false;
                break;
            }
            if (entry.kind == treewalk::Kind::Special) {
                // Special entries get no number and no slot; they are counted here and added to
                // the summary with the batch.
                ++special;
                continue;
            }
            const std::string full = walk.fullPath(entry.rel);
            batch.push_back({Bytes(full), qsizetype(entry.rel.size()), std::uint8_t(entry.kind)});
            if (StopRequested(&stop_)) return;
        }
        {
            const std::lock_guard lock(mu_);
            // The number given here fixes both the outcome's slot and its place in the list, so
            // pending_ holds consecutive numbers.
            for (Item& item : batch) pending_.emplace_back(walked_++, std::move(item));
            summary_.special += std::exchange(special, 0);
            // Set under the same lock as the last items: a hasher that finds pending_ empty and
            // walkDone_ set leaves for good.
            if (!more) walkDone_ = true;
        }
        workCv_.notify_all();
        // If all numbers are already written, or there were none, no hasher will wake the writer
        // to see that the walk is over.
        if (!more) writerCv_.notify_one();
    }
}

// Takes a run of items, hashes them without the lock and stores the outcomes together. With 8
// hashers, 100 waiting items give a take of 100 / 16 = 6, 10 give 1, and 1000 give the cap of 16.
void CreateJob::hash() {
    std::vector<Item> items;
    std::vector<Done> done;
    for (;;) {
        std::int64_t first;
        {
            std::unique_lock lock(mu_);
            workCv_.wait(lock, [&] { return stop_ || !pending_.empty() || walkDone_; });
            // Empty here without a stop means that the walk is done.
            if (stop_ || pending_.empty()) return;
            // Small files go a few at a time, one lock for them all; when little is
            // waiting each worker takes one, so that big files spread over every core.
            const std::size_t take = std::clamp<std::size_t>(pending_.size() / (2 * std::size_t(hashers_)), 1, kTakeMax);
            // The items are taken from the front under one lock, so item i has the number first +
            // i.
            first = pending_.front().first;
            items.clear();
            for (std::size_t i = 0; i < take; ++i) {
                items.push_back(std::move(pending_.front().second));
                pending_.pop_front();
            }
        }
        done.clear();
        for (Item& item : items) {
            if (options_.beforeHash) options_.beforeHash(item.path);
            // A file the hash cannot get memory for fails alone, as in a list check.
            const QByteArray path = item.path; // shared, not copied
            const qsizetype nameLength = item.nameLength;
            try {
                done.push_back(hashItem(std::move(item)));
            } catch (const std::bad_alloc&) {
                // Each item must yield one entry, in order. A missing one would shift the later
                // outcomes into wrong slots and leave the writer waiting for a number that does
                // not come.
                Done failed;
                failed.path = path;
                failed.nameLength = nameLength;
                done.push_back(std::move(failed));
            }
            if (StopRequested(&stop_)) return; // abandoned: a stopped hash says nothing of the file
        }
        bool next;
        {
            const std::lock_guard lock(mu_);
            for (std::size_t i = 0; i < done.size(); ++i)
                slots_[std::size_t((first + std::int64_t(i)) % std::int64_t(kWindow))] = std::move(done[i]);
            // The writer is woken when the number it needs is in this run. With first at 96 and 8
            // outcomes, a writer at 96 is woken; one at 90 is left for whoever holds 90, and finds
            // these slots filled when it gets here.
            next = written_ >= first && written_ < first + std::int64_t(done.size());
        }
        if (next) writerCv_.notify_one();
    }
}

// Done starts out as Failed, so each return that sets no outcome reports the file as unreadable.
CreateJob::Done CreateJob::hashItem(Item item) {
    Done done;
    done.path = std::move(item.path);
    done.nameLength = item.nameLength;
    const auto kind = treewalk::Kind(item.kind);
    if (kind == treewalk::Kind::Unreadable) return done;
    bool listedRegular = kind == treewalk::Kind::Regular;
    if (kind == treewalk::Kind::Link) {
        // Listed by its own name when it leads to a file; a link to a folder is not
        // followed and names nothing in the list.
        struct stat st;
        // Follows the link; one that leads nowhere is a failure, not a special file.
        if (::stat(done.path.constData(), &st) != 0) return done;
        if (S_ISDIR(st.st_mode)) {
            done.outcome = Outcome::Folder;
            return done;
        }
        if (!S_ISREG(st.st_mode)) {
            done.outcome = Outcome::Special;
            return done;
        }
        listedRegular = true;
    }
    if (algorithm_ == Algorithm::MD5) {
        const filemd5::FileDigest d = filemd5::HashFile(done.path, listedRegular, &stop_);
        // Kept even when the hash failed, so the result can still show a length.
        done.size = d.size;
        if (!d.ok) return done;
        std::copy(d.digest.begin(), d.digest.end(), done.digest.begin());
        done.digestBytes = std::uint8_t(d.digest.size());
        done.outcome = Outcome::Hashed;
        return done;
    }
    InputFile file;
    if (!file.open(done.path)) {
        done.size = SafeFileLength(done.path);
        return done;
    }
    // Asked of the opened file, whatever the walk saw; a folder or a special file is then left out
    // instead of being counted as a failure.
    if (!file.isRegular()) {
        done.outcome = file.isFolder() ? Outcome::Folder : Outcome::Special;
        return done;
    }
    const std::unique_ptr<DigestState> state = DefaultDigestProvider().create(algorithm_);
    done.size = file.size();
    if (!state) return done;
    const qint64 read = ReadInChunks(
        file, [&state](const char* data, std::size_t len, qint64) { return state->update(data, len); }, &stop_);
    QByteArray digest;
    // The length is checked before the copy into the fixed array.
    if (read < 0 || !state->finish(digest) || digest.size() != DigestLength(algorithm_)) return done;
    std::memcpy(done.digest.data(), digest.constData(), std::size_t(digest.size()));
    done.digestBytes = std::uint8_t(digest.size());
    // The count of bytes read replaces the earlier length, so the size matches what the digest
    // covers even if the file changed in between.
    done.size = read;
    done.outcome = Outcome::Hashed;
    return done;
}

void CreateJob::write() {
    // Made and opened here, not by the caller: the plan looks at the paths, and clearing
    // stale temporaries reads the list's whole folder.
    ListPlan plan = PlanList(paths_, algorithm_, workingDir_);
    AtomicFileWriter list;
    // Done without the lock, so summary() and takeReady() do not wait for the disk. An empty plan
    // is not opened.
    const bool opened = !plan.listName.empty() && list.open(Bytes(plan.listPath()));
    std::unique_lock lock(mu_);
    plan_ = std::move(plan);
    summary_.listPath = Bytes(plan_.listPath());
    summary_.replaced = list.replacing();
    if (plan_.listName.empty()) summary_.error = EINVAL;
    // Set after plan_ under the same lock, so the walker cannot see it before the plan is in
    // place.
    ready_ = opened;
    roomCv_.notify_all();
    if (!opened) {
        if (!summary_.error) summary_.error = list.error();
        // Without a list the walker and the hashers have nothing to do; this ends them, while
        // finish() below still reports the error.
        stop_ = true;
        lock.unlock();
        workCv_.notify_all();
        roomCv_.notify_all();
        lock.lock();
        finish(lock);
        return;
    }
    std::string buffer(listformat::Header(algorithm_));
    // The extra room is for the line that passes kWriteChunk before the flush.
    buffer.reserve(kWriteChunk + 4096);
    bool failed = false;
    const auto flush = [&] {
        // After a failed write nothing more is written, but the buffer is still emptied. Hashing
        // and showing results go on, and the failure keeps the list from being committed at the
        // end.
        if (!failed && !buffer.empty() && !list.write(buffer.data(), buffer.size())) failed = true;
        buffer.clear();
    };
    std::vector<Done> ready;
    std::vector<Result> shown;
    for (;;) {
        // Every outcome that is next in order, taken at once.
        writerCv_.wait(lock, [&] {
            return stop_ || slots_[std::size_t(written_ % std::int64_t(kWindow))].has_value() ||
                   (walkDone_ && written_ == walked_);
        });
        if (stop_) return; // the list goes with the writer; the old one stays
        ready.clear();
        for (;;) {
            std::optional<Done>& slot = slots_[std::size_t(written_ % std::int64_t(kWindow))];
            if (!slot.has_value() || ready.size() == kWindow) break;
            ready.push_back(std::move(*slot));
            // A moved-from optional still has a value; without the reset, the writer would take
            // the stale entry for a new outcome 4096 numbers later.
            slot.reset();
            ++written_;
        }
        if (ready.empty()) break; // all walked and written
        // Lines are built and written without the lock, so the hashers can store outcomes
        // meanwhile. The slots are free already, hence the walker's wake-up.
        lock.unlock();
        roomCv_.notify_one();

        Summary counts;
        shown.clear();
        for (Done& done : ready) {
            switch (done.outcome) {
            case Outcome::Hashed: {
                const std::string_view name(done.path.constData() + done.path.size() - done.nameLength,
                                            std::size_t(done.nameLength));
                const bool listed =
                    listformat::AppendLine(buffer, algorithm_, done.digest.data(), done.digestBytes, name);
                if (buffer.size() >= kWriteChunk) flush();
                // A file whose name does not fit the format is left out of the list but still
                // shown with its digest.
                ++(listed ? counts.listed : counts.unnamable);
                break;
            }
            case Outcome::Failed: ++counts.unreadable; break;
            // These two continue past the Result below, so they are not shown; failures break out
            // of the switch and are.
            case Outcome::Special: ++counts.special; continue;
            case Outcome::Folder: continue;
            }
            Result& result = shown.emplace_back();
            result.hashed = done.outcome == Outcome::Hashed;
            result.path = std::move(done.path);
            result.digest = done.digest;
            result.digestBytes = done.digestBytes;
            result.size = done.size;
        }
        lock.lock();
        summary_.listed += counts.listed;
        summary_.unnamable += counts.unnamable;
        summary_.unreadable += counts.unreadable;
        summary_.special += counts.special;
        for (Result& result : shown) {
            // Bounded: a window that falls behind holds the writer, and with it the workers.
            writerCv_.wait(lock, [&] { return stop_ || waiting_.size() < kWaitingMax; });
            if (stop_) return;
            waiting_.push_back(std::move(result));
            // tell() lets go of the lock, so the room in waiting_ is tested anew for each result.
            // A burst of results still brings one notice until takeReady() is called.
            tell(lock);
        }
    }
    lock.unlock();
    flush();
    // The old list is replaced here, after the last flush and not after any failed write.
    // Returning earlier on a stop skips this.
    const bool written = !failed && list.commit();
    lock.lock();
    summary_.written = written;
    if (!written) summary_.error = list.error();
    finish(lock);
}

// With the lock held.
void CreateJob::finish(std::unique_lock<std::mutex>& lock) {
    // Set before telling, so a receiver that collects at once sees the end. If an earlier notice
    // is still unanswered no second one is sent; the takeReady() that answers it finds finished_
    // set.
    finished_ = true;
    tell(lock);
    lock.unlock();
}

} // namespace createlist
