// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into the real pindlow (LD_PRELOAD) by dropbench: once the window is up it
// drops a folder on the results box, the way a file manager's drag ends, and times the
// drop until the window's caption is back to what it was before (the busy caption goes
// when the last block is in the box). It knows the window only by what a user or a test
// sees: a visible top-level with a child named "txtMain", its caption, and "cmdClear".
//   DROPBENCH_DIR    the folder to drop (unset: the library does nothing)
//   DROPBENCH_DROPS  drops in a row, the box cleared with "cmdClear" in between (default 1)
//   DROPBENCH_OUT    file that gets one line per drop (default: stderr)
//   DROPBENCH_TRACE  when set, also a line per insertion into the box before each drop's
//                    line: "insert at_ms=T chars=N"
// A line: "drop K ms=T handler_ms=H gui_cpu_ms=C notices=N insertions=I blocks=L"
// where H is the drop event's own handling, C the GUI thread's CPU time from the drop to
// the end, N the queued calls the window received, I the insertions into the box's
// document, L its non-empty lines at the end.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

namespace {

qint64 ThreadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

class Driver : public QObject {
public:
    Driver() {
        drops_ = qMax(1, qEnvironmentVariableIntValue("DROPBENCH_DROPS"));
        dir_ = QString::fromLocal8Bit(qgetenv("DROPBENCH_DIR"));
        const QByteArray out = qgetenv("DROPBENCH_OUT");
        out_ = out.isEmpty() ? stderr : std::fopen(out.constData(), "a");
        if (!out_) out_ = stderr;
        trace_ = qEnvironmentVariableIsSet("DROPBENCH_TRACE");
        waited_.start();
    }

    void findWindow() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            QWidget* box = w->findChild<QWidget*>(QStringLiteral("txtMain"));
            if (box && w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed()) {
                window_ = w;
                box_ = box;
                break;
            }
        }
        if (!window_) {
            if (waited_.elapsed() > 20000) Fail("no visible window with a \"txtMain\" child");
            QTimer::singleShot(5, this, [this] { findWindow(); });
            return;
        }
        window_->installEventFilter(this);
        if (auto* edit = qobject_cast<QPlainTextEdit*>(box_)) document_ = edit->document();
        else if (auto* rich = qobject_cast<QTextEdit*>(box_)) document_ = rich->document();
        if (document_)
            connect(document_, &QTextDocument::contentsChange, this, [this](int, int, int added) {
                if (added <= 0 || !timing_) return;
                ++insertions_;
                if (trace_) inserts_.push_back({clock_.nsecsElapsed(), added});
            });
        // Let the first paint and whatever the start queued settle before the drop.
        QTimer::singleShot(100, this, [this] { drop(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && timing_) {
            if (event->type() == QEvent::MetaCall) ++notices_;
            if (event->type() == QEvent::WindowTitleChange) {
                if (window_->windowTitle() != baseTitle_) changed_ = true;
                else if (changed_) end(clock_.nsecsElapsed());
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    [[noreturn]] void Fail(const char* why) {
        std::fprintf(out_, "dropdriver: %s\n", why);
        std::fflush(out_);
        std::_Exit(3);
    }

    void drop() {
        baseTitle_ = window_->windowTitle();
        changed_ = finished_ = false;
        endNs_ = -1;
        insertions_ = notices_ = 0;
        inserts_.clear();
        QWidget* target = box_;
        if (auto* area = qobject_cast<QAbstractScrollArea*>(box_)) target = area->viewport();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(dir_)});
        const QPoint at = target->rect().center();
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        timing_ = true;
        cpuStartNs_ = ThreadCpuNs();
        clock_.start();
        QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &move);
        QDropEvent dropEvent(QPointF(at), actions, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &dropEvent);
        handlerNs_ = clock_.nsecsElapsed();
        if (!dropEvent.isAccepted()) Fail("the drop was not taken");
        if (!changed_) end(handlerNs_); // no busy caption at all: nothing is being worked on
    }

    // The last block is in: stop the clocks; the rest waits for the event loop.
    void end(qint64 ns) {
        if (!timing_) return;
        timing_ = false;
        endNs_ = ns;
        cpuNs_ = ThreadCpuNs() - cpuStartNs_;
        QTimer::singleShot(0, this, [this] { finish(); });
    }

    void finish() {
        if (finished_) return;
        finished_ = true;
        const qint64 ns = endNs_;
        int blocks = -1;
        if (document_) {
            blocks = 0;
            for (const QString& line : document_->toPlainText().split(u'\n'))
                if (!line.isEmpty()) ++blocks;
        }
        for (const auto& [at, chars] : inserts_) std::fprintf(out_, "insert at_ms=%.3f chars=%d\n", at / 1e6, chars);
        std::fprintf(out_,
                     "drop %d ms=%.3f handler_ms=%.3f gui_cpu_ms=%.3f notices=%d insertions=%d blocks=%d\n",
                     done_ + 1, ns / 1e6, handlerNs_ / 1e6, cpuNs_ / 1e6, notices_, insertions_, blocks);
        std::fflush(out_);
        if (++done_ >= drops_) {
            QCoreApplication::exit(0);
            return;
        }
        if (auto* clear = window_->findChild<QAbstractButton*>(QStringLiteral("cmdClear"))) clear->click();
        QTimer::singleShot(100, this, [this] { drop(); });
    }

    QString dir_;
    std::FILE* out_ = stderr;
    int drops_ = 1, done_ = 0;
    QElapsedTimer waited_, clock_;
    QWidget* window_ = nullptr;
    QWidget* box_ = nullptr;
    QTextDocument* document_ = nullptr;
    QString baseTitle_;
    bool timing_ = false, changed_ = false, finished_ = false, trace_ = false;
    std::vector<std::pair<qint64, int>> inserts_;
    int insertions_ = 0, notices_ = 0;
    qint64 handlerNs_ = 0, endNs_ = -1, cpuStartNs_ = 0, cpuNs_ = 0;
};

void StartDriver() {
    if (!qEnvironmentVariableIsSet("DROPBENCH_DIR")) return;
    // Runs in the application's constructor; the window comes later, so look for it
    // from the event loop.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { (new Driver)->findWindow(); }, Qt::QueuedConnection);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(StartDriver)
