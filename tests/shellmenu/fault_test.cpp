// SPDX-License-Identifier: GPL-3.0-or-later
// Adding and removing a program's menu entries on a real file system that fails part way:
// a tmpfs filled so that exactly the k-th entry file no longer fits, mounted read-only,
// or with one store folder bind-mounted read-only. Whatever fails, the stores are left
// exactly as they were. Runs in a mount namespace of its own, so nothing it mounts
// outlives it; needs root for that.
#include "kestrune_menu.h"
#include "menu_entries.h"
#include "mount_namespace.h"
#include "paths.h"
#include "pindlow_menu.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {


struct EntrySet {
    const char* name;
    QList<MenuEntry> entries;
};

QList<EntrySet> EntrySets() {
    return {{"Kestrune", {KestruneMenuEntry()}},
            {"Pindlow calc", PindlowMenuEntries(0)},
            {"Pindlow copy", PindlowMenuEntries(1)}};
}

QList<MenuEntry> EntriesNamed(const QString& name) {
    for (const EntrySet& set : EntrySets())
        if (name == QLatin1String(set.name)) return set.entries;
    return {};
}

// The files adding the set writes, one for every store that carries an entry.
int FileCount(const QList<MenuEntry>& entries) {
    int n = 0;
    for (const MenuEntry& e : entries)
        for (MenuStore s : kMenuStores) n += MenuStoreCarries(s, e);
    return n;
}

// Everything under root: folders as "/", files by their bytes.
using Tree = QMap<QString, QByteArray>;
Tree Snapshot(const QString& root) {
    Tree tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = path.mid(root.size());
        if (it.fileInfo().isDir() && !it.fileInfo().isSymLink()) {
            tree[rel] = "/";
        } else {
            QFile f(path);
            tree[rel] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
        }
    }
    return tree;
}

// What differs between two snapshots, for failure messages and the fault table.
QString Difference(const Tree& before, const Tree& after) {
    QStringList lines;
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (!before.contains(it.key())) lines << QStringLiteral("left behind: ") + it.key();
        else if (before.value(it.key()) != it.value()) lines << QStringLiteral("changed: ") + it.key();
    }
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!after.contains(it.key())) lines << QStringLiteral("lost: ") + it.key();
    return lines.join(u'\n');
}

int Count(const Tree& before, const Tree& after, bool folders) {
    int n = 0;
    for (auto it = after.begin(); it != after.end(); ++it)
        if (!before.contains(it.key()) && (it.value() == "/") == folders) ++n;
    return n;
}

bool Mount(const QString& target, const char* options) {
    return ::mount("kest-tmpfs", QFile::encodeName(target).constData(), "tmpfs", 0, options) == 0;
}

bool Remount(const QString& target, unsigned long flags) {
    return ::mount(nullptr, QFile::encodeName(target).constData(), nullptr, MS_REMOUNT | flags, nullptr) == 0;
}

// A folder of the tmpfs made read-only on its own.
bool ReadOnlyBind(const QString& folder) {
    const QByteArray f = QFile::encodeName(folder);
    return ::mount(f.constData(), f.constData(), nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(nullptr, f.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

// Takes all free blocks of the file system but `spare`.
bool FillLeaving(const QString& root, qint64 spare) {
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(root).constData(), &st) != 0) return false;
    const qint64 take = qint64(st.f_bfree) - spare;
    if (take < 0) return false;
    const int fd = ::open(QFile::encodeName(root + QStringLiteral("/filler")).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    const bool ok = take == 0 || ::posix_fallocate(fd, 0, take * qint64(st.f_bsize)) == 0;
    ::close(fd);
    return ok && ::statvfs(QFile::encodeName(root).constData(), &st) == 0 && qint64(st.f_bfree) == spare;
}

} // namespace

class MenuEntriesFaultTest : public QObject {
    Q_OBJECT

    QTemporaryDir mountPoint;
    QString root; // the tmpfs
    bool mounted = false;
    QByteArray savedHome, savedData, savedConfig;

    // "xdg": both XDG folders point into the tmpfs; "home": they are unset and HOME does.
    void UseLayout(const QString& layout) {
        QVERIFY(QDir().mkpath(root + QStringLiteral("/home")));
        qputenv("HOME", QFile::encodeName(root + QStringLiteral("/home")));
        if (layout == u"xdg") {
            QVERIFY(QDir().mkpath(root + QStringLiteral("/xdg")));
            qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/xdg/data")));
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/xdg/config")));
        } else {
            qunsetenv("XDG_DATA_HOME");
            qunsetenv("XDG_CONFIG_HOME");
        }
    }

    // The store folder of one store, where the set's first entry that it carries goes.
    QString StoreFolder(MenuStore store, const QList<MenuEntry>& entries) const {
        for (const MenuEntry& e : entries)
            if (MenuStoreCarries(store, e)) return QFileInfo(MenuFilePath(store, e, DefaultMenuRoots())).absolutePath();
        return {};
    }

    static void AddRows(bool withSuccessRow) {
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("k"); // the write that fails; files + 1: none does
        for (const EntrySet& set : EntrySets())
            for (const char* layout : {"xdg", "home"}) {
                const int files = FileCount(set.entries);
                for (int k = 1; k <= files + (withSuccessRow ? 1 : 0); ++k)
                    QTest::addRow("%s/%s/k=%d", set.name, layout, k) << QString::fromLatin1(set.name) << QString::fromLatin1(layout) << k;
            }
    }

private slots:
    void initTestCase() {
        QVERIFY(mountPoint.isValid());
        savedHome = qgetenv("HOME");
        savedData = qgetenv("XDG_DATA_HOME");
        savedConfig = qgetenv("XDG_CONFIG_HOME");
    }

    void init() {
        root = mountPoint.path() + QStringLiteral("/fs");
        QVERIFY(QDir().mkpath(root));
        // 64 pages: room for every entry file and the filler.
        QVERIFY2(Mount(root, "size=256k,mode=0755"), std::strerror(errno));
        mounted = true;
    }

    void cleanup() {
        qputenv("HOME", savedHome);
        qputenv("XDG_DATA_HOME", savedData);
        qputenv("XDG_CONFIG_HOME", savedConfig);
        if (mounted) {
            mounted = false;
            // Detaching the tmpfs takes the bind mounts of its store folders along.
            QVERIFY2(::umount2(QFile::encodeName(root).constData(), MNT_DETACH) == 0, std::strerror(errno));
        }
    }

    // The k-th entry file finds the disk full: no entry and no folder of ours stays.
    void addOnFullDiskLeavesNothing_data() { AddRows(true); }
    void addOnFullDiskLeavesNothing() {
        QFETCH(QString, set);
        QFETCH(QString, layout);
        QFETCH(int, k);
        const QList<MenuEntry> entries = EntriesNamed(set);
        const int files = FileCount(entries);
        UseLayout(layout);
        QVERIFY(FillLeaving(root, k - 1));
        const Tree before = Snapshot(root);

        const bool added = AddMenuEntries(entries);
        const Tree after = Snapshot(root);
        if (k > files) {
            QVERIFY(added);
            QCOMPARE(Count(before, after, false), files);
            QVERIFY(RemoveMenuEntries(entries));
            return;
        }
        const QString left = Difference(before, after);
        qInfo("k=%d: add %s, %d entry files and %d folders left", k, added ? "succeeded" : "failed",
              Count(before, after, false), Count(before, after, true));
        QVERIFY2(left.isEmpty(), qPrintable(left));
        QVERIFY(!added);
    }

    // Rewriting entries that are partly there (a store's file deleted by hand) for a program
    // that moved: when a new file no longer fits, the old ones come back byte for byte.
    void refreshOnFullDiskRestoresOldEntries_data() {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("kept");  // stores, in order, whose old file is still there
        QTest::addColumn<int>("spare"); // free blocks; -1: no filler, the rewrite succeeds
        for (const char* layout : {"xdg", "home"})
            for (int kept = 1; kept < 6; ++kept)
                for (int spare = -1; spare < 6 - kept; ++spare)
                    QTest::addRow("%s/kept=%d/spare=%d", layout, kept, spare) << QString::fromLatin1(layout) << kept << spare;
    }
    void refreshOnFullDiskRestoresOldEntries() {
        QFETCH(QString, layout);
        QFETCH(int, kept);
        QFETCH(int, spare);
        UseLayout(layout);
        const MenuEntry entry = KestruneMenuEntry();
        QVERIFY(AddMenuEntries({entry}, QStringLiteral("/old place/kestrune"), DefaultMenuRoots()));
        int index = 0;
        for (MenuStore s : kMenuStores)
            if (index++ >= kept) QVERIFY(QFile::remove(MenuFilePath(s, entry, DefaultMenuRoots())));
        if (spare >= 0) QVERIFY(FillLeaving(root, spare));
        const Tree before = Snapshot(root);

        const bool added = AddMenuEntries({entry});
        const Tree after = Snapshot(root);
        if (spare < 0) {
            // Every store holds the new entry, and no undo link is left beside any.
            QVERIFY(added);
            QCOMPARE(Count(before, after, false), 6 - kept);
            QCOMPARE(Count(before, after, true), 0);
            QCOMPARE(after.size(), before.size() + 6 - kept);
            for (MenuStore s : kMenuStores)
                QVERIFY(after.value(MenuFilePath(s, entry, DefaultMenuRoots()).mid(root.size())).contains(QFile::encodeName(ProgramPath())));
            return;
        }
        const QString changed = Difference(before, after);
        QVERIFY2(changed.isEmpty(), qPrintable(changed));
        QVERIFY(!added);
    }

    void readOnlyFileSystem_data() {
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("present"); // the entries are there before
        for (const EntrySet& set : EntrySets())
            for (const char* layout : {"xdg", "home"})
                for (bool present : {false, true})
                    QTest::addRow("%s/%s/%s", set.name, layout, present ? "present" : "absent")
                        << QString::fromLatin1(set.name) << QString::fromLatin1(layout) << present;
    }
    void readOnlyFileSystem() {
        QFETCH(QString, set);
        QFETCH(QString, layout);
        QFETCH(bool, present);
        const QList<MenuEntry> entries = EntriesNamed(set);
        UseLayout(layout);
        if (present) QVERIFY(AddMenuEntries(entries, QStringLiteral("/old place/prog"), DefaultMenuRoots()));
        QVERIFY2(Remount(root, MS_RDONLY), std::strerror(errno));
        const Tree before = Snapshot(root);
        QVERIFY(!AddMenuEntries(entries));
        QCOMPARE(Difference(before, Snapshot(root)), QString());
        QVERIFY(!RemoveMenuEntries(entries));
        QCOMPARE(Difference(before, Snapshot(root)), QString());
    }

    // One store folder is read-only: removing fails at that store and every entry stays;
    // adding fails there and nothing of ours is written anywhere.
    void oneReadOnlyStore_data() {
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("store");
        for (const EntrySet& set : EntrySets())
            for (const char* layout : {"xdg", "home"})
                for (int i = 0; i < int(std::size(kMenuStores)); ++i) {
                    bool carried = false;
                    for (const MenuEntry& e : set.entries) carried |= MenuStoreCarries(kMenuStores[i], e);
                    if (carried)
                        QTest::addRow("%s/%s/store %d", set.name, layout, i)
                            << QString::fromLatin1(set.name) << QString::fromLatin1(layout) << i;
                }
    }
    void oneReadOnlyStore() {
        QFETCH(QString, set);
        QFETCH(QString, layout);
        QFETCH(int, store);
        const QList<MenuEntry> entries = EntriesNamed(set);
        UseLayout(layout);
        QVERIFY(AddMenuEntries(entries));
        const QString folder = StoreFolder(kMenuStores[store], entries);
        QVERIFY2(ReadOnlyBind(folder), std::strerror(errno));

        Tree before = Snapshot(root);
        const bool removed = RemoveMenuEntries(entries);
        QString changed = Difference(before, Snapshot(root));
        QVERIFY2(changed.isEmpty(), qPrintable(changed));
        QVERIFY(!removed);

        // Adding from nothing: take the entries out of the writable stores by hand.
        for (const MenuEntry& e : entries)
            for (MenuStore s : kMenuStores) QFile::remove(MenuFilePath(s, e, DefaultMenuRoots()));
        before = Snapshot(root);
        const bool added = AddMenuEntries(entries);
        changed = Difference(before, Snapshot(root));
        QVERIFY2(changed.isEmpty(), qPrintable(changed));
        QVERIFY(!added);
    }
};

int main(int argc, char** argv) {
    if (const int skip = EnterOwnMountNamespace("mounting a tmpfs")) return skip;
    QCoreApplication app(argc, argv);
    MenuEntriesFaultTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "fault_test.moc"
