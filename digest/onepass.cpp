#include "onepass.h"

#include "crc32.h"
#include "filesys.h"
#include "hash.h"
#include "hex.h"

#include <algorithm>
#include <limits>

namespace onepass {
namespace {

// Eight 1 MiB buffers: enough for the reader to stay ahead of the digests while the
// slowest one works, small enough to keep memory flat.
constexpr int kRing = 8;
constexpr qint64 kNotifyStep = mod_Hash::kBlock * mod_Hash::kDrawEvery; // 16 MiB
constexpr qint64 kDone = std::numeric_limits<qint64>::max();

QString NoneText() { return QStringLiteral("None"); }

} // namespace

Hasher::Hasher(Request request) : req_(std::move(request)) {
    for (auto& d : doneBytes_) d.store(0);
    for (auto& f : finished_) f.store(false);
}

Hasher::~Hasher() {
    cancel();
    wait();
}

void Hasher::start() {
    if (reader_.joinable()) return;
    reader_ = std::thread([this] { run(); });
}

void Hasher::wait() {
    if (reader_.joinable()) reader_.join();
}

void Hasher::cancel() {
    cancel_.store(true);
    std::lock_guard lock(mu_);
    cv_.notify_all();
}

bool Hasher::finished() const {
    for (int s = 0; s < kSlots; ++s)
        if (req_.want[s] && !finished_[s].load(std::memory_order_acquire)) return false;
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

void Hasher::run() {
    const DigestProvider& provider = req_.provider ? *req_.provider : DefaultDigestProvider();
    auto pending = [&](int s) { return req_.want[s] && !finished_[s].load(); };
    for (int s = 0; s < kSlots; ++s)
        if (!req_.want[s]) consumed_[s] = kDone;

    for (int s : {int(MD), int(SHA)}) {
        if (!pending(s)) continue;
        states_[s] = provider.create(s == MD ? req_.md : req_.sha);
        if (!states_[s]) finish(s, {NoneText(), StripEnd::Filled});
    }

    ReadOnlyFile file;
    if (!file.open(req_.path)) {
        for (int s : {int(MD), int(SHA)})
            if (pending(s)) finish(s, {NoneText(), StripEnd::Filled});
        if (pending(CRC)) {
            // The CRC routine looks at the length before it opens the file.
            const qint64 len = SafeFileLength(req_.path);
            if (len < 0)
                finish(CRC, {NoneText(), StripEnd::Cleared});
            else if (len == 0)
                finish(CRC, {QStringLiteral("00000000"), StripEnd::Filled});
            else
                finish(CRC, {NoneText(), StripEnd::Filled});
        }
        return;
    }
    const qint64 length = SafeFileLength(req_.path);
    if (length < 0) {
        for (int s = 0; s < kSlots; ++s)
            if (pending(s)) finish(s, {NoneText(), StripEnd::Cleared});
        return;
    }
    length_.store(length, std::memory_order_release);
    if (req_.afterLength) req_.afterLength();

    for (int s = 0; s < kSlots; ++s)
        if (pending(s)) workers_.emplace_back([this, s, length] { consume(s, length); });
    if (length > 0 && !workers_.empty()) readerLoop(file, length);
    {
        std::lock_guard lock(mu_);
        readDone_ = true;
        cv_.notify_all();
    }
    for (auto& w : workers_) w.join();
    workers_.clear();
}

void Hasher::readerLoop(ReadOnlyFile& file, qint64 length) {
    const std::size_t cap = std::size_t(std::min<qint64>(length, qint64(kReadChunk)));
    ring_.resize(kRing);
    for (auto& c : ring_) {
        c.data.reset(static_cast<char*>(AllocReadBuffer(cap))); // page-aligned: faster copies out of the cache
        if (!c.data) {
            std::lock_guard lock(mu_);
            readFailed_ = true;
            cv_.notify_all();
            return;
        }
    }
    qint64 offset = 0;
    for (qint64 seq = 0; offset < length; ++seq) {
        {
            std::unique_lock lock(mu_);
            cv_.wait(lock, [&] {
                const qint64 slowest = *std::min_element(consumed_.begin(), consumed_.end());
                return cancel_.load() || seq - slowest < kRing;
            });
            if (cancel_.load()) {
                readFailed_ = true;
                cv_.notify_all();
                return;
            }
        }
        Chunk& chunk = ring_[std::size_t(seq % kRing)];
        chunk.len = std::size_t(std::min<qint64>(length - offset, qint64(cap)));
        if (!file.readExact(chunk.data.get(), chunk.len)) {
            std::lock_guard lock(mu_);
            readFailed_ = true; // ended early or failed: every digest fails
            cv_.notify_all();
            return;
        }
        offset += qint64(chunk.len);
        std::lock_guard lock(mu_);
        produced_ = seq + 1;
        cv_.notify_all();
    }
}

void Hasher::consume(int slot, qint64 length) {
    qint64 bytes = 0;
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
            if (produced_ <= seq) break; // reading is done and every chunk is consumed
            chunk = &ring_[std::size_t(seq % kRing)];
        }
        bool ok = true;
        if (slot == CRC)
            cls_CRC32::UpdateCRC32(crcReg_, reinterpret_cast<const uint8_t*>(chunk->data.get()), cls_CRC32::Table32(),
                                   chunk->len);
        else
            ok = states_[slot]->update(chunk->data.get(), chunk->len);
        if (!ok) {
            finish(slot, {NoneText(), StripEnd::Filled}); // a digest that refuses data: "None", strip filled
            return;
        }
        const qint64 before = bytes;
        bytes += qint64(chunk->len);
        doneBytes_[slot].store(bytes, std::memory_order_release);
        {
            std::lock_guard lock(mu_);
            consumed_[slot] = seq + 1;
            cv_.notify_all();
        }
        if (before / kNotifyStep != bytes / kNotifyStep) ping();
    }
    if (bytes != length) {
        finish(slot, {NoneText(), StripEnd::Cleared});
        return;
    }
    QString text;
    if (slot == CRC) {
        text = cls_CRC32::CRCToHex(int32_t(~crcReg_));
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
        progress.start(stage_ == MD    ? mod_Hash::StageCaption(true, mdCaption_)
                       : stage_ == SHA ? mod_Hash::StageCaption(false, mdCaption_)
                                       : QStringLiteral("计算CRC32"));
        started_ = true;
        drawnTo_ = 0;
    }
    // The routine's own schedule, with the yields where it yields (a sink that needs none
    // ignores them).
    if (s.done[stage_] > drawnTo_) {
        progress.drawPassed(stage_ == CRC ? cls_CRC32::kSchedule : mod_Hash::kSchedule, s.length, drawnTo_,
                            s.done[stage_]);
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
