// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into the real pindlow (LD_PRELOAD) by createbench: notes the moment the
// window's caption loses its busy suffix after having had it (the summary line of a
// /CREATE is then in the box), and ends the program there. It watches every caption
// change from the application's construction on, so a run that is over before the
// window is first painted is timed all the same.
//   CREATEBENCH_OUT  file that gets the line "end_ns=T rss_kib=K" (unset: nothing is done)
// T is CLOCK_MONOTONIC in ns, the clock the bench starts its own clock from; K the
// process's peak resident size at that moment.
#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

long PeakRssKiB() {
    long kib = -1;
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::strtol(line + 6, nullptr, 10);
        std::fclose(f);
    }
    return kib;
}

class Watcher : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::WindowTitleChange) return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || !w->isWindow()) return false;
        const bool busy = w->windowTitle().contains(QStringLiteral("正在计算MD5"));
        if (busy) busySeen_ = true;
        else if (busySeen_) finish();
        return false;
    }

private:
    void finish() {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        const long long ns = (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
        if (std::FILE* out = std::fopen(qgetenv("CREATEBENCH_OUT").constData(), "a")) {
            std::fprintf(out, "end_ns=%lld rss_kib=%ld\n", ns, PeakRssKiB());
            std::fclose(out);
        }
        std::fflush(nullptr);
        std::_Exit(0); // the run is measured; tearing the window down is not
    }

    bool busySeen_ = false;
};

void StartWatcher() {
    if (!qEnvironmentVariableIsSet("CREATEBENCH_OUT")) return;
    QCoreApplication::instance()->installEventFilter(new Watcher);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(StartWatcher)
