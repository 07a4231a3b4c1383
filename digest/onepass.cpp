// SPDX-License-Identifier: GPL-3.0-or-later
#include "onepass.h"

#include "hex.h"
#include "thread_start.h"

#include <algorithm>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>

namespace onepass {
namespace {

// Eight 1 MiB buffers: enough for the reader to stay ahead of the digests while the
// slowest one works, small enough to keep memory flat.
constexpr int kRing = 8;
constexpr qint64 kNotifyStep = kDigestSchedule.block * kDigestSchedule.every; // 16 MiB
constexpr qint64 kDone = std::numeric_limits<qint64>::max();
// A digest takes a buffer in slices of this size and looks for a cancel between them:
// MD2 needs tens of milliseconds for a whole megabyte.
constexpr std::size_t kSlice = 64 * 1024;

QString NoneText() { return QString(kNoneMarker); }

FileTime TimeOf(const struct statx& sx, unsigned bit, const statx_timestamp& t) {
    if (!(sx.stx_mask & bit)) return {};
    return {true, qint64(t.tv_sec), qint64(t.tv_nsec)};
}

} // namespace

QString StageCaption(Slot slot, const QString& mdCaption) {
    switch (slot) {
    case MD: return QStringLiteral("计算") + mdCaption;
    case SHA: return QStringLiteral("计算SHA");
    case CRC:
    case EXTRA: break; // EXTRA is never a stage
    }
    return QStringLiteral("计算CRC32");
}

Source::Source(const QByteArray& path) {
    // A name with a NUL in it names no file: the kernel would see only its first part.
    if (path.isEmpty() || path.contains('\0')) return;
    if (file_.open(path)) {
        folder_ = file_.isFolder();
        length_ = file_.size();
        struct statx sx {};
        if (::statx(file_.descriptor(), "", AT_EMPTY_PATH, STATX_BTIME | STATX_MTIME, &sx) != 0) return; // no times
        birth_ = TimeOf(sx, STATX_BTIME, sx.stx_btime);
        modified_ = TimeOf(sx, STATX_MTIME, sx.stx_mtime);
        return;
    }
    // Not readable by us (or gone): the name still says what it is, nothing else is shown.
    struct stat st;
    if (::stat(path.constData(), &st) != 0) return;
    folder_ = S_ISDIR(st.st_mode);
    if (S_ISREG(st.st_mode)) length_ = qint64(st.st_size);
}

Hasher::Hasher(Request request, Source& source) : req_(std::move(request)), source_(&source) {}


Hasher::~Hasher() {
    cancel();
    wait();
}

void Hasher::start() {
    if (started_) return;
    started_ = true;
    if (std::optional<std::thread> t = TryStartThread([this] { run(); }))
        reader_ = std::move(*t);
    else
        failPending(StripEnd::Cleared); // nothing is read without a thread to read on: a failed read
}

void Hasher::wait() {
    if (reader_.joinable()) reader_.join();
}

void Hasher::cancel() {
    cancel_.store(true);
    std::lock_guard lock(mu_);
    cv_.notify_all();
}

bool Hasher::pending(int slot) const { return wanted(slot) && !finished_[slot].load(); }

bool Hasher::finished() const {
    for (int s = 0; s < kAllSlots; ++s)
        if (wanted(s) && !finished_[s].load(std::memory_order_acquire)) return false;
    return true;
}

Snapshot Hasher::snapshot() const {
    Snapshot snap;
    // finished first: a finished digest has already published its final byte count.
    for (int s = 0; s < kSlots; ++s) snap.finished[s] = finished_[s].load(std::memory_order_acquire);
    for (int s = 0; s < kSlots; ++s) snap.done[s] = doneBytes_[s].load(std::memory_order_acquire);
    snap.length = length_.load(std::memory_order_acquire);
    return snap;
}

qint64 Hasher::length() const {
    const qint64 read = readLength_.load(std::memory_order_acquire);
    return read >= 0 ? read : length_.load(std::memory_order_acquire);
}

Outcome Hasher::outcome(Slot slot) const {
    if (!finished_[slot].load(std::memory_order_acquire)) return {};
    return outcomes_[slot];
}

void Hasher::finish(int slot, Outcome outcome) {
    if (finished_[slot].load()) return;
    if (outcome.end == StripEnd::Filled && outcome.text.isEmpty()) outcome.text = NoneText();
    outcomes_[slot] = std::move(outcome);
    finished_[slot].store(true, std::memory_order_release);
    {
        // A finished digest no longer holds buffers back.
        std::lock_guard lock(mu_);
        consumed_[slot] = kDone;
        cv_.notify_all();
    }
    ping();
}

void Hasher::failPending(StripEnd end) {
    for (int s = 0; s < kAllSlots; ++s)
        if (pending(s)) finish(s, {NoneText(), end});
}

void Hasher::run() {
    try {
        runOn(*source_);
    } catch (...) {
        // Out of memory on the way: stop what runs and fail what is left.
        cancel();
        for (auto& w : workers_) w.join();
        workers_.clear();
        failPending(StripEnd::Cleared);
    }
}

void Hasher::runOn(Source& source) {
    const DigestProvider& provider = req_.provider ? *req_.provider : DefaultDigestProvider();
    for (int s = 0; s < kAllSlots; ++s)
        if (!wanted(s)) consumed_[s] = kDone;

    for (int s : {int(MD), int(SHA)}) {
        if (!pending(s)) continue;
        states_[s] = provider.create(s == MD ? req_.md : req_.sha);
        if (!states_[s]) finish(s, {NoneText(), StripEnd::Filled});
    }

    if (!source.isOpen()) {
        if (pending(EXTRA)) finish(EXTRA, {NoneText(), StripEnd::Filled}); // nothing to choose for
        for (int s : {int(MD), int(SHA)})
            if (pending(s)) finish(s, {NoneText(), StripEnd::Filled});
        if (pending(CRC)) {
            const qint64 len = source.length();
            if (len < 0)
                finish(CRC, {NoneText(), StripEnd::Cleared});
            else if (len == 0)
                finish(CRC, {QStringLiteral("00000000"), StripEnd::Filled});
            else
                finish(CRC, {NoneText(), StripEnd::Filled});
        }
        return;
    }
    const qint64 length = source.length();
    if (length < 0) {
        failPending(StripEnd::Cleared);
        return;
    }
    length_.store(length, std::memory_order_release);

    workers_.reserve(kAllSlots); // a started thread is never dropped by a failed push
    bool any = false;
    for (int s = 0; s < kSlots; ++s) {
        if (!pending(s)) continue;
        any = true;
        if (std::optional<std::thread> t = TryStartThread([this, s] { consume(s); })) {
            workers_.push_back(std::move(*t));
        } else {
            onReader_[s] = true;
            std::lock_guard lock(mu_);
            consumed_[s] = kDone; // the reader never waits for itself
        }
    }
    // Last, so the shown digests' threads start as they always did.
    if (pending(EXTRA)) {
        any = true;
        askExtra();
    }
    // Also a reported length of 0: the file is read to its end.
    if (any) readerLoop(source.file());
    if (extraOpen_) awaitExtra(); // the read ended before the answer came
    qint64 readTo;
    {
        std::lock_guard lock(mu_);
        readDone_ = true;
        readTo = readTo_;
        cv_.notify_all();
    }
    for (auto& w : workers_) w.join();
    workers_.clear();
    ring_.clear(); // nobody reads the buffers any more: their memory goes now, not with the hasher
    for (int s = 0; s < kAllSlots; ++s) {
        if (!onReader_[s] || !pending(s)) continue;
        bool failed;
        {
            std::lock_guard lock(mu_);
            failed = readFailed_;
        }
        if (failed || cancel_.load() || doneBytes_[s].load() != readTo)
            finish(s, {NoneText(), StripEnd::Cleared});
        else
            conclude(s);
    }
}

void Hasher::readerLoop(InputFile& file) {
    auto fail = [this] {
        std::lock_guard lock(mu_);
        readFailed_ = true; // failed, ended early or cancelled: every digest fails
        cv_.notify_all();
    };
    ChunkReader reader(file);
    const std::size_t cap = reader.chunkCap(kReadChunk);
    ring_.resize(kRing);
    for (qint64 seq = 0; !reader.atEnd(); ++seq) {
        if (finished()) return; // every digest ended early (refused, or the chooser wanted none)
        for (;;) {
            std::optional<ExtraDigest> answer;
            bool answered;
            {
                std::unique_lock lock(mu_);
                cv_.wait(lock, [&] {
                    const qint64 slowest = *std::min_element(consumed_.begin(), consumed_.end());
                    return cancel_.load() || (extraOpen_ && sync_->answered) || seq - slowest < kRing;
                });
                answered = takeAnswer(lock, answer);
            }
            if (cancel_.load()) return fail();
            if (!answered) break;
            if (!takeExtra(answer)) return fail();
        }
        Chunk& chunk = ring_[std::size_t(seq % kRing)];
        if (!chunk.data) {
            // Page-aligned: faster copies out of the cache. Made as first needed, so a small
            // file costs one.
            chunk.data.reset(static_cast<char*>(AllocReadBuffer(cap)));
            if (!chunk.data) return fail();
        }
        const qint64 got = reader.next(chunk.data.get(), cap);
        if (got < 0) return fail();
        if (got == 0) break; // read to its end: nothing more after the last chunk
        chunk.len = std::size_t(got);
        {
            std::lock_guard lock(mu_);
            produced_ = seq + 1;
            cv_.notify_all();
        }
        // The digests without a worker of their own, while the workers take the chunk.
        for (int s = 0; s < kAllSlots; ++s) {
            if (!onReader_[s] || !pending(s)) continue;
            const Fed fed = feed(s, chunk.data.get(), chunk.len);
            if (fed == Fed::Cancelled) return fail();
            if (fed == Fed::Refused)
                finish(s, {NoneText(), StripEnd::Filled});
            else
                advanceBytes(s, qint64(chunk.len));
        }
    }
    readLength_.store(reader.done(), std::memory_order_release);
    std::lock_guard lock(mu_);
    readTo_ = reader.done();
}

Hasher::Fed Hasher::feed(int slot, const char* data, std::size_t len) {
    for (std::size_t at = 0; at < len; at += kSlice) {
        if (cancel_.load(std::memory_order_relaxed)) return Fed::Cancelled;
        const std::size_t n = std::min(kSlice, len - at);
        if (slot == CRC)
            crc_.add(data + at, n);
        else if (slot == EXTRA && extraCrc_)
            extraCrc32_.add(data + at, n);
        else if (!states_[slot]->update(data + at, n))
            return Fed::Refused;
    }
    return Fed::Ok;
}

void Hasher::advanceBytes(int slot, qint64 bytes) {
    const qint64 before = doneBytes_[slot].load(std::memory_order_relaxed);
    const qint64 after = before + bytes;
    doneBytes_[slot].store(after, std::memory_order_release);
    // EXTRA draws nothing: only its end is news.
    if (slot != EXTRA && before / kNotifyStep != after / kNotifyStep) ping();
}

void Hasher::consume(int slot) {
    qint64 readTo = -1;
    for (qint64 seq = 0;; ++seq) {
        const Chunk* chunk = nullptr;
        {
            std::unique_lock lock(mu_);
            cv_.wait(lock, [&] { return produced_ > seq || readFailed_ || readDone_ || cancel_.load(); });
            if (readFailed_ || cancel_.load()) {
                lock.unlock();
                finish(slot, {NoneText(), StripEnd::Cleared});
                return;
            }
            if (produced_ <= seq) { // reading is done and every chunk is consumed
                readTo = readTo_;
                break;
            }
            chunk = &ring_[std::size_t(seq % kRing)];
        }
        const Fed fed = feed(slot, chunk->data.get(), chunk->len);
        if (fed == Fed::Cancelled) {
            finish(slot, {NoneText(), StripEnd::Cleared});
            return;
        }
        if (fed == Fed::Refused) {
            finish(slot, {NoneText(), StripEnd::Filled}); // a digest that refuses data: "None", strip filled
            return;
        }
        advanceBytes(slot, qint64(chunk->len)); // before the buffer is handed back to the reader
        std::lock_guard lock(mu_);
        consumed_[slot] = seq + 1;
        cv_.notify_all();
    }
    if (doneBytes_[slot].load() != readTo) {
        finish(slot, {NoneText(), StripEnd::Cleared});
        return;
    }
    conclude(slot);
}

void Hasher::askExtra() {
    extraOpen_ = true;
    // The chooser's thread holds only the shared part and its own copy of the chooser.
    auto body = [sync = sync_, choose = req_.chooseExtra] {
        std::optional<ExtraDigest> answer;
        try {
            answer = choose();
        } catch (...) {
            // Out of memory while choosing: nothing rides along.
        }
        std::lock_guard lock(sync->mu);
        sync->answer = answer;
        sync->answered = true;
        sync->cv.notify_all();
    };
    RunDetachedOrHere(std::move(body)); // no thread for it: the choice comes first, then the read
}

// Under the lock: the chooser's answer, once, unless cancelled.
bool Hasher::takeAnswer(std::unique_lock<std::mutex>&, std::optional<ExtraDigest>& answer) {
    if (!extraOpen_ || !sync_->answered || cancel_.load()) return false;
    answer = sync_->answer;
    extraOpen_ = false;
    return true;
}

// On the reader, with the chunks read so far still in the ring (EXTRA held them). False
// when a cancel came while it caught up on them.
bool Hasher::takeExtra(std::optional<ExtraDigest> extra) {
    if (extra && !extra->crc) {
        const DigestProvider& provider = req_.provider ? *req_.provider : DefaultDigestProvider();
        states_[EXTRA] = provider.create(extra->algorithm);
        if (!states_[EXTRA]) extra.reset();
        if (!extra) {
            finish(EXTRA, {NoneText(), StripEnd::Filled}); // cannot be had, as a shown one
            return true;
        }
    }
    if (!extra) {
        finish(EXTRA, {NoneText(), StripEnd::Filled}); // nothing rides along: the ring is free
        return true;
    }
    extraCrc_ = extra->crc;
    if (std::optional<std::thread> t = TryStartThread([this] { consume(EXTRA); })) {
        workers_.push_back(std::move(*t));
        return true;
    }
    onReader_[EXTRA] = true;
    qint64 produced;
    {
        std::lock_guard lock(mu_);
        produced = produced_;
        consumed_[EXTRA] = kDone; // the reader never waits for itself
    }
    for (qint64 seq = 0; seq < produced && pending(EXTRA); ++seq) {
        const Chunk& chunk = ring_[std::size_t(seq % kRing)];
        const Fed fed = feed(EXTRA, chunk.data.get(), chunk.len);
        if (fed == Fed::Cancelled) return false;
        if (fed == Fed::Refused)
            finish(EXTRA, {NoneText(), StripEnd::Filled});
        else
            advanceBytes(EXTRA, qint64(chunk.len));
    }
    return true;
}

// The read is over (or failed) and the chooser has not answered: its answer still
// decides what the caller learns, so it is awaited, unless the hasher is cancelled.
void Hasher::awaitExtra() {
    std::optional<ExtraDigest> answer;
    bool answered;
    {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return cancel_.load() || sync_->answered; });
        answered = takeAnswer(lock, answer);
    }
    extraOpen_ = false;
    if (!answered || !takeExtra(answer)) finish(EXTRA, {NoneText(), StripEnd::Cleared});
}

void Hasher::conclude(int slot) {
    QString text;
    if (slot == CRC) {
        text = crc_.hex();
    } else if (slot == EXTRA && extraCrc_) {
        text = extraCrc32_.hex();
    } else {
        QByteArray digest;
        if (states_[slot]->finish(digest) && !digest.isEmpty()) text = HexUpper(digest);
    }
    if (req_.lowerHash) text = text.toLower();
    finish(slot, {text, StripEnd::Filled});
}

StageReplay::StageReplay(ProgressSink* sink, std::array<bool, kSlots> want, QString mdCaption)
    : sink_(sink), want_(want), mdCaption_(std::move(mdCaption)) {
    nextStage();
}

void StageReplay::nextStage() {
    do {
        ++stage_;
    } while (stage_ < kSlots && !want_[stage_]);
    started_ = false;
}

bool StageReplay::step(const Hasher& hasher) {
    const Snapshot snap = hasher.snapshot();
    while (stage_ < kSlots) {
        if (!advance(snap, hasher)) return false;
    }
    return true;
}

// Plays the current stage as far as the snapshot allows; true when it ended.
bool StageReplay::advance(const Snapshot& s, const Hasher& hasher) {
    const ProgressRef progress(sink_);
    if (!started_) {
        progress.start(StageCaption(Slot(stage_), mdCaption_));
        started_ = true;
        drawnTo_ = 0;
    }
    if (s.done[stage_] > drawnTo_) {
        progress.drawPassed(stage_ == CRC ? kCrcSchedule : kDigestSchedule, s.length, drawnTo_, s.done[stage_]);
        drawnTo_ = s.done[stage_];
    }
    if (!s.finished[stage_]) return false;
    if (hasher.outcome(Slot(stage_)).end == StripEnd::Filled)
        progress.fill();
    else
        progress.clear();
    nextStage();
    return true;
}

} // namespace onepass
