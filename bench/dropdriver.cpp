// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into the real pindlow (LD_PRELOAD) by dropbench: once the window is up it
// drops a folder on the results box, the way a file manager's drag ends, and times the
// drop until the window's caption is back to what it was before (the busy caption goes
// when the last block is in the box). It knows the window only by what a user or a test
// sees: a visible top-level with a child named "txtMain", its caption, "cmdClear", and
// what the box tells a screen reader (its text interface) and its textChanged() signal,
// which QPlainTextEdit and Pindlow's own results view both have.
// Preloaded into the real kestrune by `dropbench lookup` (DROPBENCH_WATCH set) it drops
// nothing: it times the start until the file named on the command line is shown.
//   DROPBENCH_DIR    the folder to drop (unset: the library does nothing)
//   DROPBENCH_DROPS  drops in a row, the box cleared with "cmdClear" in between (default 1)
//   DROPBENCH_OUT    file that gets one line per drop (default: stderr)
//   DROPBENCH_TRACE  when set, also a line per insertion into the box before each drop's
//                    line: "insert at_ms=T chars=N"
//   DROPBENCH_STAY   when set, the program goes on after the last drop instead of ending
// A line: "drop K ms=T handler_ms=H gui_cpu_ms=C notices=N insertions=I blocks=L
// rss_before_mib=R" where H is the drop event's own handling, C the GUI thread's CPU time
// from the drop to the end, N the queued calls the window received, I the times the box's
// text changed, L its non-empty lines at the end and R the process's resident memory
// just before the drop.
//   DROPBENCH_WATCH       kestrune: watch instead of dropping; one line, then the program
//                         ends: "shown ms=T outcome_ms=U", T when the first paint shows a
//                         file name in "txtFileName" and "lblProgress" reads 完成, U when the
//                         strip first shows a list's outcome ("完成 · ..."), -1 for none
//   DROPBENCH_SPAWN_NS    CLOCK_MONOTONIC nanoseconds of the spawn, what both count from
//   DROPBENCH_OUTCOME_MS  how long after T to wait for an outcome (default 0: not at all)
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QFile>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

namespace {

double ResidentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

qint64 ClockNs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
qint64 ThreadCpuNs() { return ClockNs(CLOCK_THREAD_CPUTIME_ID); }

[[noreturn]] void Fail(std::FILE* out, const char* why) {
    std::fprintf(out, "dropdriver: %s\n", why);
    std::fflush(out);
    std::_Exit(3);
}

// DROPBENCH_OUT, appended to; stderr when unset or when it cannot be opened.
std::FILE* OutFile() {
    const QByteArray out = qgetenv("DROPBENCH_OUT");
    std::FILE* f = out.isEmpty() ? nullptr : std::fopen(out.constData(), "a");
    return f ? f : stderr;
}

class Driver : public QObject {
    Q_OBJECT
public:
    Driver() {
        drops_ = qMax(1, qEnvironmentVariableIntValue("DROPBENCH_DROPS"));
        dir_ = QString::fromLocal8Bit(qgetenv("DROPBENCH_DIR"));
        out_ = OutFile();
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
            if (waited_.elapsed() > 20000) Fail(out_, "no visible window with a \"txtMain\" child");
            QTimer::singleShot(5, this, [this] { findWindow(); });
            return;
        }
        window_->installEventFilter(this);
        text_ = QAccessible::queryAccessibleInterface(box_);
        if (!text_ || !text_->textInterface()) Fail(out_, "\"txtMain\" offers no text to screen readers");
        if (!connect(box_, SIGNAL(textChanged()), this, SLOT(textChanged())))
            Fail(out_, "\"txtMain\" has no textChanged() signal");
        // Let the first paint and whatever the start queued settle before the drop.
        QTimer::singleShot(100, this, [this] { drop(); });
    }

private slots:
    void textChanged() {
        const int chars = text_->textInterface()->characterCount();
        const int added = chars - chars_;
        chars_ = chars;
        if (added <= 0 || !timing_) return;
        ++insertions_;
        if (trace_) inserts_.push_back({clock_.nsecsElapsed(), added});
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
    void drop() {
        baseTitle_ = window_->windowTitle();
        changed_ = finished_ = false;
        endNs_ = -1;
        insertions_ = notices_ = 0;
        inserts_.clear();
        chars_ = text_->textInterface()->characterCount();
        rssBefore_ = ResidentMiB();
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
        if (!dropEvent.isAccepted()) Fail(out_, "the drop was not taken");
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
        // Lines as the screen reader gets them: LF, or a QTextDocument's paragraph ends;
        // read a piece at a time, so that counting adds next to nothing to the memory.
        int blocks = 0;
        bool inLine = false;
        QAccessibleTextInterface* text = text_->textInterface();
        const int count = text->characterCount();
        for (int from = 0; from < count; from += 1 << 20) {
            for (const QChar c : text->text(from, std::min(count, from + (1 << 20)))) {
                const bool end = c == u'\n' || c == QChar::ParagraphSeparator;
                if (end && inLine) ++blocks;
                inLine = !end;
            }
        }
        if (inLine) ++blocks;
        for (const auto& [at, chars] : inserts_) std::fprintf(out_, "insert at_ms=%.3f chars=%d\n", at / 1e6, chars);
        std::fprintf(out_,
                     "drop %d ms=%.3f handler_ms=%.3f gui_cpu_ms=%.3f notices=%d insertions=%d blocks=%d "
                     "rss_before_mib=%.1f\n",
                     done_ + 1, ns / 1e6, handlerNs_ / 1e6, cpuNs_ / 1e6, notices_, insertions_, blocks, rssBefore_);
        std::fflush(out_);
        if (++done_ >= drops_) {
            if (!qEnvironmentVariableIsSet("DROPBENCH_STAY")) QCoreApplication::exit(0);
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
    QAccessibleInterface* text_ = nullptr;
    int chars_ = 0;
    double rssBefore_ = -1;
    QString baseTitle_;
    bool timing_ = false, changed_ = false, finished_ = false, trace_ = false;
    std::vector<std::pair<qint64, int>> inserts_;
    int insertions_ = 0, notices_ = 0;
    qint64 handlerNs_ = 0, endNs_ = -1, cpuStartNs_ = 0, cpuNs_ = 0;
};

// Kestrune started on a file: the moment its result is painted, and the list's outcome.
// Paint events, not the texts alone: what counts is what the window shows.
class Watcher : public QObject {
public:
    Watcher() {
        spawnNs_ = qgetenv("DROPBENCH_SPAWN_NS").toLongLong();
        outcomeWaitMs_ = qEnvironmentVariableIntValue("DROPBENCH_OUTCOME_MS");
        out_ = OutFile();
        waited_.start();
    }

    void findWindow() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            name_ = w->findChild<QLineEdit*>(QStringLiteral("txtFileName"));
            caption_ = w->findChild<QLabel*>(QStringLiteral("lblProgress"));
            if (name_ && caption_) break;
        }
        if (!name_ || !caption_) {
            if (waited_.elapsed() > 20000) Fail(out_, "no window with \"txtFileName\" and \"lblProgress\"");
            QTimer::singleShot(1, this, [this] { findWindow(); });
            return;
        }
        name_->installEventFilter(this);
        caption_->installEventFilter(this);
        check(); // already painted before the window was found
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool ours = watched == name_ || watched == caption_;
        if (ours && event->type() == QEvent::Paint)
            QTimer::singleShot(0, this, [this] { check(); }); // after the paint itself
        return QObject::eventFilter(watched, event);
    }

private:
    void check() {
        const qint64 now = ClockNs(CLOCK_MONOTONIC) - spawnNs_;
        const QString caption = caption_->text();
        if (shownNs_ < 0 && !name_->text().isEmpty() && caption.startsWith(QStringLiteral("完成"))) {
            shownNs_ = now;
            if (outcomeWaitMs_ > 0) QTimer::singleShot(outcomeWaitMs_, this, [this] { report(); });
        }
        if (shownNs_ >= 0 && outcomeNs_ < 0 && caption.startsWith(QStringLiteral("完成 · "))) outcomeNs_ = now;
        if (shownNs_ >= 0 && (outcomeWaitMs_ <= 0 || outcomeNs_ >= 0)) report();
    }

    void report() {
        if (reported_) return;
        reported_ = true;
        std::fprintf(out_, "shown ms=%.3f outcome_ms=%.3f\n", shownNs_ / 1e6, outcomeNs_ < 0 ? -1.0 : outcomeNs_ / 1e6);
        std::fflush(out_);
        std::_Exit(0); // the window's own close would add nothing but time
    }

    std::FILE* out_ = stderr;
    QElapsedTimer waited_;
    QLineEdit* name_ = nullptr;
    QLabel* caption_ = nullptr;
    qint64 spawnNs_ = 0, shownNs_ = -1, outcomeNs_ = -1;
    int outcomeWaitMs_ = 0;
    bool reported_ = false;
};

void StartDriver() {
    if (qEnvironmentVariableIsSet("DROPBENCH_WATCH")) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { (new Watcher)->findWindow(); }, Qt::QueuedConnection);
        return;
    }
    if (!qEnvironmentVariableIsSet("DROPBENCH_DIR")) return;
    // Runs in the application's constructor; the window comes later, so look for it
    // from the event loop.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { (new Driver)->findWindow(); }, Qt::QueuedConnection);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(StartDriver)

#include "dropdriver.moc"
