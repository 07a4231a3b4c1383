// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_job.h"

#include "filesys.h"

#include <QDateTime>
#include <QMetaObject>

#include <mutex>

namespace {

// Local time as yyyy-MM-dd HH:mm:ss. The shown scale starts at 1601-01-01 00:00 UTC: a
// time before it (or that very moment) reads "None", as one the file system does not keep.
QString TimeText(const onepass::FileTime& t) {
    constexpr qint64 k1601 = -11644473600; // seconds from 1970-01-01 back to 1601-01-01
    if (!t.known || t.seconds < k1601 || (t.seconds == k1601 && t.nanoseconds < 100)) return QStringLiteral("None");
    return QDateTime::fromSecsSinceEpoch(t.seconds).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// What the list look-up found, handed from the hasher's chooser thread, which a cancelled
// job does not wait for.
struct ListFound {
    std::mutex mu;
    std::optional<ChecksumListMatch> match; // under mu
};

// Which digest checks the entry: a wanted box of the request, else the EXTRA one.
std::optional<onepass::Slot> CheckingBox(const FileJobRequest& r, ChecksumAlgorithm algorithm) {
    const std::optional<onepass::Slot> box = ShownSlotFor(algorithm, r.md, r.sha);
    if (box && r.want[std::size_t(*box)]) return box;
    return std::nullopt;
}

ListCheck CheckOf(const ChecksumListMatch& match, const FileJobRequest& request, const FileJobResult& result,
                  const onepass::Hasher& hasher) {
    ListCheck c;
    const ChecksumAlgorithm algorithm = match.entry.algorithm;
    c.listPath = QByteArray::fromStdString(match.listPath);
    c.listName = DisplayPath(PathFromNative(c.listPath.mid(c.listPath.lastIndexOf('/') + 1)));
    c.line = match.entry.line;
    c.algorithm = algorithm;
    c.algorithmName = QString::fromLatin1(ChecksumAlgorithmName(algorithm));
    c.expected = QString::fromLatin1(match.entry.digest.data(), qsizetype(match.entry.digest.size()));
    if (request.lowerHash) c.expected = c.expected.toLower();
    c.shownIn = CheckingBox(request, algorithm);
    c.computed = c.shownIn ? result.digests[std::size_t(*c.shownIn)] : hasher.outcome(onepass::EXTRA).text;
    if (c.computed.isEmpty() || c.computed == QLatin1String("None"))
        c.verdict = ListCheck::Verdict::NotComputed;
    else
        c.verdict = c.computed.compare(c.expected, Qt::CaseInsensitive) == 0 ? ListCheck::Verdict::Match
                                                                             : ListCheck::Verdict::Mismatch;
    return c;
}

} // namespace

std::optional<onepass::Slot> ShownSlotFor(ChecksumAlgorithm algorithm, Algorithm md, Algorithm sha) {
    if (algorithm == ChecksumAlgorithm::CRC32) return onepass::CRC;
    const std::optional<Algorithm> engine = EngineAlgorithm(algorithm);
    if (engine == md) return onepass::MD;
    if (engine == sha) return onepass::SHA;
    return std::nullopt;
}

struct FileJob::Impl {
    FileJob* job;
    ProgressSink* strip;
    FileJobResult result;
    bool running = false, ended = false, cancelled = false;
    std::mutex postMu;
    bool stepQueued = false; // under postMu
    std::shared_ptr<ListFound> found; // with checkList
    std::unique_ptr<onepass::Source> source;
    std::unique_ptr<onepass::StageReplay> replay;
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
        if (ended) return;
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

    void end() {
        running = false;
        ended = true;
        result.cancelled = cancelled;
        if (hasher)
            for (int s = 0; s < onepass::kSlots; ++s)
                if (job->request_.want[s]) result.digests[s] = hasher->outcome(onepass::Slot(s)).text;
        if (hasher && found && !cancelled) {
            std::optional<ChecksumListMatch> match;
            {
                std::lock_guard lock(found->mu);
                match = found->match;
            }
            if (match) result.list = CheckOf(*match, job->request_, result, *hasher);
        }
        emit job->finished(result); // last: a slot may delete the job
    }
};

FileJob::FileJob(FileJobRequest request, ProgressSink* strip, QObject* parent)
    : QObject(parent), request_(std::move(request)), impl_(std::make_unique<Impl>(this, strip)) {
    qRegisterMetaType<FileJobResult>();
}

FileJob::~FileJob() {
    // Stop and join the threads first: they post to this object and read the file.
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
        // Off the GUI thread and alongside the read's start: the folder scan of a big
        // folder takes milliseconds. The chooser owns its copies: a cancel does not wait.
        d.found = std::make_shared<ListFound>();
        hash.chooseExtra = [found = d.found, request = request_]() -> std::optional<onepass::ExtraDigest> {
            std::optional<ChecksumListMatch> match = FindListEntryFor(request.path.toStdString());
            if (!match) return std::nullopt;
            std::optional<onepass::ExtraDigest> extra;
            const ChecksumAlgorithm algorithm = match->entry.algorithm;
            if (!CheckingBox(request, algorithm)) {
                extra.emplace();
                extra->crc = algorithm == ChecksumAlgorithm::CRC32;
                if (!extra->crc) extra->algorithm = *EngineAlgorithm(algorithm);
            }
            std::lock_guard lock(found->mu);
            found->match = std::move(match);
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
    if (d.hasher) d.hasher->cancel();
    d.post();
}
