// SPDX-License-Identifier: GPL-3.0-or-later
#include "list_verify.h"

#include "file_reader.h"
#include "list_signature.h"
#include "filesys.h"
#include "provider.h"
#include "thread_start.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <optional>

namespace listverify {

QByteArray FileDigestOf(const QByteArray& nativePath, Algorithm algorithm, const std::atomic<bool>* stop) {
    return FileDigestOf(nativePath, algorithm, stop, DefaultDigestProvider());
}

QByteArray FileDigestOf(const QByteArray& nativePath, Algorithm algorithm, const std::atomic<bool>* stop,
                        const DigestProvider& provider) {
    try {
        if (StopRequested(stop)) return {};
        // The open file, not the name, is asked what it is: nothing is looked up twice,
        // and a FIFO named in a list neither blocks the open nor is ever read.
        InputFile file;
        if (!file.open(nativePath) || !file.isRegular()) return {};

        const std::unique_ptr<DigestState> state = provider.create(algorithm);
        if (!state) return {};
        auto feed = [&](const char* data, std::size_t len, qint64) { return state->update(data, len); };
        if (ReadInChunks(file, feed, stop) < 0) return {};
        QByteArray digest;
        if (!state->finish(digest) || digest.size() != DigestLength(algorithm)) return {};
        return digest;
    } catch (...) {
        return {};
    }
}

// The entries between whoever reads the list and the workers, and how far the workers
// may run ahead of the consumer. Shared with the list's reader, which may outlive the job.
struct Verification::Feed {
    std::mutex mu;
    std::condition_variable forWorkers; // an entry, the end, room in the window, or the stop
    std::condition_variable forReader;  // room to read ahead, or the close
    std::deque<ChecksumEntry> entries;  // read, not claimed yet
    std::size_t claimed = 0;            // entries handed to workers: the next one's index
    std::size_t taken = 0;              // outcomes collected
    bool ended = false;                 // nothing more comes into entries
    ListProblem problem = ListProblem::None; // with ended
    int unreadableLines = 0, unsupportedLines = 0;
    std::atomic<bool> closed{false};    // the job wants no more: the reader stops
    listsig::EntriesDigester digester;  // over every entry put, in order
    std::string entriesDigest;          // with ended: the digester's result

    // The reader's side: waits for room; false once closed.
    bool put(std::vector<ChecksumEntry>& more) {
        {
            std::unique_lock lock(mu);
            forReader.wait(lock, [&] { return closed.load() || entries.size() < kVerifyReadAhead; });
            if (closed) return false;
            for (ChecksumEntry& e : more) {
                digester.add(e);
                entries.push_back(std::move(e));
            }
        }
        forWorkers.notify_all();
        return true;
    }
    void end(ListProblem why, int unreadable, int unsupported) {
        {
            std::lock_guard lock(mu);
            ended = true;
            entriesDigest = digester.result();
            problem = why;
            unreadableLines = unreadable;
            unsupportedLines = unsupported;
        }
        forWorkers.notify_all();
    }
};

// The reader's thread: everything it uses is its own or the feed's.
void Verification::ReadList(Feed& feed, const std::string& listPath, const WholeListReader& whole) {
    ListProblem problem = ListProblem::None;
    int unreadable = 0, unsupported = 0;
    try {
        if (whole) {
            ChecksumListFile file = whole(listPath);
            if (file.status != ChecksumListStatus::Ok) problem = ListProblem::Unreadable;
            else if (!file.list.entries.empty()) feed.put(file.list.entries);
            unreadable = file.list.unreadableLines;
            unsupported = file.list.unsupportedLines;
        } else {
            ChecksumListParser parser(listPath);
            int error = 0;
            const auto take = [&feed](std::vector<ChecksumEntry>& entries) { return feed.put(entries); };
            if (StreamChecksumList(listPath, parser, take, error, &feed.closed) != ChecksumListStatus::Ok)
                problem = ListProblem::Unreadable;
            unreadable = parser.unreadableLines();
            unsupported = parser.unsupportedLines();
        }
    } catch (...) { // no memory for the next entries: the list was not read to its end
        problem = ListProblem::Unreadable;
    }
    feed.end(problem, unreadable, unsupported);
}

namespace {

int WantedWorkers(int asked) {
    const int wanted = asked > 0 ? asked : int(std::thread::hardware_concurrency());
    return wanted > 0 ? wanted : 2;
}

} // namespace

Verification::Verification(ChecksumList list, std::string listPath, std::function<void()> notify,
                           VerifyOptions options)
    : listPath_(std::move(listPath)),
      options_(std::move(options)),
      provider_(options_.provider ? options_.provider : &DefaultDigestProvider()),
      feed_(std::make_shared<Feed>()) {
    const std::size_t count = list.entries.size();
    for (const ChecksumEntry& e : list.entries) feed_->digester.add(e);
    feed_->entries.assign(std::make_move_iterator(list.entries.begin()), std::make_move_iterator(list.entries.end()));
    feed_->end(ListProblem::None, list.unreadableLines, list.unsupportedLines);
    tally_.unreadableLines = list.unreadableLines;
    tally_.unsupportedLines = list.unsupportedLines;
    if (count == 0) {
        // No worker to mark the end; marked here, before there is anyone to notify.
        endTold_ = true;
        checked_.fill(0, Slot{{}, true});
    }
    checked_.setNotify(std::move(notify));
    const int wanted = int(std::min<std::size_t>(std::size_t(WantedWorkers(options_.workers)), count));
    startWorkers(wanted);
    startFailed_ = wanted > 0 && threads_.empty();
}

Verification::Verification(std::string listPath, std::function<void()> notify, VerifyOptions options)
    : listPath_(std::move(listPath)),
      options_(std::move(options)),
      provider_(options_.provider ? options_.provider : &DefaultDigestProvider()),
      feed_(std::make_shared<Feed>()) {
    checked_.setNotify(std::move(notify));
    // The reader owns copies of all it needs: nobody waits for it.
    std::optional<std::thread> reader = TryStartThread(
        [feed = feed_, path = listPath_, whole = options_.wholeListReader] { ReadList(*feed, path, whole); });
    if (!reader) {
        startFailed_ = true;
        return;
    }
    reader->detach();
    startWorkers(WantedWorkers(options_.workers));
    if (threads_.empty()) {
        startFailed_ = true;
        cancel(); // the reader stops
    }
}

void Verification::startWorkers(int wanted) {
    threads_.reserve(std::size_t(wanted)); // so that a started thread is never dropped by a failed push
    for (int i = 0; i < wanted; ++i) {
        std::optional<std::thread> t = TryStartThread([this] { work(); });
        if (!t) break; // out of threads (or processes) for now: those that started do all the work
        threads_.push_back(std::move(*t));
    }
}

// Cancelling first keeps the joins short, and the joins must end before the members the workers
// use are destroyed.
Verification::~Verification() {
    cancel();
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
}

void Verification::cancel() {
    {
        // Under the lock, so that no worker or reader starts waiting past it.
        std::lock_guard lock(feed_->mu);
        stop_.store(true, std::memory_order_relaxed);
        feed_->closed = true;
    }
    feed_->forWorkers.notify_all();
    feed_->forReader.notify_all();
}

void Verification::work() {
    Feed& feed = *feed_;
    std::size_t total = 0;
    for (;;) {
        ChecksumEntry entry;
        std::size_t i = 0;
        {
            std::unique_lock lock(feed.mu);
            feed.forWorkers.wait(lock, [&] {
                if (stop_.load(std::memory_order_relaxed)) return true;
                if (feed.entries.empty()) return feed.ended;
                return feed.claimed < feed.taken + kVerifyWindow;
            });
            if (stop_.load(std::memory_order_relaxed)) return;
            if (feed.entries.empty()) {
                total = feed.claimed; // all there are
                break;
            }
            entry = std::move(feed.entries.front());
            feed.entries.pop_front();
            i = feed.claimed++;
            if (feed.entries.size() == kVerifyReadAhead / 2) feed.forReader.notify_one();
        }
        if (options_.beforeHash) options_.beforeHash(i);
        const std::string path = ChecksumEntryPath(listPath_, entry.name);
        EntryResult r;
        r.index = i;
        r.algorithm = entry.algorithm;
        r.digest = FileDigestOf(QByteArray(path.data(), qsizetype(path.size())), entry.algorithm, &stop_, *provider_);
        if (stop_.load(std::memory_order_relaxed)) return; // abandoned: a stopped hash says nothing of the file
        const QByteArray listed =
            QByteArray::fromHex(QByteArray(entry.digest.data(), qsizetype(entry.digest.size())));
        if (r.digest.isEmpty()) r.outcome = Outcome::Unreadable;
        else r.outcome = r.digest == listed ? Outcome::Match : Outcome::Mismatch;
        r.name = QByteArray(entry.name.data(), qsizetype(entry.name.size()));
        checked_.fill(std::int64_t(i), Slot{std::move(r), false});
    }
    // The list is done with: its end goes in after the last entry's outcome, and comes
    // out in order as they do, so the consumer is told of it with them, or on its own once
    // they are all collected.
    if (!endTold_.exchange(true)) checked_.fill(std::int64_t(total), Slot{{}, true});
}

Verification::Batch Verification::takeReady() {
    Batch batch;
    std::vector<Slot> ready = checked_.takeReady();
    const bool end = !ready.empty() && ready.back().end;
    if (end) ready.pop_back();
    batch.results.reserve(ready.size());
    std::lock_guard lock(mu_);
    for (Slot& slot : ready) {
        switch (slot.result.outcome) {
        case Outcome::Match: ++tally_.matched; break;
        case Outcome::Mismatch: ++tally_.mismatched; break;
        case Outcome::Unreadable: ++tally_.unreadable; break;
        }
        batch.results.push_back(std::move(slot.result));
    }
    bool windowWasFull = false;
    {
        Feed& feed = *feed_;
        std::lock_guard feedLock(feed.mu);
        windowWasFull = !batch.results.empty() && feed.claimed >= feed.taken + kVerifyWindow;
        feed.taken += batch.results.size();
        if (end) { // the feed has ended: what it says stays
            batch.finished = true;
            batch.problem = feed.problem == ListProblem::None && feed.claimed == 0 ? ListProblem::NoEntries
                                                                                    : feed.problem;
            tally_.unreadableLines = feed.unreadableLines;
            tally_.unsupportedLines = feed.unsupportedLines;
        }
    }
    if (windowWasFull) feed_->forWorkers.notify_all();
    if (startFailed_) batch.finished = true; // nothing will ever come
    return batch;
}

std::string Verification::entriesDigest() const {
    std::lock_guard lock(feed_->mu);
    return feed_->ended ? feed_->entriesDigest : std::string();
}

Tally Verification::tally() const {
    std::lock_guard lock(mu_);
    return tally_;
}

ListProblem ProblemOf(const ChecksumListFile& file) {
    if (file.status != ChecksumListStatus::Ok) return ListProblem::Unreadable;
    if (file.list.entries.empty()) return ListProblem::NoEntries;
    return ListProblem::None;
}

} // namespace listverify
