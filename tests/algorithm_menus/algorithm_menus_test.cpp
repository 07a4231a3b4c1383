// SPDX-License-Identifier: GPL-3.0-or-later
// The MD and SHA menus against the algorithm table, and the two faces of one real
// provider failure: with OpenSSL's legacy module out of reach MD4 cannot be had, and the
// string view shows an empty box where the file view shows "None".
#include "algorithm_menus.h"
#include "hash.h"
#include "main_window.h"
#include "settings.h"

#include <QAction>
#include <QCryptographicHash>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// Checks how menu positions map to digest algorithms, what the menu items are called, and how the
// main window shows a digest it cannot compute. initTestCase() points OpenSSL at an empty module
// folder before anything is hashed, and the slots after it run in that same environment. The
// window tests build a real MainWindow through open() and reach its controls by object name. File
// hashing runs on while events are processed, so they wait with settle() before reading the boxes;
// text digests are read straight after the text or the algorithm changes.
Q_DECLARE_METATYPE(AlgorithmMenu)
Q_DECLARE_METATYPE(Algorithm)

namespace {
// The expected value comes from Qt's own digest, so it does not depend on the code under test. It
// is in upper case because the boxes are compared with default settings in force.
QString Hex(const QByteArray& data, QCryptographicHash::Algorithm algorithm) {
    return QString::fromLatin1(QCryptographicHash::hash(data, algorithm).toHex().toUpper());
}
} // namespace

class AlgorithmMenusTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // The loadConfig hook resets the shared CheckerSettings, and saveConfig and quit do nothing,
    // so a test neither depends on stored settings nor writes them.
    std::unique_ptr<MainWindow> open() {
        MainWindowSetup setup;
        setup.programFolder = dir_.path();
        setup.loadConfig = [] { CheckerSettings = {}; };
        setup.saveConfig = [] {};
        setup.quit = [] {};
        auto w = std::make_unique<MainWindow>(std::move(setup));
        w->load();
        return w;
    }
    // The result of the lookup is used unchecked, so name must belong to an existing QLineEdit.
    static QString box(MainWindow& w, const char* name) { return w.findChild<QLineEdit*>(QLatin1String(name))->text(); }
    // Returns whether the item exists, so that a QVERIFY around the call fails on a missing menu
    // item instead of passing silently.
    static bool choose(MainWindow& w, const char* item) {
        auto* action = w.findChild<QAction*>(QLatin1String(item));
        if (action) action->trigger();
        return action;
    }
    static bool settle(MainWindow& w) {
        // Waits at most 30 seconds in steps of 2 ms; qWait() processes events meanwhile. The
        // return value asks the window again rather than the timer, so a job that ends just as
        // time runs out still counts as settled.
        QDeadlineTimer deadline(30000);
        while (w.isBusy() && !deadline.hasExpired()) QTest::qWait(2);
        return !w.isBusy();
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // Before the first digest: the engines' library context loads its providers once.
        const QString noModules = dir_.filePath(QStringLiteral("no-modules"));
        // The folder exists but stays empty, so no legacy module can be loaded from it. MD5 and
        // the SHA digests are in OpenSSL's built-in default provider and keep working.
        QVERIFY(QDir().mkpath(noModules));
        qputenv("OPENSSL_MODULES", QFile::encodeName(noModules));
    }

    void indexes_data() {
        QTest::addColumn<AlgorithmMenu>("menu");
        QTest::addColumn<int>("index");
        QTest::addColumn<Algorithm>("algorithm");
        QTest::addColumn<bool>("inMenu");
        const auto md = AlgorithmMenu::MD, sha = AlgorithmMenu::SHA;
        QTest::newRow("MD 0") << md << 0 << Algorithm::MD5 << true;
        QTest::newRow("MD 1") << md << 1 << Algorithm::MD4 << true;
        QTest::newRow("MD 2") << md << 2 << Algorithm::MD2 << true;
        QTest::newRow("SHA 0") << sha << 0 << Algorithm::SHA1 << true;
        QTest::newRow("SHA 1") << sha << 1 << Algorithm::SHA256 << true;
        QTest::newRow("SHA 2") << sha << 2 << Algorithm::SHA384 << true;
        QTest::newRow("SHA 3") << sha << 3 << Algorithm::SHA512 << true;
        // Indexes outside a menu stand for its last item.
        QTest::newRow("MD 3") << md << 3 << Algorithm::MD2 << false;
        QTest::newRow("MD 5") << md << 5 << Algorithm::MD2 << false;
        QTest::newRow("MD -1") << md << -1 << Algorithm::MD2 << false;
        QTest::newRow("SHA 4") << sha << 4 << Algorithm::SHA512 << false;
        QTest::newRow("SHA 7") << sha << 7 << Algorithm::SHA512 << false;
    }
    void indexes() {
        QFETCH(AlgorithmMenu, menu);
        QFETCH(int, index);
        QFETCH(Algorithm, algorithm);
        QFETCH(bool, inMenu);
        QCOMPARE(MenuAlgorithm(menu, index), algorithm);
        QCOMPARE(IsMenuIndex(menu, index), inMenu);
        // The menu's list is indexed directly only for positions inside it; -1 cast to size_t
        // would lie far past its end.
        if (inMenu) QCOMPARE(MenuAlgorithms(menu)[std::size_t(index)], algorithm);
    }

    // Past the menus the text digest is the last item's: "abc" as MD2 and as SHA512.
    void pastTheMenusHashesAsTheLastItem() {
        const auto abc = [](AlgorithmMenu menu, int index) {
            return digests::HashString(QStringLiteral("abc"), MenuAlgorithm(menu, index), false).hex;
        };
        // Index 5 is past the three MD items and so stands for MD2; index 7 below is past the four
        // SHA items and stands for SHA512.
        QCOMPARE(abc(AlgorithmMenu::MD, 5), QStringLiteral("DA853B0D3F88D99B30283A69E6DED6BB"));
        QCOMPARE(abc(AlgorithmMenu::SHA, 7), QStringLiteral("DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A"
                                                            "2192992A274FC1A836BA3C23A3FEEBBD454D4423643CE80E2A9AC94FA54CA49F"));
    }

    void itemsAreTheTablesNames() {
        auto w = open();
        const QStringList md{"MD5", "MD4", "MD2"}, sha{"SHA1", "SHA256", "SHA384", "SHA512"};
        // Four rounds cover the longer SHA menu. In the last one, i = 3 is not below md.size() =
        // 3, so mnuMDType_3 must be absent while mnuSHAType_3 must exist.
        for (int i = 0; i < 4; ++i) {
            auto* mdItem = w->findChild<QAction*>(QStringLiteral("mnuMDType_%1").arg(i));
            QCOMPARE(mdItem != nullptr, i < md.size());
            if (mdItem) QCOMPARE(mdItem->text(), md[i]);
            auto* shaItem = w->findChild<QAction*>(QStringLiteral("mnuSHAType_%1").arg(i));
            QVERIFY(shaItem);
            QCOMPARE(shaItem->text(), sha[i]);
        }
        QVERIFY(!w->findChild<QAction*>(QStringLiteral("mnuSHAType_4")));
    }

    void md4WithoutItsProvider() {
        const QByteArray abc("abc");
        const QString path = dir_.filePath(QStringLiteral("abc.txt"));
        {
            // The inner scope closes the file, and so flushes its three bytes, before the window
            // reads it.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(abc) == 3);
        }
        auto w = open();
        // MD4 is chosen before hashing starts, so the file job itself meets the missing provider.
        QVERIFY(choose(*w, "mnuMDType_1"));
        w->hashFile(path);
        QVERIFY(settle(*w));
        QCOMPARE(box(*w, "txtMd5"), QStringLiteral("None"));
        // The SHA1 box still holds the right digest, so one unavailable algorithm does not spoil
        // the other rows.
        QCOMPARE(box(*w, "txtSha1"), Hex(abc, QCryptographicHash::Sha1));

        // The same window goes over to the string view with MD4 still chosen.
        w->findChild<QPushButton*>(QStringLiteral("cmdType"))->click();
        QVERIFY(w->isStringView());
        w->findChild<QPlainTextEdit*>(QStringLiteral("txtString"))->setPlainText(QStringLiteral("abc"));
        QCOMPARE(box(*w, "txtMd5"), QString());
        QCOMPARE(box(*w, "txtSha1"), Hex(abc, QCryptographicHash::Sha1));
        // The empty text's digest needs no provider.
        w->findChild<QPlainTextEdit*>(QStringLiteral("txtString"))->clear();
        QCOMPARE(box(*w, "txtMd5"), QStringLiteral("31D6CFE0D16AE931B73C59D7E0C089C0"));
        // The text is put back while MD4 is still chosen, so the following menu choice alone, with
        // no further edit, has to produce the MD5 digest.
        w->findChild<QPlainTextEdit*>(QStringLiteral("txtString"))->setPlainText(QStringLiteral("abc"));
        QVERIFY(choose(*w, "mnuMDType_0"));
        QCOMPARE(box(*w, "txtMd5"), Hex(abc, QCryptographicHash::Md5));
    }
};

QTEST_MAIN(AlgorithmMenusTest)
#include "algorithm_menus_test.moc"
