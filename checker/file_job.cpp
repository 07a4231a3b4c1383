// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_job.h"

#include "filesys.h"
#include "list_signature.h"

#include "thread_start.h"

#include <QDateTime>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <unistd.h>

namespace {

// Local time as yyyy-MM-dd HH:mm:ss. The shown scale starts at 1601-01-01 00:00 UTC: a
// time before it (or that very moment) reads "None", as one the file system does not keep.
QString TimeText(const onepass::FileTime& t) {
    constexpr qint64 k1601 = -11644473600; // seconds from 1970-01-01 back to 1601-01-01
    if (!t.known || t.seconds < k1601 || (t.seconds == k1601 && t.nanoseconds < 100)) return kNoneMarker;
    return QDateTime::fromSecsSinceEpoch(t.seconds).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The look-up beside the file, shared by the job, the hasher's chooser thread and the
// thread that lists the rest of a big folder; a cancelled or destroyed job waits for
// neither, so each of them owns its share.
struct ListSearch {
    std::mutex mu;
    FileJob* job = nullptr;             // under mu; cleared before the job goes
    std::atomic<bool> stop{false};      // the job went: the listing may end unfinished
    bool answered = false;              // under mu: the answer that chose the extra digest
    std::optional<ChecksumListMatch> chosen; // under mu: that answer's match
    bool settled = false;               // under mu: the listing has ended
    std::optional<ChecksumListMatch> best;   // under mu: the whole look-up's match, once settled
    std::shared_ptr<listsig::Check> signature; // under mu: the chosen list's, started beside the read
    std::string signedList;                    // under mu: the list it is of

    // Under mu: the signature check of that list; the one started beside the read when it
    // is of the same list, else one started now.
    std::shared_ptr<listsig::Check> signatureOf(const std::string& listPath) {
        if (!signature || signedList != listPath) {
            signature = listsig::Check::Start(listPath);
            signedList = listPath;
        }
        return signature;
    }

    // Under mu: a step of the job, which takes what came.
    void postToJob() {
        if (job) QMetaObject::invokeMethod(job, "takeStep", Qt::QueuedConnection);
    }
};

// Entries listed between looks at whether the job is still there.
constexpr std::size_t kEntriesPerStep = 4096;

std::mutex holdMu;
std::condition_variable holdCv;
bool held = false; // under holdMu

void WaitWhileHeld(const std::atomic<bool>& stop) {
    std::unique_lock lock(holdMu);
    while (held && !stop.load()) holdCv.wait_for(lock, std::chrono::milliseconds(10));
}

// Which digest checks the entry: a wanted box of the request, else the EXTRA one.
std::optional<onepass::Slot> CheckingBox(const FileJobRequest& r, Algorithm algorithm) {
    const std::optional<onepass::Slot> box = ShownSlotFor(algorithm, r.md, r.sha);
    if (box && r.want[std::size_t(*box)]) return box;
    return std::nullopt;
}

// `computed`: the file's digest of the entry's algorithm when no wanted box shows it.
ListCheck CheckOf(const ChecksumListMatch& match, const FileJobRequest& request, const FileJobResult& result,
                  const QString& computed) {
    ListCheck c;
    const Algorithm algorithm = match.entry.algorithm;
    c.listPath = QByteArray::fromStdString(match.listPath);
    c.listName = DisplayName(c.listPath.mid(c.listPath.lastIndexOf('/') + 1));
    c.line = match.entry.line;
    c.algorithm = algorithm;
    c.algorithmName = QString::fromLatin1(AlgorithmName(algorithm));
    c.expected = QString::fromLatin1(match.entry.digest.data(), qsizetype(match.entry.digest.size()));
    if (request.lowerHash) c.expected = c.expected.toLower();
    c.shownIn = CheckingBox(request, algorithm);
    c.entry = match.entry;
    c.computed = c.shownIn ? result.digests[std::size_t(*c.shownIn)] : computed;
    if (c.computed.isEmpty() || c.computed == kNoneMarker)
        c.verdict = ListCheck::Verdict::NotComputed;
    else
        c.verdict = c.computed.compare(c.expected, Qt::CaseInsensitive) == 0 ? ListCheck::Verdict::Match
                                                                             : ListCheck::Verdict::Mismatch;
    return c;
}

// The signature's outcome when it is in, else the check to wait for.
void AddSignature(ListCheck& c, std::shared_ptr<listsig::Check> check) {
    if (std::optional<listsig::ListSignature> s = check->result()) SettleSignature(c, std::move(*s));
    else c.pendingSignature = std::move(check);
}

} // namespace

void SettleSignature(ListCheck& c, listsig::ListSignature signature) {
    c.pendingSignature.reset();
    c.signature = std::move(signature);
    c.signatureHoldsEntry = true;
    if (c.signature.status != listsig::Status::None && c.signature.status != listsig::Status::Unreadable)
        c.signatureHoldsEntry = listsig::TextHoldsEntry(c.signature, c.listPath.toStdString(), c.entry);
}

std::optional<onepass::Slot> ShownSlotFor(Algorithm algorithm, Algorithm md, Algorithm sha) {
    if (algorithm == Algorithm::CRC32) return onepass::CRC;
    if (algorithm == md) return onepass::MD;
    if (algorithm == sha) return onepass::SHA;
    return std::nullopt;
}

struct FileJob::Impl {
    FileJob* job;
    ProgressSink* strip;
    FileJobResult result;
    bool running = false, ended = false, cancelled = false;
    std::mutex postMu;
    bool stepQueued = false; // under postMu
    std::shared_ptr<ListSearch> search; // with checkList
    // After a finished() with listPending: the match listSettled() will be about, once
    // known, and the second read for its digest.
    bool late = false;
    std::optional<ChecksumListMatch> lateMatch;
    std::unique_ptr<onepass::Source> source;
    std::unique_ptr<onepass::StageReplay> replay;
    std::unique_ptr<onepass::Hasher> reread;
    std::unique_ptr<onepass::Hasher> hasher; // last: stopped before the file it reads goes

    Impl(FileJob* owner, ProgressSink* sink) : job(owner), strip(sink) {}

    // From any thread: one step waits in the job's queue at a time, however many digests
    // report meanwhile. The call is queued and taken under one lock, so that what the
    // posting thread did comes before the step also for a race detector, which cannot see
    // inside Qt's event queue.
    void post() {
        std::lock_guard lock(postMu);
        if (stepQueued) return;
        stepQueued = true;
        QMetaObject::invokeMethod(job, "takeStep", Qt::QueuedConnection);
    }

    void step() {
        {
            std::lock_guard lock(postMu);
            stepQueued = false;
        }
        if (ended) return settle();
        if (!hasher) return end(); // a folder: nothing is read or drawn
        if (cancelled) {
            // Nothing more is drawn for a cancelled file; it ends once its threads let go.
            if (hasher->finished()) end();
            return;
        }
        // The strip ends with the shown digests; the job also waits for the one checking
        // a list, which draws nothing.
        if (replay->step(*hasher) && hasher->finished()) end();
    }

    // Whether this read computed the digest of that entry: a wanted box shows it, or the
    // first answer's list made it the extra one.
    bool computedInRead(const ChecksumListMatch& match, const std::optional<ChecksumListMatch>& chosen) const {
        const Algorithm a = match.entry.algorithm;
        return CheckingBox(job->request_, a) || (chosen && chosen->entry.algorithm == a);
    }

    ListCheck checkInRead(const ChecksumListMatch& match) const {
        return signed_(CheckOf(match, job->request_, result, hasher->outcome(onepass::EXTRA).text), match);
    }

    // The outcome with the list's signature, or the check still to wait for.
    ListCheck signed_(ListCheck check, const ChecksumListMatch& match) const {
        std::shared_ptr<listsig::Check> signature;
        {
            std::lock_guard lock(search->mu);
            signature = search->signatureOf(match.listPath);
        }
        if (signature) AddSignature(check, std::move(signature));
        return check;
    }

    void end() {
        running = false;
        ended = true;
        result.cancelled = cancelled;
        // A reported 0 is not trusted: the file was read to its end, and what it held is
        // its size.
        if (hasher && result.size == 0) result.size = std::max<qint64>(0, hasher->length());
        if (hasher)
            for (int s = 0; s < onepass::kSlots; ++s)
                if (job->request_.want[s]) result.digests[s] = hasher->outcome(onepass::Slot(s)).text;
        if (hasher && search && !cancelled) {
            bool answered, settled;
            std::optional<ChecksumListMatch> chosen, best;
            {
                std::lock_guard lock(search->mu);
                answered = search->answered;
                settled = search->settled;
                chosen = search->chosen;
                best = search->best;
            }
            // Not answered: the file was never open for reading, so nothing was looked for.
            if (answered) {
                if (settled && (!best || computedInRead(*best, chosen))) {
                    if (best) result.list = checkInRead(*best);
                } else {
                    if (chosen) result.list = checkInRead(*chosen);
                    result.listPending = late = true;
                    post(); // the listing may have ended already, with a digest to compute
                }
            }
        }
        emit job->finished(result); // last: a slot may delete the job
    }

    // After the end: the listing's outcome, once it is there (and its digest, when this
    // read did not compute it). listSettled() is the last thing the job does.
    void settle() {
        if (!late) return;
        if (reread) {
            if (!reread->finished()) return;
            const onepass::Slot slot = lateMatch->entry.algorithm == Algorithm::CRC32 ? onepass::CRC : onepass::MD;
            const ListCheck check = signed_(CheckOf(*lateMatch, job->request_, result, reread->outcome(slot).text), *lateMatch);
            late = false;
            emit job->listSettled(check);
            return;
        }
        std::optional<ChecksumListMatch> chosen, best;
        {
            std::lock_guard lock(search->mu);
            if (!search->settled) return;
            chosen = search->chosen;
            best = search->best;
        }
        if (!best || computedInRead(*best, chosen)) {
            late = false;
            emit job->listSettled(best ? std::optional<ListCheck>(checkInRead(*best)) : std::nullopt);
            return;
        }
        // The same descriptor from its start, for that one digest; nothing is drawn.
        lateMatch = std::move(best);
        hasher->wait(); // its reader is done with the descriptor
        onepass::Request again;
        const bool crc = lateMatch->entry.algorithm == Algorithm::CRC32;
        again.md = crc ? Algorithm::MD5 : lateMatch->entry.algorithm;
        again.want = {!crc, false, crc};
        again.lowerHash = job->request_.lowerHash;
        again.provider = job->request_.provider;
        if (!source->file().rewind()) {
            late = false;
            emit job->listSettled(signed_(CheckOf(*lateMatch, job->request_, result, QString(kNoneMarker)), *lateMatch));
            return;
        }
        reread = std::make_unique<onepass::Hasher>(again, *source);
        reread->setNotify([this] { post(); });
        reread->start();
    }
};

FileJob::FileJob(FileJobRequest request, ProgressSink* strip, QObject* parent)
    : QObject(parent), request_(std::move(request)), impl_(std::make_unique<Impl>(this, strip)) {
    qRegisterMetaType<FileJobResult>();
    qRegisterMetaType<std::optional<ListCheck>>();
}

FileJob::~FileJob() {
    if (impl_->search) {
        // The listing may go on a moment after this; it no longer reaches the job.
        std::lock_guard lock(impl_->search->mu);
        impl_->search->job = nullptr;
        impl_->search->stop = true;
    }
    // Stop and join the threads first: they post to this object and read the file.
    impl_->reread.reset();
    impl_->hasher.reset();
}

bool FileJob::isRunning() const { return impl_->running; }

void FileJob::takeStep() { impl_->step(); }

void FileJob::start() {
    Impl& d = *impl_;
    if (d.running || d.ended) return;
    d.running = true;
    // One open: the folder test, the length, the times and every byte read come from
    // this descriptor, whatever happens to the name meanwhile.
    d.source = std::make_unique<onepass::Source>(request_.path);
    if (d.source->isFolder()) {
        d.result.folder = true;
        d.post();
        return;
    }
    d.result.size = d.source->length();
    d.result.created = TimeText(d.source->birthTime());
    d.result.modified = TimeText(d.source->modifyTime());

    onepass::Request hash;
    hash.md = request_.md;
    hash.sha = request_.sha;
    hash.want = request_.want;
    hash.lowerHash = request_.lowerHash;
    hash.provider = request_.provider;
    if (request_.checkList) {
        // Off the GUI thread and alongside the read's start. The chooser and the listing own
        // their copies: a cancel waits for neither.
        d.search = std::make_shared<ListSearch>();
        d.search->job = this;
        hash.chooseExtra = [search = d.search, request = request_]() -> std::optional<onepass::ExtraDigest> {
            auto lookup = std::make_shared<ListLookup>(request.path.toStdString());
            lookup->probe();
            const bool whole = lookup->scan(kEntriesBeforeAnswer);
            std::optional<ChecksumListMatch> match = StrongestListEntry(lookup->matches());
            {
                std::lock_guard lock(search->mu);
                search->answered = true;
                search->chosen = match;
                // Beside the read and on a thread of its own: GnuPG never holds up the digests.
                if (match) search->signatureOf(match->listPath);
                if (whole) {
                    search->settled = true;
                    search->best = match;
                }
            }
            if (!whole) {
                // The rest of a big folder, on a thread of its own: the answer is not kept
                // waiting for it (here, before the answer, when no thread can be had).
                RunDetachedOrHere([search, lookup] {
                    WaitWhileHeld(search->stop);
                    bool done = false;
                    while (!search->stop.load() && !(done = lookup->scan(kEntriesPerStep))) {
                    }
                    if (!done) return;
                    std::optional<ChecksumListMatch> best = StrongestListEntry(lookup->matches());
                    std::lock_guard lock(search->mu);
                    search->settled = true;
                    search->best = std::move(best);
                    search->postToJob();
                });
                // Ended already (on this thread, when no other could be had): the answer
                // is the whole look-up's.
                std::lock_guard lock(search->mu);
                if (search->settled) match = search->chosen = search->best;
            }
            if (!match) return std::nullopt;
            std::optional<onepass::ExtraDigest> extra;
            const Algorithm algorithm = match->entry.algorithm;
            if (!CheckingBox(request, algorithm)) {
                extra.emplace();
                extra->crc = algorithm == Algorithm::CRC32;
                if (!extra->crc) extra->algorithm = algorithm;
            }
            return extra;
        };
    }
    d.replay = std::make_unique<onepass::StageReplay>(d.strip, request_.want, request_.mdCaption);
    d.hasher = std::make_unique<onepass::Hasher>(hash, *d.source);
    d.hasher->setNotify([&d] { d.post(); });
    d.hasher->start();
    d.post(); // the first stage starts from the event loop, as everything after it
}

void FileJob::cancel() {
    Impl& d = *impl_;
    if (!d.running || d.cancelled) return;
    d.cancelled = true;
    if (d.search) d.search->stop = true;
    if (d.hasher) d.hasher->cancel();
    d.post();
}

LateListingHold::LateListingHold() {
    std::lock_guard lock(holdMu);
    held = true;
}

LateListingHold::~LateListingHold() { release(); }

void LateListingHold::release() {
    std::lock_guard lock(holdMu);
    held = false;
    holdCv.notify_all();
}
