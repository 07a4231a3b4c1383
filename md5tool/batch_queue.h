// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "batchmd5.h"
#include "block_texts.h"
#include "checksum_list.h"
#include "list_file.h"
#include "list_signature.h"
#include "create_job.h"
#include "hashed_files.h"
#include "list_verify.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <string>

class QMimeData;

// The batch tool's requests and the work behind them, with no window. Files come in
// requests (a drop, an Open, the file named at the start, a list to verify). A request
// only queues its work and returns; files, the folders of a drop and lists are read and
// hashed in the background, and the finished blocks are handed out on the queue's thread
// in the order the requests came and, within one, the order of its files, each as soon
// as it and all before it are done. Whatever is ready when the queue collects comes out
// in one blocksReady, as UTF-8; a collection takes at most kCollectMax files, and the
// next one follows through the event loop, so that a batch of a million small files
// leaves the thread free between pieces. Paths stay the bytes they were given until a
// block shows them.
class BatchQueue : public QObject {
    Q_OBJECT
public:
    explicit BatchQueue(QObject* parent = nullptr);
    // Cancels, then waits for the workers: each stops within a chunk of what it hashes.
    // A list still being read is left to its reader, which then finds nobody to hand to.
    ~BatchQueue() override;

    // One file, whatever the path names. Not busy: the start's file.
    void addFile(const QByteArray& nativePath, blocktext::Form form);
    // The files chosen to be opened, in their order.
    void addFiles(const QByteArrayList& nativePaths, blocktext::Form form);
    // A drop's files and folders in the drop's order; whether each is a file, a folder or
    // nothing is told by the workers. Anything else the drop carries is ignored, and one
    // without a file list is no request at all. The drop need not outlive the call.
    void addDrop(const QMimeData* drop, blocktext::Form form);
    // Entries named on the command line, taken as a drop takes them, in their order.
    void addEntries(const QByteArrayList& nativePaths, blocktext::Form form);
    // Verifies the checksum list at the path (opened as given), of any size, read as it is
    // verified: one block per entry in list order, then the summary line; or the one block
    // saying why it cannot be (after the blocks of the entries read before a read failed).
    void addCheckList(const QByteArray& nativeListPath, blocktext::Form form);
    // Writes a checksum list of the entries (createlist::PlanList says where, from
    // workingDir for relative ones): every file's block in list order, as for a drop but
    // with the list's digest, then the line saying where the list went or why it did not.
    void addCreate(const QByteArrayList& nativePaths, Algorithm algorithm, blocktext::Form form,
                   const QByteArray& workingDir = {});
    // The same for a job started before the queue was there (the start's own list, begun
    // while the window is still being built).
    void addCreate(std::unique_ptr<createlist::CreateJob> started, blocktext::Form form);

    // Every file whose block has been handed out with a digest, in that order, and the
    // count of those that could not be read: what "save as a list" writes.
    HashedFiles& hashedFiles() { return hashed_; }

    // Stops the work soon and returns at once. Nothing is emitted from then on and later
    // requests are dropped; waiting for the workers is left to the destructor.
    void cancel();

    // Requests whose last block has not been handed out yet.
    bool pending() const { return !cancelled_ && !requests_.empty(); }
    // What busyChanged last said: requests that count as busy (all but addFile's) are
    // pending. It turns off only after their last blocks are out.
    bool busy() const { return !cancelled_ && busyShown_; }

    // Test hooks, for the requests that come from now on. The list reader runs on a thread
    // of its own in place of the read in pieces, and may outlive the queue.
    void setVerifyOptions(listverify::VerifyOptions options) { verifyOptions_ = std::move(options); }
    using ListReader = std::function<ChecksumListFile(const std::string& nativeListPath)>;
    void setListReader(ListReader reader) { listReader_ = std::move(reader); }
    void setCreateOptions(createlist::CreateOptions options) { createOptions_ = std::move(options); }
    // Runs in a worker before a file is hashed; to be set before the first request.
    void setBeforeHash(std::function<void(const QByteArray&)> hook) { beforeHash_ = std::move(hook); }

    // Files one collection builds blocks for at most: a few milliseconds of work.
    static constexpr std::size_t kCollectMax = 4096;

signals:
    // The next blocks in request order, as UTF-8, each ending in CR LF.
    void blocksReady(const QByteArray& blocks);
    // busy() turned on or off.
    void busyChanged(bool busy);
    // Right after busy() turned off: the last summary line of a list check or a list
    // written since it turned on (without its line break), else empty.
    void settled(const QString& summary);

private:
    // Blocks of a request behind one still running wait in held until it is the first.
    struct Request {
        blocktext::Form form;
        bool showsBusy = false;
        bool check = false;
        bool create = false;
        bool done = false; // every block of it is in held or already handed out
        QByteArray held;   // UTF-8
        QByteArray listPath;                            // check: as opened
        std::unique_ptr<listverify::Verification> job; // check: while the list is read and hashed
        std::shared_ptr<listsig::Check> signature;      // check: the list's, until its line is out
        std::string entriesDigest;                      // check: of the entries verified
        QString summary;                                // check: held for the signature's line
        std::unique_ptr<createlist::CreateJob> list;    // create: while it runs
        HashedFiles records; // the files of held, until its blocks are handed out
    };
    batchmd5::Pool& pool();
    Request* beginRequest(bool showsBusy, blocktext::Form form);
    void endRequest();
    void collect();
    void postCollect();
    HashedFiles& recordsOf(Request& request);
    void showBusy(bool busy);

    std::deque<Request> requests_;
    int busyRequests_ = 0; // requests in requests_ that count as busy
    bool busyShown_ = false;
    QString settledSummary_; // for settled()
    bool signatureRetryPosted_ = false; // a collect() waits for GnuPG's answer
    bool cancelled_ = false;
    std::unique_ptr<batchmd5::Pool> pool_;
    listverify::VerifyOptions verifyOptions_;
    ListReader listReader_;
    std::function<void(const QByteArray&)> beforeHash_;
    createlist::CreateOptions createOptions_;
    HashedFiles hashed_;
};
