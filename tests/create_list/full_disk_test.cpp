// SPDX-License-Identifier: GPL-3.0-or-later
// pindlow /CREATE on a tmpfs too full for the new list: the old list stays as it was (or
// there is none), nothing is left behind, the space is given back, and the summary says
// why; with room enough the list is whole. With the unnamed temporary and the named one.
// Runs in a mount namespace of its own, so nothing it mounts outlives it; needs root.
#include "atomic_file.h"
#include "batch_queue.h"
#include "create_support.h"
#include "mount_namespace.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

const QByteArray kRoot = "/tmp/pindlow-full-disk";
constexpr int kFiles = 4000;
const QByteArray kTail = " with a long name to make the list big.bin";
// Each line: 32 digits, two blanks, "file number NNNNN", the tail, the line break.
const qint64 kListBytes = kFiles * (32 + 2 + 17 + kTail.size() + 1);

qint64 FreeBytes(const QByteArray& path) {
    struct statvfs s;
    return ::statvfs(path.constData(), &s) == 0 ? qint64(s.f_bavail) * qint64(s.f_frsize) : -1;
}



// Leaves about free bytes free on the file system of folder, by a filler file.
bool LeaveFree(const QByteArray& folder, qint64 free) {
    const QByteArray filler = folder + "/.filler";
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    static const QByteArray chunk(1 << 16, 'f');
    while (::write(fd, chunk.constData(), std::size_t(chunk.size())) > 0) {
    }
    ::fsync(fd);
    const qint64 full = ::lseek(fd, 0, SEEK_END);
    const bool ok = ::ftruncate(fd, std::max<qint64>(0, full - free)) == 0;
    return ::close(fd) == 0 && ok;
}

} // namespace

class FullDiskTest : public QObject {
    Q_OBJECT

    QByteArray tree_ = kRoot + "/tree";

private slots:
    void initTestCase() {
        QVERIFY(QDir().mkpath(QFile::decodeName(kRoot)));
        QVERIFY2(::mount("kest-tmpfs", kRoot.constData(), "tmpfs", 0, "size=4m,nr_inodes=20000") == 0, std::strerror(errno));
        QVERIFY(::mkdir(tree_.constData(), 0755) == 0);
        // Empty files with long names: the list is some 370 KB, the files take no space.
        for (int i = 0; i < kFiles; ++i)
            QVERIFY(WriteFile(tree_ + "/file number " + QByteArray::number(i).rightJustified(5, '0') + kTail, QByteArray()));
    }
    void cleanupTestCase() { ::umount2(kRoot.constData(), MNT_DETACH); }

    void fullDisk_data() {
        QTest::addColumn<bool>("unnamed");
        QTest::addColumn<bool>("oldList");
        QTest::addColumn<qint64>("free");
        QTest::addColumn<bool>("fits");
        for (bool unnamed : {true, false}) {
            const char* temp = unnamed ? "unnamed" : "named";
            for (bool old : {true, false}) {
                const char* had = old ? "old list" : "no list";
                QTest::addRow("%s/%s/nothing free", temp, had) << unnamed << old << qint64(0) << false;
                QTest::addRow("%s/%s/a chunk free", temp, had) << unnamed << old << qint64(300 << 10) << false;
                QTest::addRow("%s/%s/all but a page", temp, had) << unnamed << old << kListBytes - 4096 << false;
                QTest::addRow("%s/%s/room enough", temp, had) << unnamed << old << kListBytes + (64 << 10) << true;
            }
        }
    }
    void fullDisk() {
        QFETCH(bool, unnamed);
        QFETCH(bool, oldList);
        QFETCH(qint64, free);
        QFETCH(bool, fits);
        SetUnnamedTemporariesAllowed(unnamed);
        const QByteArray list = tree_ + "/MD5SUMS";
        ::unlink(list.constData());
        if (oldList) QVERIFY(WriteFile(list, "d41d8cd98f00b204e9800998ecf8427e  the old list\n"));
        const QByteArray before = ReadFile(list);
        QVERIFY(LeaveFree(kRoot, free));
        const qint64 freeBefore = FreeBytes(kRoot);

        BatchQueue queue;
        QString text;
        QObject::connect(&queue, &BatchQueue::blocksReady, &queue, [&text](const QString& b) { text += b; });
        queue.addCreate({tree_}, Algorithm::MD5, {true, true});
        QTRY_VERIFY_WITH_TIMEOUT(!queue.pending(), 60000);
        SetUnnamedTemporariesAllowed(true);

        const QString last = text.mid(text.lastIndexOf(QStringLiteral("\r\n"), -3) + 2);
        QStringList names = QDir(QFile::decodeName(tree_)).entryList(QDir::Files | QDir::Hidden);
        names.removeIf([](const QString& n) { return n.startsWith(QStringLiteral("file number")); });
        if (fits) {
            QCOMPARE(last, QStringLiteral("已生成校验列表: %1 (%2 个文件%3)\r\n")
                               .arg(QFile::decodeName(list))
                               .arg(kFiles)
                               .arg(oldList ? QStringLiteral(", 已替换原有的校验列表") : QString()));
            QCOMPARE(ReadFile(list).size(), kListBytes);
            QCOMPARE(names, QStringList{QStringLiteral("MD5SUMS")});
        } else {
            QCOMPARE(last, QStringLiteral("无法写入校验列表: %1 (磁盘空间不足)\r\n").arg(QFile::decodeName(list)));
            QCOMPARE(ReadFile(list), before);
            QCOMPARE(names, oldList ? QStringList{QStringLiteral("MD5SUMS")} : QStringList{});
            QCOMPARE(FreeBytes(kRoot), freeBefore); // what the new list took is given back
        }
        ::unlink((kRoot + "/.filler").constData());
    }
};

int main(int argc, char** argv) {
    if (const int skip = EnterOwnMountNamespace("mounting a tmpfs")) return skip;
    QCoreApplication app(argc, argv);
    FullDiskTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "full_disk_test.moc"
