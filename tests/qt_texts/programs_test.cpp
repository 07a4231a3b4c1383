// SPDX-License-Identifier: GPL-3.0-or-later
// The real programs at their start: each maps Qt's Chinese catalogue, that one file of
// Qt's and no other; and a copy of each whose qt.conf points Qt's translations folder at
// an empty one still starts, runs and ends as asked, with Qt's English. The catalogue is
// seen in /proc/PID/maps, where Qt maps it. Offscreen.
#include "../support/test_files.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// The .qm files the process has mapped.
QStringList MappedCatalogues(qint64 pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly)) return {};
    QStringList found;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash < 0 || !line.endsWith(".qm")) continue;
        const QString path = QFile::decodeName(line.mid(slash));
        if (!found.contains(path)) found << path;
    }
    return found;
}

bool Mapped(qint64 pid, const char* part) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(part);
}

// Waiting for its events: the main thread sleeps in poll() (Qt's event loop) and has
// the window system's plugin loaded, so the window is made.
bool Idle(qint64 pid) {
    QFile wchan(QStringLiteral("/proc/%1/wchan").arg(pid));
    if (!wchan.open(QIODevice::ReadOnly)) return false;
    return wchan.readAll().contains("poll") && Mapped(pid, "libqoffscreen");
}

QString ProgramPath(const QString& name) {
    return name == QLatin1String("kestrune") ? QStringLiteral(KESTRUNE_BIN) : QStringLiteral(PINDLOW_BIN);
}

} // namespace

class ProgramsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString sample_;

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        sample_ = testfiles::WriteSample(dir_);
        QVERIFY(!sample_.isEmpty());
    }

    void start_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("catalogue");
        for (const char* program : {"kestrune", "pindlow"}) {
            QTest::addRow("%s, catalogue installed", program) << QString::fromLatin1(program) << true;
            QTest::addRow("%s, catalogue absent", program) << QString::fromLatin1(program) << false;
        }
    }
    void start() {
        QFETCH(QString, program);
        QFETCH(bool, catalogue);
        const QString installed =
            QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm");
        if (catalogue && !QFile::exists(installed)) QSKIP("qtbase_zh_CN.qm is not installed (qt6-translations-l10n)");

        QTemporaryDir run;
        QVERIFY(run.isValid());
        QString binary = ProgramPath(program);
        if (!catalogue) {
            // Qt reads qt.conf beside the program: a copy gets one whose translations
            // folder is empty; the plugins stay Qt's own.
            QVERIFY(QDir(run.path()).mkpath(QStringLiteral("bin")) && QDir(run.path()).mkpath(QStringLiteral("empty")));
            const QString copy = run.filePath(QStringLiteral("bin/") + program);
            QVERIFY(QFile::copy(binary, copy));
            QFile conf(run.filePath(QStringLiteral("bin/qt.conf")));
            QVERIFY(conf.open(QIODevice::WriteOnly));
            conf.write(QStringLiteral("[Paths]\nPrefix=%1\nPlugins=%2\nTranslations=%3\n")
                           .arg(QLibraryInfo::path(QLibraryInfo::PrefixPath),
                                QLibraryInfo::path(QLibraryInfo::PluginsPath), run.filePath(QStringLiteral("empty")))
                           .toUtf8());
            conf.close();
            binary = copy;
        }

        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), run.filePath(QStringLiteral("config")));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(binary, {sample_});
        QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
        const qint64 pid = process.processId();
        QDeadlineTimer deadline(20000);
        int idleFor = 0;
        // Idle a few times running: past the start, not between two of its steps.
        while (idleFor < 5 && !deadline.hasExpired() && process.state() == QProcess::Running) {
            idleFor = Idle(pid) ? idleFor + 1 : 0;
            QTest::qSleep(20);
        }
        QVERIFY2(idleFor == 5, "the program never came to wait for events");
        const QStringList mapped = MappedCatalogues(pid);

        ::kill(pid_t(pid), SIGTERM);
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        if (program == QLatin1String("kestrune"))
            QVERIFY2(QFile::exists(run.filePath(QStringLiteral("config/Kestrune/Set.ini"))), "its settings at the end");
        QCOMPARE(mapped, catalogue ? QStringList{QFileInfo(installed).canonicalFilePath()} : QStringList());
    }
};

QTEST_GUILESS_MAIN(ProgramsTest)
#include "programs_test.moc"
