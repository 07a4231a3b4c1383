// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch_queue.h"

#include "thread_start.h"

#include "paths.h"

#include <QMimeData>
#include <QTimer>
#include <QPointer>
#include <QUrl>

#include <utility>

namespace {
// A list's files one collection builds blocks for at most.
constexpr std::size_t kCreateCollectMax = 4096;

} // namespace

BatchQueue::BatchQueue(QObject* parent) : QObject(parent) {}

BatchQueue::~BatchQueue() {
    cancel();
    pool_.reset(); // stops the workers before the queue they post to goes
    requests_.clear(); // waits for the verifications, stopping since cancel()
}

void BatchQueue::cancel() {
    cancelled_ = true; // what the pool still posts finds nothing to do
    for (Request& request : requests_) {
        if (request.job) request.job->cancel();
        if (request.list) request.list->cancel();
    }
}

batchmd5::Pool& BatchQueue::pool() {
    if (!pool_) {
        pool_ = std::make_unique<batchmd5::Pool>();
        if (beforeHash_) pool_->setBeforeHash(beforeHash_);
        // Workers only post; the blocks are built on this thread.
        pool_->setNotify([this] { postCollect(); });
    }
    return *pool_;
}

BatchQueue::Request* BatchQueue::beginRequest(bool showsBusy, blocktext::Form form) {
    if (cancelled_) return nullptr;
    Request& request = requests_.emplace_back();
    request.form = form;
    request.showsBusy = showsBusy;
    if (showsBusy) {
        ++busyRequests_;
        showBusy(true);
    }
    return &request;
}

void BatchQueue::endRequest() { pool().markEnd(); }

void BatchQueue::addFile(const QByteArray& nativePath, blocktext::Form form) {
    if (!beginRequest(false, form)) return;
    pool().enqueue(nativePath);
    endRequest();
}

void BatchQueue::addFiles(const QByteArrayList& nativePaths, blocktext::Form form) {
    if (!beginRequest(true, form)) return;
    for (const QByteArray& path : nativePaths) pool().enqueue(path);
    endRequest();
}

void BatchQueue::addDrop(const QMimeData* drop, blocktext::Form form) {
    if (!drop || !drop->hasFormat(QStringLiteral("text/uri-list"))) return;
    // Taken out now, as bytes: a name that is not UTF-8 must open as it was dropped.
    QByteArrayList paths;
    for (const QUrl& url : drop->urls())
        if (url.isLocalFile()) paths << LocalFileBytes(url);
    addEntries(paths, form);
}

void BatchQueue::addEntries(const QByteArrayList& nativePaths, blocktext::Form form) {
    if (!beginRequest(true, form)) return;
    for (const QByteArray& path : nativePaths) pool().enqueueDropped(path);
    endRequest();
}

void BatchQueue::addCreate(const QByteArrayList& nativePaths, Algorithm algorithm, blocktext::Form form,
                           const QByteArray& workingDir) {
    if (cancelled_) return;
    std::vector<std::string> paths;
    for (const QByteArray& path : nativePaths) paths.push_back(path.toStdString());
    addCreate(std::make_unique<createlist::CreateJob>(std::move(paths), workingDir.toStdString(), algorithm,
                                                      std::function<void()>(), createOptions_),
              form);
}

void BatchQueue::addCreate(std::unique_ptr<createlist::CreateJob> started, blocktext::Form form) {
    if (!started) return;
    Request* request = beginRequest(true, form);
    if (!request) return;
    request->create = true;
    request->list = std::move(started);
    // Workers only post; the blocks are built on this thread. Whatever is ready already
    // (or a job that could not start) is posted at once.
    request->list->setNotify([this] { QMetaObject::invokeMethod(this, &BatchQueue::collect, Qt::QueuedConnection); });
}

void BatchQueue::addCheckList(const QByteArray& nativeListPath, blocktext::Form form) {
    Request* request = beginRequest(true, form);
    if (!request) return;
    request->check = true;
    request->listPath = nativeListPath;
    listverify::VerifyOptions options = verifyOptions_;
    if (listReader_) options.wholeListReader = listReader_;
    request->signature = listsig::Check::Start(nativeListPath.toStdString()); // beside the read, on its own thread
    // The list is read in pieces on a thread of the job's own while its workers verify:
    // a list of any size in bounded memory, and one on a slow or hung mount stalls neither
    // this thread nor the queue's end. Workers only post; the blocks are built here.
    request->job = std::make_unique<listverify::Verification>(
        nativeListPath.toStdString(),
        [this] { postCollect(); }, std::move(options));
    if (request->job->startFailed()) {
        request->job.reset();
        request->signature.reset();
        request->held += blocktext::ListProblemBlock(listverify::ListProblem::NotStarted, request->listPath).toUtf8();
        request->done = true;
        QMetaObject::invokeMethod(this, &BatchQueue::collect, Qt::QueuedConnection);
    }
}

// From any thread.
void BatchQueue::postCollect() { QMetaObject::invokeMethod(this, &BatchQueue::collect, Qt::QueuedConnection); }

void BatchQueue::collect() {
    if (cancelled_) return;
    // The pool's results belong to the batch requests in order, each closed by its End;
    // the verifications report on their own. Whatever is ready is built into its
    // request's blocks, and those of the first requests go out together.
    if (pool_) {
        auto target = requests_.begin();
        const auto skipToBatch = [&] {
            while (target != requests_.end() && (target->check || target->create || target->done)) ++target;
        };
        skipToBatch();
        const batchmd5::Pool::Ready ready = pool_->takeReady(kCollectMax);
        // More is ready than one collection takes: the rest after whatever else waits.
        if (ready.more) postCollect();
        for (const batchmd5::Result& r : ready.results) {
            if (target == requests_.end()) break;
            if (r.kind == batchmd5::Result::Kind::End) {
                target->done = true;
                skipToBatch();
                continue;
            }
            blocktext::AppendFileBlock(target->held, r.path, r.hashed ? &r.digest : nullptr, r.size, target->form);
            HashedFiles& records = recordsOf(*target);
            if (r.hashed) records.add(r.path, Algorithm::MD5, r.digest.data(), int(r.digest.size()));
            else records.addFailure();
        }
    }
    for (Request& request : requests_) {
        if (!request.list) continue;
        // A few milliseconds of blocks at a time; the rest after whatever else waits.
        const createlist::CreateJob::Batch ready = request.list->takeReady(kCreateCollectMax);
        if (ready.more) postCollect();
        const Algorithm algorithm = request.list->algorithm();
        for (const createlist::CreateJob::Result& r : ready.results) {
            blocktext::AppendFileBlock(request.held, r.path, r.hashed ? r.digest.data() : nullptr, r.digestBytes, r.size,
                                       request.form);
            HashedFiles& records = recordsOf(request);
            if (r.hashed) records.add(r.path, algorithm, r.digest.data(), r.digestBytes);
            else records.addFailure();
        }
        if (!ready.finished) continue;
        const QString summary = blocktext::CreateSummaryLine(request.list->summary());
        request.held += summary.toUtf8();
        settledSummary_ = summary.trimmed();
        request.list.reset();
        request.done = true;
    }
    for (Request& request : requests_) {
        if (request.job) {
            const listverify::Verification::Batch ready = request.job->takeReady();
            for (const listverify::EntryResult& r : ready.results) request.held += blocktext::EntryBlock(r, request.form).toUtf8();
            if (!ready.finished) continue;
            if (ready.problem != listverify::ListProblem::None) {
                // The list could not be read (to its end): no summary, and nothing a
                // signature could vouch for.
                request.summary = blocktext::ListProblemBlock(ready.problem, request.listPath);
                request.signature.reset();
            } else {
                request.summary = blocktext::SummaryLine(request.job->tally());
                request.entriesDigest = request.job->entriesDigest();
            }
            request.job.reset();
        }
        if (request.summary.isEmpty()) continue;
        if (request.signature) {
            // GnuPG gets until kSignatureWait from its start; the entries never waited for it.
            std::optional<listsig::ListSignature> s = request.signature->result();
            if (!s && std::chrono::steady_clock::now() < request.signature->started() + listsig::kSignatureWait) {
                // One look again at a time, however many collections come meanwhile.
                if (!signatureRetryPosted_) {
                    signatureRetryPosted_ = true;
                    QTimer::singleShot(50, this, [this] {
                        signatureRetryPosted_ = false;
                        collect();
                    });
                }
                continue;
            }
            const bool same = s && listsig::TextGivesEntries(*s, request.listPath.toStdString(), request.entriesDigest);
            request.held += blocktext::SignatureLine(s, same).toUtf8();
            request.signature.reset();
        }
        settledSummary_ = request.summary.trimmed();
        request.held += std::exchange(request.summary, QString()).toUtf8();
        request.done = true;
    }
    QByteArray out;
    while (!requests_.empty()) {
        Request& front = requests_.front();
        if (out.isEmpty()) out = std::exchange(front.held, QByteArray());
        else out += std::exchange(front.held, QByteArray());
        hashed_.append(std::move(front.records));
        if (!front.done) break;
        if (front.showsBusy) --busyRequests_;
        requests_.pop_front();
    }
    // The blocks before the caption's change, so that whoever sees the queue idle sees
    // every block. A slot may queue more meanwhile, or end the queue.
    const QPointer<BatchQueue> alive(this);
    if (!out.isEmpty()) emit blocksReady(out);
    if (alive && !cancelled_) showBusy(busyRequests_ > 0);
}

// The files of the first request are shown as soon as they are collected; those of the
// others wait with their blocks.
HashedFiles& BatchQueue::recordsOf(Request& request) { return &request == &requests_.front() ? hashed_ : request.records; }

void BatchQueue::showBusy(bool busy) {
    if (busy == busyShown_) return;
    busyShown_ = busy;
    const QPointer<BatchQueue> alive(this);
    emit busyChanged(busy);
    if (alive && !busy) emit settled(std::exchange(settledSummary_, QString()));
}
