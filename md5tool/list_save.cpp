// SPDX-License-Identifier: GPL-3.0-or-later
#include "list_save.h"

#include "dialogs.h"
#include "filesys.h"
#include "saved_list.h"
#include "settings.h"
#include "thread_start.h"

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <cerrno>
#include <optional>
#include <thread>

namespace {

// One save: the writing thread, and the message once it is done.
class SaveRun : public QObject {
public:
    SaveRun(QWidget* owner, HashedFiles::Snapshot snapshot, const QByteArray& listPath) : QObject(owner), owner_(owner) {
        // The thread may finish before thread_ is assigned. That is harmless because done() is
        // queued to this object's own thread and so cannot run inside the constructor.
        std::optional<std::thread> t = TryStartThread([this, snapshot, listPath] {
            const savedlist::Outcome outcome = savedlist::WriteList(snapshot, listPath, &stop_);
            if (stop_) return;
            QMetaObject::invokeMethod(this, [this, outcome] { done(outcome); }, Qt::QueuedConnection);
        });
        if (t) {
            thread_ = std::move(*t);
            return;
        }
        savedlist::Outcome failed;
        failed.listPath = listPath;
        failed.error = EAGAIN;
        // A thread that could not be started is reported through the same queued path, so the
        // message comes after the constructor has returned.
        QMetaObject::invokeMethod(this, [this, failed] { done(failed); }, Qt::QueuedConnection);
    }
    ~SaveRun() override {
        // The flag goes up before the join so that the writer can see it; the join must come
        // before the members go, as the thread uses stop_ and this.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    void done(const savedlist::Outcome& outcome) {
        if (thread_.joinable()) thread_.join();
        const bool clean = outcome.ok && outcome.failures == 0 && outcome.otherAlgorithm == 0 && outcome.unnamable == 0;
        // This only schedules the deletion, so owner_ can still be read for the message; nothing
        // of this object is used after it.
        deleteLater();
        dialogs::ShowMessage(owner_, savedlist::OutcomeText(outcome), kProgramTitle,
                             clean ? dialogs::MsgIcon::Information : dialogs::MsgIcon::Warning);
    }

    QPointer<QWidget> owner_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace

void SaveHashedFiles(QWidget* owner, HashedFiles& files) {
    // This snapshot serves only the suggested name. A second one is taken after the dialog, so
    // blocks added meanwhile are saved.
    const QByteArray suggested = savedlist::DefaultListPath(files.snapshot());
    const QString chosen = dialogs::ShowSaveFile(owner, QStringLiteral("保存为校验列表"), PathFromNative(suggested));
    if (chosen.isEmpty()) return;
    // What is shown now; blocks that come while the list is written are not in it.
    new SaveRun(owner, files.snapshot(), NativePath(chosen));
}
