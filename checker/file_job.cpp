// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_job.h"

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

} // namespace

struct FileJob::Impl {
    FileJob* job;
    ProgressSink* strip;
    FileJobResult result;
    bool running = false, ended = false, cancelled = false;
    std::mutex postMu;
    bool stepQueued = false; // under postMu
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
        if (replay->step(*hasher)) end();
    }

    void end() {
        running = false;
        ended = true;
        result.cancelled = cancelled;
        if (hasher)
            for (int s = 0; s < onepass::kSlots; ++s)
                if (job->request_.want[s]) result.digests[s] = hasher->outcome(onepass::Slot(s)).text;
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
