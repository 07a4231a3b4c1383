// SPDX-License-Identifier: GPL-3.0-or-later
// Kestrune's main window with a checksum list beside the file: the outcome over the strip,
// the ring and description on the compared digest's box, and the report's last line.
// Offscreen; run also at QT_SCALE_FACTOR=2.
#include "../a11y_support/a11y_support.h"

#include "file_job.h"
#include "main_window.h"
#include "progress_strip.h"
#include "settings.h"
#include "palette.h"
#include "twips.h"
#include "../support/test_files.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace {

constexpr const char* kBoxes[] = {"txtMd5", "txtSha1", "txtCrc32"};

QString Hex(const QByteArray& data, QCryptographicHash::Algorithm algorithm) {
    return QString::fromLatin1(QCryptographicHash::hash(data, algorithm).toHex());
}

using testfiles::WriteFile;

// How the list beside the file is made.
enum class ListKind {
    None,        // a folder without a list
    OtherFiles,  // an MD5SUMS that names other files only
    Sha256Named, // NAME.sha256 in sha256sum's form
    Md5sum,      // MD5SUMS written by the real md5sum
};

const QByteArray kContent = QByteArray("Kestrune list check\n").repeated(3000);

// The folder's file (named `name`) and its list; `spoil` changes the file after the
// list was written, so that the list no longer matches.
bool MakeCase(const QString& folder, const QString& name, ListKind kind, bool spoil) {
    if (!QDir().mkpath(folder)) return false;
    const QString file = folder + QLatin1Char('/') + name;
    if (!WriteFile(file, kContent)) return false;
    switch (kind) {
    case ListKind::None: break;
    case ListKind::OtherFiles:
        if (!WriteFile(folder + QStringLiteral("/MD5SUMS"), Hex("x", QCryptographicHash::Md5).toLatin1() + "  other.bin\n"))
            return false;
        break;
    case ListKind::Sha256Named:
        if (!WriteFile(file + QStringLiteral(".sha256"),
                       Hex(kContent, QCryptographicHash::Sha256).toLatin1() + "  " + name.toUtf8() + "\n"))
            return false;
        break;
    case ListKind::Md5sum: {
        QProcess md5sum;
        md5sum.setWorkingDirectory(folder);
        md5sum.setStandardOutputFile(folder + QStringLiteral("/MD5SUMS"));
        md5sum.start(QStringLiteral("md5sum"), {name});
        if (!md5sum.waitForFinished(10000) || md5sum.exitCode() != 0) return false;
        break;
    }
    }
    return !spoil || WriteFile(file, kContent + "changed");
}

} // namespace

class ListCheckTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    int folders_ = 0;

    // A folder of its own for each case.
    QString newFolder() { return dir_.filePath(QStringLiteral("case%1").arg(++folders_)); }

    static std::unique_ptr<MainWindow> open(int md = 0, int sha = 0) {
        MainWindowSetup setup;
        setup.programFolder = QDir::tempPath();
        setup.loadConfig = [md, sha] {
            CheckerSettings = {};
            CheckerSettings.mdAlgorithm = md;
            CheckerSettings.shaAlgorithm = sha;
        };
        setup.saveConfig = [] {};
        setup.quit = [] {};
        auto w = std::make_unique<MainWindow>(std::move(setup));
        w->load();
        return w;
    }
    static bool settle(MainWindow& w) {
        QDeadlineTimer deadline(30000);
        while (w.isBusy() && !deadline.hasExpired()) QTest::qWait(2);
        return !w.isBusy();
    }
    // Until the window holds no job at all: also none whose folder's listing goes on.
    static bool settleListing(MainWindow& w) {
        QDeadlineTimer deadline(30000);
        while ((w.isBusy() || !w.findChildren<FileJob*>().isEmpty()) && !deadline.hasExpired()) QTest::qWait(2);
        return w.findChildren<FileJob*>().isEmpty();
    }
    // A folder of more entries than a job lists before its answer, made once, with
    // kContent as big.bin in it.
    QString bigFolder() {
        const QString where = dir_.filePath(QStringLiteral("big"));
        if (QDir(where).exists()) return where;
        if (!QDir().mkpath(where)) return {};
        for (int i = 0; i < 5000; ++i)
            if (!WriteFile(where + QStringLiteral("/e%1").arg(i), {})) return {};
        return WriteFile(where + QStringLiteral("/big.bin"), kContent) ? where : QString();
    }
    static QString report(MainWindow& w) {
        w.copyReport();
        return QGuiApplication::clipboard()->text();
    }
    static QString accessibleName(QWidget* w) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        return iface ? iface->text(QAccessible::Name) : QString();
    }
    static QString description(QWidget* w) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        return iface ? iface->text(QAccessible::Description) : QString();
    }
    // The colour painted at the middle of a box's left edge.
    static QRgb edgeColour(QWidget* box) {
        const QImage shot = box->grab().toImage();
        return shot.pixel(0, shot.height() / 2);
    }
    // Everything that shows an outcome is as it is for a file without one.
    static void verifyNoOutcome(MainWindow& w) {
        QVERIFY(!w.progressStrip().showsOutcome());
        auto* holder = w.findChild<QWidget*>(QStringLiteral("picMain"));
        QCOMPARE(holder->geometry(), QRect(TwipsToPixels(5880), TwipsToPixels(3240), TwipsToPixels(915), TwipsToPixels(255)));
        QVERIFY(!holder->autoFillBackground());
        QVERIFY(!holder->testAttribute(Qt::WA_SetPalette));
        for (const char* name : kBoxes) {
            auto* box = w.findChild<QLineEdit*>(QLatin1String(name));
            QVERIFY2(description(box).isEmpty(), name);
            QCOMPARE(edgeColour(box), InheritedPalette(box).color(QPalette::Dark).rgb()); // the flat frame's line
        }
        QVERIFY(!report(w).contains(QStringLiteral("校验")));
    }

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // The caption names the list and says the outcome, whole and to a screen reader; the
    // box that shows the list's algorithm is ringed and described; the report ends with it.
    void outcome_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("spoil");
        QTest::addColumn<int>("md");
        QTest::addColumn<int>("sha");
        QTest::addColumn<QString>("listName");
        QTest::addColumn<bool>("match");
        QTest::addColumn<int>("box"); // -1: no box shows the list's algorithm
        const QString iso = QStringLiteral("linux.iso");
        const QString longName = QStringLiteral("debian-12.5.0-amd64-DVD-1-with-nonfree-firmware-and-extras-final.iso");
        QTest::newRow("NAME.sha256, match") << int(ListKind::Sha256Named) << iso << false << 0 << 1
                                            << QStringLiteral("linux.iso.sha256") << true << 1;
        QTest::newRow("NAME.sha256, mismatch") << int(ListKind::Sha256Named) << iso << true << 0 << 1
                                               << QStringLiteral("linux.iso.sha256") << false << 1;
        QTest::newRow("NAME.sha256, SHA1 shown") << int(ListKind::Sha256Named) << iso << true << 0 << 0
                                                 << QStringLiteral("linux.iso.sha256") << false << -1;
        QTest::newRow("md5sum's MD5SUMS, match") << int(ListKind::Md5sum) << QStringLiteral("数据 文件.bin") << false << 0
                                                 << 0 << QStringLiteral("MD5SUMS") << true << 0;
        QTest::newRow("md5sum's MD5SUMS, mismatch") << int(ListKind::Md5sum) << QStringLiteral("数据 文件.bin") << true
                                                    << 0 << 0 << QStringLiteral("MD5SUMS") << false << 0;
        QTest::newRow("md5sum's MD5SUMS, MD4 shown") << int(ListKind::Md5sum) << iso << false << 1 << 0
                                                     << QStringLiteral("MD5SUMS") << true << -1;
        QTest::newRow("long list name, mismatch") << int(ListKind::Sha256Named) << longName << true << 0 << 1
                                                  << longName + QStringLiteral(".sha256") << false << 1;
    }
    void outcome() {
        QFETCH(int, kind);
        QFETCH(QString, name);
        QFETCH(bool, spoil);
        QFETCH(int, md);
        QFETCH(int, sha);
        QFETCH(QString, listName);
        QFETCH(bool, match);
        QFETCH(int, box);
        const QString folder = newFolder();
        QVERIFY(MakeCase(folder, name, ListKind(kind), spoil));
        auto w = open(md, sha);
        w->hashFile(folder + QLatin1Char('/') + name);
        QVERIFY(settle(*w));

        const QString verdict = match ? QStringLiteral("相符") : QStringLiteral("不相符");
        const QString caption = QStringLiteral("完成 · %1 %2").arg(listName, verdict);
        auto* label = w->findChild<QLabel*>(QStringLiteral("lblProgress"));
        auto* holder = w->findChild<QWidget*>(QStringLiteral("picMain"));
        QVERIFY(w->progressStrip().showsOutcome());
        QCOMPARE(accessibleName(label), caption);
        // Shown whole (a name too long for the strip keeps both ends and the verdict) and
        // inside the widened picMain, which lies over the strip.
        const QString shown = label->text();
        if (shown != caption) {
            QVERIFY2(shown.startsWith(QStringLiteral("完成 · ")) && shown.endsWith(QLatin1Char(' ') + verdict), qPrintable(shown));
            QCOMPARE(label->toolTip(), caption);
        }
        QVERIFY2(label->fontMetrics().horizontalAdvance(shown) <= label->contentsRect().width(), qPrintable(shown));
        QVERIFY(holder->rect().contains(label->geometry()));
        QVERIFY(holder->geometry().contains(w->findChild<QWidget*>(QStringLiteral("picProgress"))->geometry()));
        if (name.size() < 20) QCOMPARE(shown, caption);

        const QString expected = box >= 0 ? w->findChild<QLineEdit*>(QLatin1String(kBoxes[box]))->text() : QString();
        for (int i = 0; i < 3; ++i) {
            auto* digestBox = w->findChild<QLineEdit*>(QLatin1String(kBoxes[i]));
            const OutcomeColours colours = OutcomeColoursFor(match ? CheckOutcome::Match : CheckOutcome::Mismatch,
                                                             InheritedPalette(digestBox));
            if (i != box) {
                QVERIFY2(description(digestBox).isEmpty(), kBoxes[i]);
                QVERIFY(edgeColour(digestBox) != colours.ring.rgb());
                continue;
            }
            QCOMPARE(edgeColour(digestBox), colours.ring.rgb());
            if (match) {
                QCOMPARE(description(digestBox), QStringLiteral("与 %1 相符").arg(listName));
            } else {
                const QString listed = description(digestBox).section(QStringLiteral("列表中为 "), 1);
                QCOMPARE(description(digestBox), QStringLiteral("与 %1 不相符，列表中为 %2").arg(listName, listed));
                QCOMPARE(listed.toLower(),
                         Hex(kContent, box == 0 ? QCryptographicHash::Md5 : QCryptographicHash::Sha256));
                QVERIFY(listed.compare(expected, Qt::CaseInsensitive) != 0);
            }
        }

        const QStringList lines = report(*w).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 9);
        QCOMPARE(lines[7], QStringLiteral("校验: %1 %2").arg(listName, verdict));
        QCOMPARE(lines[8], QString());
    }

    // No list naming the file: the caption, the boxes, picMain and the report are those
    // of any file.
    void noList_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("folder without a list") << int(ListKind::None);
        QTest::newRow("list of other files") << int(ListKind::OtherFiles);
    }
    void noList() {
        QFETCH(int, kind);
        const QString folder = newFolder();
        const QString file = folder + QStringLiteral("/plain.bin");
        QVERIFY(MakeCase(folder, QStringLiteral("plain.bin"), ListKind(kind), false));
        auto w = open();
        w->hashFile(file);
        QVERIFY(settle(*w));
        QCOMPARE(w->progressStrip().caption(), QStringLiteral("完成"));
        QCOMPARE(accessibleName(w->findChild<QLabel*>(QStringLiteral("lblProgress"))), QStringLiteral("完成"));
        verifyNoOutcome(*w);
        const QString created = w->findChild<QLineEdit*>(QStringLiteral("txtCreateTime"))->text();
        const QString modified =
            QFileInfo(file).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QString expected = QStringLiteral("MD5: %1\r\nSHA1: %2\r\nCRC32: %3\r\n文件: %4\r\n大小: [%5字节]\r\n"
                                                "创建时间: %6\r\n修改时间: %7\r\n")
                                     .arg(Hex(kContent, QCryptographicHash::Md5).toUpper(),
                                          Hex(kContent, QCryptographicHash::Sha1).toUpper(),
                                          w->findChild<QLineEdit*>(QStringLiteral("txtCrc32"))->text(), file)
                                     .arg(kContent.size())
                                     .arg(created, modified);
        QCOMPARE(report(*w), expected);
    }

    // What comes after a shown outcome takes it away: another file, or the string view.
    void clearedByWhatComesNext_data() {
        QTest::addColumn<bool>("stringView");
        QTest::newRow("another file") << false;
        QTest::newRow("string view") << true;
    }
    void clearedByWhatComesNext() {
        QFETCH(bool, stringView);
        const QString checked = newFolder();
        const QString plain = newFolder();
        QVERIFY(MakeCase(checked, QStringLiteral("a.iso"), ListKind::Sha256Named, false));
        QVERIFY(MakeCase(plain, QStringLiteral("b.iso"), ListKind::None, false));
        auto w = open(0, 1);
        w->hashFile(checked + QStringLiteral("/a.iso"));
        QVERIFY(settle(*w));
        QVERIFY(w->progressStrip().showsOutcome());
        QVERIFY(!description(w->findChild<QLineEdit*>(QStringLiteral("txtSha1"))).isEmpty());
        if (stringView) {
            w->toggleView();
            QVERIFY(w->isStringView());
            QCOMPARE(w->progressStrip().caption(), QStringLiteral("完成"));
        } else {
            w->hashFile(plain + QStringLiteral("/b.iso"));
            QVERIFY(settle(*w));
            QCOMPARE(w->progressStrip().caption(), QStringLiteral("完成"));
        }
        verifyNoOutcome(*w);
    }

    // An algorithm change: the outcome stays with the shown file, and the ring is on the
    // box that shows the list's algorithm, once it shows that digest.
    void algorithmChange() {
        const QString folder = newFolder();
        QVERIFY(MakeCase(folder, QStringLiteral("c.iso"), ListKind::Sha256Named, false));
        auto w = open(0, 0); // SHA1 shown, the list is SHA256
        auto* shaBox = w->findChild<QLineEdit*>(QStringLiteral("txtSha1"));
        const QString caption = QStringLiteral("完成 · c.iso.sha256 相符");
        w->hashFile(folder + QStringLiteral("/c.iso"));
        QVERIFY(settle(*w));
        QCOMPARE(w->progressStrip().caption(), caption);
        QVERIFY(description(shaBox).isEmpty());
        w->chooseShaAlgorithm(1); // SHA256
        QVERIFY(settle(*w));
        QCOMPARE(shaBox->text().toLower(), Hex(kContent, QCryptographicHash::Sha256));
        QCOMPARE(w->progressStrip().caption(), caption);
        QVERIFY(w->progressStrip().showsOutcome());
        QCOMPARE(description(shaBox), QStringLiteral("与 c.iso.sha256 相符"));
        QCOMPARE(edgeColour(shaBox), OutcomeColoursFor(CheckOutcome::Match, InheritedPalette(shaBox)).ring.rgb());
        w->chooseShaAlgorithm(3); // SHA512: no box shows SHA256 any more
        QVERIFY(settle(*w));
        QVERIFY(description(shaBox).isEmpty());
        QVERIFY(edgeColour(shaBox) != OutcomeColoursFor(CheckOutcome::Match, InheritedPalette(shaBox)).ring.rgb());
        QCOMPARE(w->progressStrip().caption(), caption);
        QVERIFY(report(*w).endsWith(QStringLiteral("校验: c.iso.sha256 相符\r\n")));
    }

    // In a big folder the file's digests and 完成 come with its read, with what the lists
    // found by name say; the outcome of the whole look-up comes when the folder's listing
    // ends, and the strip, the ring and the report take it then.
    void lateOutcome_data() {
        QTest::addColumn<QStringList>("lists");    // name=text; {MD5}, {SHA1}, {SHA256} the file's
        QTest::addColumn<QString>("first");        // the caption at 完成
        QTest::addColumn<int>("firstBox");         // the ringed box then, -1: none
        QTest::addColumn<QString>("last");         // the caption once the listing ended
        QTest::addColumn<int>("lastBox");
        const QString done = QStringLiteral("完成");
        QTest::newRow("a CHECKSUM only the listing finds, SHA256")
            << QStringList{"release-CHECKSUM=SHA256 (big.bin) = {SHA256}\n"} << done << -1
            << QStringLiteral("完成 · release-CHECKSUM 相符") << -1;
        QTest::newRow("same, not matching")
            << QStringList{"release-CHECKSUM=SHA256 (big.bin) = " + QString(64, QLatin1Char('0')) + "\n"} << done << -1
            << QStringLiteral("完成 · release-CHECKSUM 不相符") << -1;
        QTest::newRow("MD5SUMS found by name, a SHA1 list found later")
            << QStringList{"MD5SUMS={MD5}  big.bin\n", "x-SHA1SUMS={SHA1}  big.bin\n"}
            << QStringLiteral("完成 · MD5SUMS 相符") << 0 << QStringLiteral("完成 · x-SHA1SUMS 相符") << 1;
        // Eight lists of other files, named after the file in other cases, come first in
        // the whole folder's order and fill the reading bound.
        QTest::newRow("the list found by name past the reading bound in the end")
            << QStringList{"big.bin.md5={MD5}  big.bin\n", "big.bin.Md5={MD5}  other\n", "big.bin.mD5={MD5}  other\n",
                           "big.bin.Md4={MD5}  other\n", "big.bin.mD4={MD5}  other\n", "big.bin.Md2={MD5}  other\n",
                           "big.bin.mD2={MD5}  other\n", "big.bin.Sha1={SHA1}  other\n", "big.bin.SHa1={SHA1}  other\n"}
            << QStringLiteral("完成 · big.bin.md5 相符") << 0 << done << -1;
    }
    void lateOutcome() {
        QFETCH(QStringList, lists);
        QFETCH(QString, first);
        QFETCH(int, firstBox);
        QFETCH(QString, last);
        QFETCH(int, lastBox);
        const QString folder = bigFolder();
        QVERIFY(!folder.isEmpty());
        QStringList made;
        const auto cleanup = qScopeGuard([&] {
            for (const QString& m : made) QFile::remove(m);
        });
        for (QString l : lists) {
            l.replace(QStringLiteral("{MD5}"), Hex(kContent, QCryptographicHash::Md5));
            l.replace(QStringLiteral("{SHA1}"), Hex(kContent, QCryptographicHash::Sha1));
            l.replace(QStringLiteral("{SHA256}"), Hex(kContent, QCryptographicHash::Sha256));
            const qsizetype eq = l.indexOf(QLatin1Char('='));
            made << folder + QLatin1Char('/') + l.left(eq);
            QVERIFY(WriteFile(made.last(), l.mid(eq + 1).toUtf8()));
        }
        auto ringed = [](MainWindow& w) {
            int box = -1;
            for (int i = 0; i < 3; ++i)
                if (!description(w.findChild<QLineEdit*>(QLatin1String(kBoxes[i]))).isEmpty()) box = i;
            return box;
        };
        auto reportLine = [](MainWindow& w) {
            const QStringList lines = report(w).split(QStringLiteral("\r\n"));
            return lines.size() == 9 ? lines[7] : QString();
        };
        auto verdictLine = [](const QString& caption) {
            return caption == QStringLiteral("完成") ? QString() : QStringLiteral("校验: ") + caption.mid(5);
        };

        auto w = open(0, 0); // MD5 and SHA1 shown
        std::optional<LateListingHold> hold(std::in_place);
        w->hashFile(folder + QStringLiteral("/big.bin"));
        QVERIFY(settle(*w));
        QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("txtMd5"))->text(),
                 Hex(kContent, QCryptographicHash::Md5).toUpper());
        QCOMPARE(w->progressStrip().caption(), first);
        QCOMPARE(ringed(*w), firstBox);
        QCOMPARE(reportLine(*w), verdictLine(first));
        QCOMPARE(w->findChildren<FileJob*>().size(), 1); // the listing is still to end

        hold.reset();
        QVERIFY(settleListing(*w));
        QCOMPARE(w->progressStrip().caption(), last);
        QCOMPARE(accessibleName(w->findChild<QLabel*>(QStringLiteral("lblProgress"))), last);
        QCOMPARE(w->progressStrip().showsOutcome(), last != QStringLiteral("完成"));
        QCOMPARE(ringed(*w), lastBox);
        QCOMPARE(reportLine(*w), verdictLine(last));
        if (last == QStringLiteral("完成")) verifyNoOutcome(*w);
    }

    // The listing ends after the shown file changed: its outcome is not the new file's.
    void lateOutcomeOfAFileNoLongerShown_data() {
        QTest::addColumn<bool>("stringView");
        QTest::newRow("another file") << false;
        QTest::newRow("string view") << true;
    }
    void lateOutcomeOfAFileNoLongerShown() {
        QFETCH(bool, stringView);
        const QString folder = bigFolder();
        QVERIFY(!folder.isEmpty());
        const QString list = folder + QStringLiteral("/release-CHECKSUM");
        const auto cleanup = qScopeGuard([&] { QFile::remove(list); });
        QVERIFY(WriteFile(list, "SHA256 (big.bin) = " + Hex(kContent, QCryptographicHash::Sha256).toLatin1() + "\n"));
        const QString plain = newFolder();
        QVERIFY(MakeCase(plain, QStringLiteral("b.iso"), ListKind::None, false));
        auto w = open(0, 1);
        std::optional<LateListingHold> hold(std::in_place);
        w->hashFile(folder + QStringLiteral("/big.bin"));
        QVERIFY(settle(*w));
        if (stringView) {
            w->toggleView();
            QVERIFY(w->isStringView());
        } else {
            w->hashFile(plain + QStringLiteral("/b.iso"));
            QVERIFY(settle(*w));
        }
        hold.reset();
        QVERIFY(settleListing(*w));
        QTest::qWait(50);
        QCOMPARE(w->progressStrip().caption(), QStringLiteral("完成"));
        verifyNoOutcome(*w);
    }

    // A late outcome after an algorithm change rings the box that shows its algorithm now.
    void lateOutcomeAfterAnAlgorithmChange() {
        const QString folder = bigFolder();
        QVERIFY(!folder.isEmpty());
        const QString list = folder + QStringLiteral("/release-CHECKSUM");
        const auto cleanup = qScopeGuard([&] { QFile::remove(list); });
        QVERIFY(WriteFile(list, "SHA256 (big.bin) = " + Hex(kContent, QCryptographicHash::Sha256).toLatin1() + "\n"));
        auto w = open(0, 0); // SHA1 shown
        std::optional<LateListingHold> hold(std::in_place);
        w->hashFile(folder + QStringLiteral("/big.bin"));
        QVERIFY(settle(*w));
        w->chooseShaAlgorithm(1); // SHA256
        QVERIFY(settle(*w));
        auto* shaBox = w->findChild<QLineEdit*>(QStringLiteral("txtSha1"));
        QCOMPARE(shaBox->text().toLower(), Hex(kContent, QCryptographicHash::Sha256));
        QVERIFY(description(shaBox).isEmpty());
        hold.reset();
        QVERIFY(settleListing(*w));
        QCOMPARE(w->progressStrip().caption(), QStringLiteral("完成 · release-CHECKSUM 相符"));
        QCOMPARE(description(shaBox), QStringLiteral("与 release-CHECKSUM 相符"));
        QCOMPARE(edgeColour(shaBox), OutcomeColoursFor(CheckOutcome::Match, InheritedPalette(shaBox)).ring.rgb());
    }

    // The caption reads on its fill in light and dark palettes, also when the scheme
    // changes while it is shown; a mismatch is red, a match green.
    void captionContrast_data() {
        QTest::addColumn<int>("theme"); // 0 light, 1 dark at start, 2 dark switched to while shown
        QTest::addColumn<bool>("match");
        const char* const themes[] = {"light", "dark at start", "dark switched"};
        for (int theme = 0; theme < 3; ++theme)
            for (bool match : {true, false})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(themes[theme]),
                                                                     match ? QStringLiteral("match") : QStringLiteral("mismatch"))))
                    << theme << match;
    }
    void captionContrast() {
        QFETCH(int, theme);
        QFETCH(bool, match);
        const QPalette original = QApplication::palette();
        const auto restore = qScopeGuard([&] { QApplication::setPalette(original); });
        if (theme == 1) QApplication::setPalette(a11y::DarkerPalette());
        const QString folder = newFolder();
        QVERIFY(MakeCase(folder, QStringLiteral("d.iso"), ListKind::Sha256Named, !match));
        auto w = open(0, 1);
        w->hashFile(folder + QStringLiteral("/d.iso"));
        QVERIFY(settle(*w));
        if (theme == 2) QApplication::setPalette(a11y::DarkerPalette());
        QTest::qWait(1); // lets queued palette events land
        auto* holder = w->findChild<QWidget*>(QStringLiteral("picMain"));
        auto* label = w->findChild<QLabel*>(QStringLiteral("lblProgress"));
        const OutcomeColours colours =
            OutcomeColoursFor(match ? CheckOutcome::Match : CheckOutcome::Mismatch, QApplication::palette());
        const a11y::TextColours used = a11y::ColoursOf(label);
        QCOMPARE(used.background, colours.background);
        QCOMPARE(used.text, colours.text);
        qInfo("%s on %s: %.2f:1", qPrintable(used.text.name()), qPrintable(used.background.name()),
              ContrastRatio(used.text, used.background));
        QVERIFY(ContrastRatio(used.text, used.background) >= kReadableContrast);
        const QStringList problems = a11y::LowContrast(w.get());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        // What is painted agrees: the fill, and glyphs on it that stand out from it.
        const QImage shot = holder->grab().toImage();
        QCOMPARE(shot.pixel(1, 1), colours.background.rgb());
        double drawn = 1;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) drawn = std::max(drawn, ContrastRatio(shot.pixelColor(x, y), colours.background));
        QVERIFY2(drawn >= kReadableContrast, qPrintable(QString::number(drawn)));
        // Red for a mismatch, green for a match; the ring stands out from the box's face.
        const int hue = colours.background.hslHue();
        if (match) {
            QVERIFY2(hue >= 90 && hue <= 160, qPrintable(colours.background.name()));
        } else {
            QVERIFY2((hue <= 10 || hue >= 350) && colours.background.hslSaturation() > 128, qPrintable(colours.background.name()));
        }
        auto* shaBox = w->findChild<QLineEdit*>(QStringLiteral("txtSha1"));
        QCOMPARE(edgeColour(shaBox), colours.ring.rgb());
        QVERIFY(ContrastRatio(colours.ring, shaBox->palette().color(QPalette::Base)) >= 3.0);
    }
};

QTEST_MAIN(ListCheckTest)
#include "list_check_test.moc"
