// SPDX-License-Identifier: GPL-3.0-or-later
// Pindlow's batch where the system allows next to no more threads: a child process in
// a pids cgroup (v1) that lets it have a few threads besides its main one drops a folder
// on the window and prints the results. It must end normally, every block there: real
// digests once there is a thread beyond the toolkit's reserve, failure blocks while
// there is none. The window is never shown here; tests/thread_budget drives the real
// programs painting under X, where the toolkit's own threads are what is at stake.
#include "batch_window.h"
#include "settings.h"
#include "thread_budget.h"
#include "../support/test_files.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char kCgroupRoot[] = "/sys/fs/cgroup/pids";

// The child: the window is never shown, so nothing is painted and Qt starts no thread
// of its own; the batch is the window's own.
int RunChild(int argc, char** argv, const QString& folder) {
    QApplication app(argc, argv);
    ToolSettings = {};
    // Gives one line per file, the form the parent rebuilds in its expected list: digest, size,
    // name.
    ToolSettings.easyMode = true;
    BatchWindow window;
    // The title change serves as the end signal: changes while the batch is busy are passed over,
    // and the first one that finds it idle prints the results and quits. Connected before the
    // drop, so no change the drop causes can be missed.
    QObject::connect(&window, &QWidget::windowTitleChanged, &app, [&] {
        if (window.busy()) return;
        const QByteArray out = window.results().toUtf8();
        std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
        std::fflush(stdout);
        app.quit();
    });
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(folder)});
    window.addDrop(&data);
    return app.exec();
}

} // namespace

class ThreadLimitTest : public QObject {
    Q_OBJECT
private slots:
    void batchUnderPidsLimit_data() {
        QTest::addColumn<int>("moreThreads");
        const int reserve = threadbudget::kToolkitReserve;
        QTest::newRow("no thread") << 0;
        QTest::newRow("one thread") << 1;
        QTest::newRow("the toolkit's reserve") << reserve;
        QTest::newRow("one beyond the reserve") << reserve + 1;
        QTest::newRow("two beyond the reserve") << reserve + 2;
    }
    void batchUnderPidsLimit() {
        QFETCH(int, moreThreads);
        if (::geteuid() != 0 || ::access(kCgroupRoot, W_OK) != 0)
            QSKIP("needs root and a writable pids cgroup v1 at /sys/fs/cgroup/pids");
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString folder = tmp.filePath(QStringLiteral("files"));
        QVERIFY(QDir().mkpath(folder));
        QStringList expected;
        for (int i = 0; i < 40; ++i) {
            const QByteArray content = QByteArray(i * 1000, char('a' + i % 26));
            const QString name = QStringLiteral("f%1").arg(i);
            QVERIFY(testfiles::WriteFile(folder + u'/' + name, content));
        }
        DIR* d = ::opendir(QFile::encodeName(folder).constData());
        QVERIFY(d);
        while (const dirent* e = ::readdir(d)) {
            const QString name = QFile::decodeName(e->d_name);
            if (!name.startsWith(u'f')) continue;
            const int i = name.mid(1).toInt();
            const QByteArray content = QByteArray(i * 1000, char('a' + i % 26));
            const QString digest = moreThreads <= threadbudget::kToolkitReserve
                ? QStringLiteral("无法获取这个文件的MD5值。       ")
                : QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex().toUpper());
            expected << digest + QStringLiteral("  %1字节  ").arg(content.size()) + name;
        }
        ::closedir(d);

        const QByteArray group = QByteArray(kCgroupRoot) + "/pindlow-test-" + QByteArray::number(::getpid()) + '-' +
                                 QByteArray::number(moreThreads);
        if (::mkdir(group.constData(), 0755) != 0) QSKIP(qPrintable(QStringLiteral("cannot make %1: %2").arg(QFile::decodeName(group), QString::fromLocal8Bit(std::strerror(errno)))));
        const auto removeGroup = qScopeGuard([&] { ::rmdir(group.constData()); });
        QVERIFY(testfiles::WriteFile(QFile::decodeName(group + "/pids.max"), QByteArray::number(1 + moreThreads)));
        const QByteArray procs = group + "/cgroup.procs";
        const QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
        const QByteArray folderBytes = QFile::encodeName(folder);

        int out[2];
        QCOMPARE(::pipe2(out, O_CLOEXEC), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // Into the group first, then the program: every thread it makes counts.
            ::dup2(out[1], 1);
            const int fd = ::open(procs.constData(), O_WRONLY);
            if (fd < 0 || ::write(fd, "0", 1) != 1) ::_exit(126);
            ::close(fd);
            const char* args[] = {self.constData(), "--child", folderBytes.constData(), nullptr};
            ::execv(args[0], const_cast<char* const*>(args));
            ::_exit(127);
        }
        ::close(out[1]);
        QByteArray text;
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            pollfd p{out[0], POLLIN, 0};
            const int left = int(30000 - clock.elapsed());
            if (left <= 0 || ::poll(&p, 1, left) <= 0) break;
            char buf[4096];
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            text.append(buf, n);
        }
        ::close(out[0]);
        const bool late = clock.elapsed() >= 30000;
        if (late) ::kill(child, SIGKILL);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY2(!late, "the child did not finish within 30 s");
        QVERIFY2(WIFEXITED(status), qPrintable(QStringLiteral("ended by signal %1").arg(WTERMSIG(status))));
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(QString::fromUtf8(text).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts), expected);
    }
};

int main(int argc, char** argv) {
    // Decided before any application object exists, because a process may have only one and
    // RunChild makes its own QApplication.
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0) return RunChild(argc, argv, QFile::decodeName(argv[2]));
    QCoreApplication app(argc, argv);
    ThreadLimitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "thread_limit_test.moc"
