// SPDX-License-Identifier: GPL-3.0-or-later
#include "termination.h"

#include <QCoreApplication>
#include <QtTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

// Raises real signals in the test process and checks that TerminationWatcher turns the first into
// a callback and that the default action returns afterwards. Signal dispositions are process-wide,
// so each watcher lives in a local scope, and the case meant to die by a signal runs in a forked
// child.
class TerminationTest : public QObject {
    Q_OBJECT
private slots:
    void signalBecomesCall_data() {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void signalBecomesCall() {
        QFETCH(int, signalNumber);
        int got = 0;
        TerminationWatcher watcher([&got](int s) { got = s; });
        QVERIFY(watcher.active());
        ::raise(signalNumber); // would end the test process without the watcher
        // Spins the event loop while polling, so a callback delivered through it still counts; got
        // starts at 0, which is no signal's number.
        QTRY_COMPARE_WITH_TIMEOUT(got, signalNumber, 2000);
    }

    void secondSignalEndsTheProcess() {
        // In a child: the first signal is handled, the second has its default action again.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            int calls = 0;
            TerminationWatcher watcher([&calls](int) {
                ++calls;
                ::raise(SIGTERM);
            });
            // Bounds the child's life, so the parent's blocking waitpid returns even if no signal
            // kills it.
            QElapsedTimer t;
            t.start();
            ::raise(SIGTERM);
            while (t.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            ::_exit(calls == 1 ? 3 : 4); // reached only if the second signal was swallowed
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        // An exit with 3 or 4 fails here, since WIFSIGNALED holds only for death by signal.
        QVERIFY2(WIFSIGNALED(status), "the second SIGTERM was not delivered with its default action");
        QCOMPARE(WTERMSIG(status), SIGTERM);
    }

    void defaultActionBackAfterDestruction() {
        { TerminationWatcher watcher([](int) {}); }
        // With a null new action, sigaction only reads the current disposition.
        struct sigaction now {};
        ::sigaction(SIGTERM, nullptr, &now);
        QVERIFY(now.sa_handler == SIG_DFL);
    }
};

QTEST_GUILESS_MAIN(TerminationTest)
#include "termination_test.moc"
