// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Writing a checksum list of files and folders (pindlow /CREATE): where the list goes,
// and the job that walks the trees, hashes every file on every core and streams the
// list to disk in byte order of the names, replacing any old list only once the new one
// is whole (AtomicFileWriter). No window here; QtCore at most.

#include "algorithms.h"

#include <QByteArray>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace createlist {

// Where a list of the given entries goes and what it names. One folder: its own list
// (MD5SUMS, ...) inside it, names relative to it. One entry that is not a folder (or
// names nothing): NAME.md5 (...) beside it. Several: one list in the nearest folder that
// holds them all, names relative to it.
struct ListPlan {
    std::string base;               // absolute, lexically normal; the list's folder
    std::string listName;           // the list's file name in base
    std::vector<std::string> roots; // what is listed, relative to base ("": base itself)
    std::string listPath() const;
};
// paths: as given (bytes); a relative one is taken from workingDir.
ListPlan PlanList(const std::vector<std::string>& paths, Algorithm algorithm, const std::string& workingDir);

struct CreateOptions {
    int workers = 0; // hashing threads; 0: one per core
    // Test hook: runs in a worker before a file is hashed.
    std::function<void(const QByteArray& path)> beforeHash;
};

// One list being written. It starts in the constructor: a thread walks the trees in the
// list's order, workers hash the files, and a writer streams the lines to the new list
// in that order and hands each file's outcome on, so memory stays bounded however many
// files there are. notify runs on a worker when outcomes are ready, once until
// takeReady() collects; it must only post.
class CreateJob {
public:
    struct Result {
        bool hashed = false;
        QByteArray path;  // as opened: the base and the name below it
        std::array<std::uint8_t, 64> digest{};
        std::uint8_t digestBytes = 0;
        qint64 size = -1; // the regular file's length; -1 when it cannot be had
    };
    struct Summary {
        QByteArray listPath;   // once planned; the first path given until then
        qint64 listed = 0;     // lines written
        qint64 unreadable = 0; // files (and folders) that could not be read
        qint64 special = 0;    // FIFOs, sockets and devices passed over
        qint64 unnamable = 0;  // hashed, but their names cannot stand in this list's format
        bool written = false;  // the list is on disk
        bool replaced = false; // an older list stood there
        int error = 0;         // errno of the failure when not written
        bool notStarted = false; // threads could not be had; listPath is then the first path given
    };
    struct Batch {
        std::vector<Result> results; // hashed files and failures, in list order
        bool more = false;           // results were left for the next call
        bool finished = false;       // nothing more will come; summary() is final
    };

    // paths as PlanList takes them; the plan is made on the job's own thread, since it
    // looks at what the paths are.
    CreateJob(std::vector<std::string> paths, std::string workingDir, Algorithm algorithm,
              std::function<void()> notify, CreateOptions options = {});
    // Abandons the work and any list being written (the old one stays).
    ~CreateJob();
    CreateJob(const CreateJob&) = delete;
    CreateJob& operator=(const CreateJob&) = delete;

    // Replaces notify; called at once when outcomes are waiting already, so a job started
    // before anyone could be told loses nothing. notify may be empty.
    void setNotify(std::function<void()> notify);

    // At most max of the outcomes waiting, in order. Notify comes again only for outcomes
    // that are ready after this, so one who leaves some (more) comes back for them itself.
    Batch takeReady(std::size_t max = std::size_t(-1));
    Summary summary() const;
    void cancel();
    Algorithm algorithm() const { return algorithm_; }

    // Outcomes in flight (walked but not written) and outcomes waiting to be taken: the
    // bounds of the job's memory.
    static constexpr std::size_t kWindow = 4096;
    static constexpr std::size_t kWaitingMax = 16384;

private:
    enum class Outcome : std::uint8_t { Hashed, Failed, Special, Folder };
    struct Item {
        QByteArray path;
        qsizetype nameLength = 0; // the name is the path's last nameLength bytes
        std::uint8_t kind = 0;    // treewalk::Kind
    };
    struct Done {
        Outcome outcome = Outcome::Failed;
        QByteArray path;
        qsizetype nameLength = 0;
        std::array<std::uint8_t, 64> digest{};
        std::uint8_t digestBytes = 0;
        qint64 size = -1;
    };
    void walk();
    void hash();
    void write();
    Done hashItem(Item item);
    void finish(std::unique_lock<std::mutex>& lock);
    void tell(std::unique_lock<std::mutex>& lock);

    const std::vector<std::string> paths_;
    const std::string workingDir_;
    ListPlan plan_; // made by the writer before the walk starts
    const Algorithm algorithm_;
    const CreateOptions options_;
    mutable std::mutex mu_;
    std::function<void()> notify_; // under mu_
    std::condition_variable workCv_;   // hashers: items to take
    std::condition_variable roomCv_;   // walker: room in the window
    std::condition_variable writerCv_; // writer: the next outcome, or room to hand it on
    std::deque<std::pair<std::int64_t, Item>> pending_;
    std::vector<std::optional<Done>> slots_; // kWindow, by number modulo kWindow
    std::int64_t walked_ = 0, written_ = 0;
    int hashers_ = 0;    // workers started
    bool ready_ = false; // the plan is made and the new list open
    bool walkDone_ = false;
    std::deque<Result> waiting_;
    bool notified_ = false;
    bool finished_ = false;
    Summary summary_;
    std::atomic<bool> stop_{false};

    std::vector<std::thread> threads_;
};

} // namespace createlist
