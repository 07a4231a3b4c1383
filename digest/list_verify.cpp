// SPDX-License-Identifier: GPL-3.0-or-later
#include "list_verify.h"

#include "filesys.h"
#include "provider.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <system_error>

#include <sys/stat.h>

namespace listverify {

namespace {
// Hashes the files named in a checksum list on several threads and hands the outcomes back in list
// order. A worker claims an index from next_, hashes that file through FileDigestOf, compares the
// digest with the list's and stores the outcome in slots_ under mu_. takeReady() collects the
// unbroken run of filled slots from delivered_ on, counts it and re-arms the wake-up, so it has to
// follow a notify for further ones to come. The text functions turn collected results and the
// tally into display blocks. stop_ is shared by the workers and the hashes they run.
bool Stopped(const std::atomic<bool>* stop) { return stop && stop->load(std::memory_order_relaxed); }
} // namespace

QByteArray FileDigestOf(const QByteArray& nativePath, ChecksumAlgorithm algorithm, const std::atomic<bool>* stop) {
    return FileDigestOf(nativePath, algorithm, stop, DefaultDigestProvider());
}

QByteArray FileDigestOf(const QByteArray& nativePath, ChecksumAlgorithm algorithm, const std::atomic<bool>* stop,
                        const DigestProvider& provider) {
    try {
        if (Stopped(stop)) return {};
        // The open file, not the name, is asked what it is: nothing is looked up twice,
        // and a FIFO named in a list neither blocks the open nor is ever read.
        ReadOnlyFile file;
        if (!file.open(nativePath)) return {};
        struct stat st;
        if (::fstat(file.descriptor(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return {};
        // Taken once from the open file, this length is what both branches below ask ReadInChunks
        // for.
        const qint64 length = qint64(st.st_size);

        if (algorithm == ChecksumAlgorithm::CRC32) {
            std::uint32_t crc = 0;
            auto feed = [&](const char* data, std::size_t len, qint64) {
                if (Stopped(stop)) return false;
                crc = libdeflate_crc32(crc, data, len);
                return true;
            };
            if (!ReadInChunks(file, length, feed)) return {};
            // Shifting fixes the byte order whatever the machine's own: 0x12345678 gives 12 34 56
            // 78. A CRC of 0 still gives four bytes, so it is not mistaken for the empty array
            // that means failure.
            const char bytes[4] = {char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)};
            return QByteArray(bytes, 4);
        }

        const std::optional<Algorithm> engine = EngineAlgorithm(algorithm);
        // An algorithm without an engine ends as Unreadable in work(), like a file that cannot be
        // opened.
        if (!engine) return {};
        const std::unique_ptr<DigestState> state = provider.create(*engine);
        if (!state) return {};
        auto feed = [&](const char* data, std::size_t len, qint64) {
            return !Stopped(stop) && state->update(data, len);
        };
        if (!ReadInChunks(file, length, feed)) return {};
        QByteArray digest;
        if (!state->finish(digest) || digest.size() != DigestLength(*engine)) return {};
        return digest;
    } catch (...) {
        // Nothing may escape here: an exception leaving a thread's body would end the whole
        // process.
        return {};
    }
}

// The initialisers depend on the members' declaration order: provider_ reads options_ and slots_
// is sized from list_, so both sources must be declared first.
Verification::Verification(ChecksumList list, std::string listPath, std::function<void()> notify,
                           VerifyOptions options)
    : list_(std::move(list)),
      listPath_(std::move(listPath)),
      notify_(std::move(notify)),
      options_(std::move(options)),
      provider_(options_.provider ? options_.provider : &DefaultDigestProvider()),
      slots_(list_.entries.size()) {
    // No lock is needed yet, as no worker has started.
    tally_.unreadableLines = list_.unreadableLines;
    tally_.unsupportedLines = list_.unsupportedLines;
    int wanted = options_.workers > 0 ? options_.workers : int(std::thread::hardware_concurrency());
    // hardware_concurrency() may return 0 when the count is unknown.
    if (wanted <= 0) wanted = 2;
    // Eight cores and three entries give three threads; an empty list gives none.
    wanted = int(std::min<std::size_t>(std::size_t(wanted), list_.entries.size()));
    try {
        threads_.reserve(std::size_t(wanted)); // so that a started thread is never dropped by a failed push
        for (int i = 0; i < wanted; ++i) {
            auto body = [this] { work(); };
            threads_.push_back(options_.startThread ? options_.startThread(body) : std::thread(body));
        }
    } catch (...) {
        // Out of threads (or processes) for now: those that started do all the work.
    }
}

// Cancelling first keeps the joins short, and the joins must end before the members the workers
// use are destroyed.
Verification::~Verification() {
    cancel();
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
}

// Relaxed order is enough because the flag publishes no other data; results pass between threads
// under mu_.
void Verification::cancel() { stop_.store(true, std::memory_order_relaxed); }

void Verification::work() {
    const std::size_t count = list_.entries.size();
    for (;;) {
        if (stop_.load(std::memory_order_relaxed)) return;
        // The atomic increment gives each index to one worker. Near the end next_ may run past
        // count, by at most one step per worker.
        const std::size_t i = next_.fetch_add(1, std::memory_order_relaxed);
        if (i >= count) return;
        if (options_.beforeHash) options_.beforeHash(i);
        const ChecksumEntry& entry = list_.entries[i];
        const std::string path = ChecksumEntryPath(listPath_, entry.name);
        Slot slot;
        slot.digest = FileDigestOf(QByteArray(path.data(), qsizetype(path.size())), entry.algorithm, &stop_, *provider_);
        if (stop_.load(std::memory_order_relaxed)) return; // abandoned: a stopped hash says nothing of the file
        // An empty digest has to be caught before the comparison, or an unread file would count as
        // a mismatch. Comparing raw bytes makes the case of the list's hex digits irrelevant.
        if (slot.digest.isEmpty())
            slot.outcome = Outcome::Unreadable;
        else
            slot.outcome = slot.digest == QByteArray::fromHex(QByteArray(entry.digest.data(), qsizetype(entry.digest.size())))
                               ? Outcome::Match
                               : Outcome::Mismatch;
        slot.filled = true;
        bool wake = false;
        {
            std::lock_guard lock(mu_);
            slots_[i] = std::move(slot);
            // If entry 2 finishes first while delivered_ is 0, nobody is woken; entry 0 finishing
            // later wakes the caller. The index stays in range because slot i was not filled until
            // now, so delivered_ cannot have passed it.
            if (!notified_ && slots_[delivered_].filled) notified_ = wake = true;
        }
        // Called after mu_ is released, so the callback does not hold up other workers or a
        // collecting thread.
        if (wake && notify_) notify_();
    }
}

Verification::Batch Verification::takeReady() {
    Batch batch;
    std::lock_guard lock(mu_);
    const std::size_t count = slots_.size();
    // With slots 0, 1 and 3 filled, this hands back 0 and 1 and stops at 2; slot 3 waits for a
    // later call.
    while (delivered_ < count && slots_[delivered_].filled) {
        Slot& slot = slots_[delivered_];
        const ChecksumEntry& entry = list_.entries[delivered_];
        EntryResult r;
        r.index = delivered_;
        r.algorithm = entry.algorithm;
        r.outcome = slot.outcome;
        // Moving the digest out empties the slot's copy, which is fine since delivered_ passes
        // each slot once.
        r.digest = std::move(slot.digest);
        r.name = QByteArray(entry.name.data(), qsizetype(entry.name.size()));
        switch (r.outcome) {
        case Outcome::Match: ++tally_.matched; break;
        case Outcome::Mismatch: ++tally_.mismatched; break;
        case Outcome::Unreadable: ++tally_.unreadable; break;
        }
        batch.results.push_back(std::move(r));
        ++delivered_;
    }
    // Reset under the same lock as the scan: a slot filled afterwards sees the cleared flag and
    // can wake the caller again, so no wake-up is lost.
    notified_ = false;
    // An empty list is finished on the first call. A job without threads also reports finished,
    // and startFailed() tells the two apart.
    batch.finished = delivered_ == count || threads_.empty();
    return batch;
}

Tally Verification::tally() const {
    std::lock_guard lock(mu_);
    return tally_;
}

// ---- texts ----

namespace {
const QString kCrLf = QStringLiteral("\r\n");
// The batch tool's text for an MD5 it could not get, padded to the 32 columns of a digest.
const QString kFailedMd5 = QStringLiteral("无法获取这个文件的MD5值。") + QString(7, u' ');

QString DigestText(const QByteArray& digest, bool lower) {
    if (digest.isEmpty()) return kFailedMd5;
    // toHex() gives lower-case digits, so only the upper-case form needs converting.
    const QByteArray hex = digest.toHex();
    return lower ? QString::fromLatin1(hex) : QString::fromLatin1(hex).toUpper();
}

// The outcome word padded to the eight columns of "无法读取", so that the brief form's
// digests and names line up in the box's two-column CJK font.
QString PaddedWord(Outcome outcome) {
    // Two CJK characters take four columns, and four spaces bring them to eight; the
    // four-character word already fills eight.
    return outcome == Outcome::Unreadable ? OutcomeWord(outcome) : OutcomeWord(outcome) + QString(4, u' ');
}

QString Shown(const std::string& path) { return ShownName(QByteArray(path.data(), qsizetype(path.size()))); }
} // namespace

QString ShownName(const QByteArray& nameBytes) {
    QString shown = DisplayPath(PathFromNative(nameBytes));
    // Done after decoding and one character for one, so the name keeps its length.
    for (QChar& c : shown)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = u'?';
    return shown;
}

QString OutcomeWord(Outcome outcome) {
    switch (outcome) {
    case Outcome::Match: return QStringLiteral("正确");
    case Outcome::Mismatch: return QStringLiteral("错误");
    // Leaves the switch for the shared return below, which also gives any value outside the enum a
    // word.
    case Outcome::Unreadable: break;
    }
    return QStringLiteral("无法读取");
}

QString EntryBlock(const EntryResult& result, bool easyMode, bool lower) {
    const bool md5 = result.algorithm == ChecksumAlgorithm::MD5;
    const QString name = ShownName(result.name);
    if (easyMode) {
        QString line = PaddedWord(result.outcome) + QStringLiteral("  ");
        // Other algorithms show no digest in either form, only the outcome and the name.
        if (md5) line += DigestText(result.digest, lower) + QStringLiteral("  ");
        return line + name + kCrLf;
    }
    QString block = name + kCrLf;
    if (md5) block += DigestText(result.digest, lower) + kCrLf;
    return block + QStringLiteral("校验结果 ") + OutcomeWord(result.outcome) + kCrLf;
}

QString SummaryLine(const Tally& tally) {
    QString line = QStringLiteral("校验完成: 正确 %1 个, 错误 %2 个, 无法读取 %3 个")
                       .arg(tally.matched)
                       .arg(tally.mismatched)
                       .arg(tally.unreadable);
    // These counts come from parsing the list, not from hashing, and are left out when zero.
    if (tally.unreadableLines > 0) line += QStringLiteral(", 无法识别的行 %1 行").arg(tally.unreadableLines);
    if (tally.unsupportedLines > 0) line += QStringLiteral(", 不支持的算法 %1 行").arg(tally.unsupportedLines);
    return line + kCrLf;
}

QString ListProblemBlock(const std::string& listPath, const ChecksumListFile& file) {
    // The status is tested first, so a list that could not be read is not reported as one without
    // entries.
    if (file.status != ChecksumListStatus::Ok) return QStringLiteral("无法读取校验列表: ") + Shown(listPath) + kCrLf;
    if (file.list.entries.empty()) return QStringLiteral("校验列表中没有可校验的条目: ") + Shown(listPath) + kCrLf;
    return {};
}

QString NotStartedBlock(const std::string& listPath) { return QStringLiteral("无法开始校验: ") + Shown(listPath) + kCrLf; }

} // namespace listverify
