// SPDX-License-Identifier: GPL-3.0-or-later
// Kestrune's main window with a signed SHA256SUMS beside the file. Offscreen; the keys are
// made with the real gpg in a temporary GNUPGHOME.
#include "gpg_keys.h"
#include "test_files.h"

#include "main_window.h"
#include "progress_strip.h"
#include "settings.h"
#include "signature_texts.h"
#include "palette.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

using namespace gpgtest;

namespace {

const QByteArray kContent = QByteArray("Kestrune signed list\n").repeated(2000);

QString Sha256(const QByteArray& b) { return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex()); }

enum class Kind { Valid, ClearSigned, Bad, Unknown, Uncertified, OutsideClearText, Expired, Revoked, None };

} // namespace

class SignatureWindowTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    Keyrings keys_;
    QString expired_, revoked_; // in the user's keyring: a key past its expiry, one revoked
    int folders_ = 0;

    static std::unique_ptr<MainWindow> open() {
        MainWindowSetup setup;
        setup.programFolder = QDir::tempPath();
        setup.loadConfig = [] {
            CheckerSettings = {};
            CheckerSettings.shaAlgorithm = 1; // SHA256
        };
        setup.saveConfig = [] {};
        setup.quit = [] {};
        auto w = std::make_unique<MainWindow>(std::move(setup));
        w->load();
        return w;
    }
    static bool settle(MainWindow& w, int ms = 30000) {
        QDeadlineTimer deadline(ms);
        while (w.isBusy() && !deadline.hasExpired()) QTest::qWait(2);
        return !w.isBusy();
    }
    static QString description(QWidget* w) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        return iface ? iface->text(QAccessible::Description) : QString();
    }
    static QString caption(MainWindow& w) {
        auto* label = w.findChild<QLabel*>(QStringLiteral("lblProgress"));
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(label);
        return iface ? iface->text(QAccessible::Name) : QString();
    }
    static QStringList report(MainWindow& w) {
        w.copyReport();
        return QGuiApplication::clipboard()->text().split(QStringLiteral("\r\n"));
    }

    // linux.iso and its SHA256SUMS, signed as kind says.
    QString makeCase(Kind kind) {
        const QString folder = dir_.filePath(QStringLiteral("case%1").arg(++folders_));
        QDir().mkpath(folder);
        const QString file = folder + "/linux.iso", list = folder + "/SHA256SUMS";
        testfiles::WriteFile(file, kContent);
        const QByteArray line = Sha256(kContent).toLatin1() + "  linux.iso\n";
        const QByteArray other = Sha256("x").toLatin1() + "  other.iso\n";
        switch (kind) {
        case Kind::None: testfiles::WriteFile(list, line); break;
        case Kind::Valid: testfiles::WriteFile(list, line + other); SignDetached(keys_.home, keys_.alice, list, list + ".gpg"); break;
        case Kind::Uncertified: testfiles::WriteFile(list, line); SignDetached(keys_.bobHome, keys_.bob, list, list + ".sig"); break;
        case Kind::Unknown: testfiles::WriteFile(list, line); SignDetached(keys_.other, keys_.mallory, list, list + ".asc"); break;
        case Kind::Expired:
            testfiles::WriteFile(list, line);
            SignDetached(keys_.home, expired_, list, list + ".gpg", {"--faked-system-time", "20200101T120000"});
            break;
        case Kind::Revoked:
            testfiles::WriteFile(list, line);
            SignDetached(keys_.home, revoked_, list, list + ".gpg");
            Revoke(keys_.home, revoked_);
            break;
        case Kind::Bad:
            testfiles::WriteFile(list, other + line);
            SignDetached(keys_.home, keys_.alice, list, list + ".gpg");
            testfiles::WriteFile(list, other + line + "\n"); // one byte more after signing
            break;
        case Kind::ClearSigned:
            testfiles::WriteFile(folder + "/in", other + line);
            ClearSign(keys_.home, keys_.alice, folder + "/in", list);
            QFile::remove(folder + "/in");
            break;
        case Kind::OutsideClearText:
            testfiles::WriteFile(folder + "/in", other);
            ClearSign(keys_.home, keys_.alice, folder + "/in", list);
            testfiles::WriteFile(list, Read(list) + line);
            QFile::remove(folder + "/in");
            break;
        }
        return file;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY(keys_.make(dir_));
        expired_ = NewKey(keys_.home, "Old <old@example.org>", "1d", {"--faked-system-time", "20200101T000000"});
        revoked_ = NewKey(keys_.home, "Gone <gone@example.org>");
        QVERIFY(!expired_.isEmpty() && !revoked_.isEmpty());
        qputenv("GNUPGHOME", QFile::encodeName(keys_.home));
    }

    void outcome_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("strip");   // after "完成 · SHA256SUMS 相符"
        QTest::addColumn<QString>("detail");  // after "签名: "; {A}: Alice's fingerprint, short
        QTest::addColumn<bool>("alarming");
        QTest::newRow("detached, own key") << int(Kind::Valid) << " · 签名有效"
                                           << "有效 (Alice <alice@example.org>, 指纹 {A})" << false;
        QTest::newRow("clear-signed") << int(Kind::ClearSigned) << " · 签名有效"
                                      << "有效 (Alice <alice@example.org>, 指纹 {A})" << false;
        QTest::newRow("not certified") << int(Kind::Uncertified) << " · 签名有效 (密钥未经认证)"
                                       << "有效 (Bob <bob@example.org>, 指纹 {B}; 密钥未经认证)" << false;
        QTest::newRow("changed after signing") << int(Kind::Bad) << " · 签名无效: 列表在签名后被修改"
                                               << "无效: 列表在签名后被修改" << true;
        QTest::newRow("unknown key") << int(Kind::Unknown) << " · 签名密钥未知"
                                     << "未知密钥 {M}, 可用 gpg --import 或 gpg --recv-keys 导入" << true;
        // A good signature by a key that has since expired is no alarm, as with GnuPG; a
        // revoked key is.
        QTest::newRow("expired key") << int(Kind::Expired) << " · 签名密钥已过期"
                                     << "密钥已过期 (Old <old@example.org>, 指纹 {O})" << false;
        QTest::newRow("revoked key") << int(Kind::Revoked) << " · 签名密钥已吊销"
                                     << "密钥已吊销 (Gone <gone@example.org>, 指纹 {R})" << true;
        QTest::newRow("no signature") << int(Kind::None) << "" << "" << false;
    }
    void outcome() {
        QFETCH(int, kind);
        QFETCH(QString, strip);
        QFETCH(QString, detail);
        QFETCH(bool, alarming);
        detail = keys_.fill(detail).replace("{O}", Short(expired_)).replace("{R}", Short(revoked_));
        const QString file = makeCase(Kind(kind));
        auto w = open();
        w->hashFile(file);
        QVERIFY(settle(*w));

        QVERIFY(w->progressStrip().showsOutcome());
        // GnuPG may answer after the read: its word joins the caption then.
        QTRY_COMPARE_WITH_TIMEOUT(caption(*w), QStringLiteral("完成 · SHA256SUMS 相符") + strip, 5000);
        if (strip.isEmpty()) QTest::qWait(200); // and nothing comes for a list without a signature
        QCOMPARE(caption(*w), QStringLiteral("完成 · SHA256SUMS 相符") + strip);
        auto* holder = w->findChild<QWidget*>(QStringLiteral("picMain"));
        const OutcomeColours red = OutcomeColoursFor(CheckOutcome::Mismatch, InheritedPalette(holder));
        QCOMPARE(holder->palette().color(QPalette::Window) == red.background, alarming);

        auto* box = w->findChild<QLineEdit*>(QStringLiteral("txtSha1"));
        const QString base = QStringLiteral("与 SHA256SUMS 相符");
        QCOMPARE(description(box), detail.isEmpty() ? base : base + QStringLiteral("，签名") + detail);

        const QStringList lines = report(*w);
        QCOMPARE(lines.value(7), QStringLiteral("校验: SHA256SUMS 相符"));
        if (detail.isEmpty()) {
            QCOMPARE(lines.size(), 9);
        } else {
            QCOMPARE(lines.size(), 10);
            QCOMPARE(lines.value(8), QStringLiteral("签名: ") + detail);
        }
    }

    // A list swapped between the look-up's read and GnuPG's: the verified text no longer
    // holds the entry compared, so its signature vouches for nothing shown and says so.
    void signedTextWithoutTheEntry_data() {
        QTest::addColumn<QByteArray>("signedText");
        QTest::addColumn<bool>("holds");
        const QByteArray line = Sha256(kContent).toLatin1() + "  linux.iso\n";
        QTest::newRow("same list") << line << true;
        QTest::newRow("another digest") << Sha256("x").toLatin1() + "  linux.iso\n" << false;
        QTest::newRow("another name") << Sha256(kContent).toLatin1() + "  linux2.iso\n" << false;
    }
    void signedTextWithoutTheEntry() {
        QFETCH(QByteArray, signedText);
        QFETCH(bool, holds);
        const std::string listPath = "/srv/SHA256SUMS";
        ListCheck check;
        check.listPath = QByteArray::fromStdString(listPath);
        check.entry = ParseChecksumList(Sha256(kContent).toStdString() + "  linux.iso\n", listPath).entries.at(0);
        listsig::ListSignature s;
        s.status = listsig::Status::Valid;
        s.certified = true;
        s.signer = "Alice <alice@example.org>";
        s.fingerprint = keys_.alice.toStdString();
        s.text = signedText.toStdString();
        SettleSignature(check, s);
        QCOMPARE(check.signatureHoldsEntry, holds);
        QCOMPARE(sigtext::Alarming(check), !holds);
        QCOMPARE(sigtext::StripWord(check), holds ? QStringLiteral("签名有效") : QStringLiteral("签名不涵盖此条目"));
        QCOMPARE(sigtext::Detail(check), keys_.fill(holds ? QStringLiteral("有效 (Alice <alice@example.org>, 指纹 {A})")
                                                          : QStringLiteral("不涵盖此条目 (Alice <alice@example.org>, 指纹 {A})")));
    }

    // A line added after a clear-signed list's signed text is no entry of the list: the
    // file it names has no list beside it, so nothing is said of one.
    void entryAfterClearSignedTextIsNoEntry() {
        const QString file = makeCase(Kind::OutsideClearText);
        auto w = open();
        w->hashFile(file);
        QVERIFY(settle(*w));
        QTest::qWait(200);
        QVERIFY(!w->progressStrip().showsOutcome());
        QCOMPARE(caption(*w), QStringLiteral("完成"));
        for (const QString& line : report(*w)) QVERIFY2(!line.startsWith(QStringLiteral("校验")), qPrintable(line));
    }

    // A keyring gpg cannot open (a FIFO where pubring.kbx goes: gpg blocks on it, as on a
    // stuck agent or a dead mount): the digests come as always, the outcome after the bound.
    void stuckKeyring() {
        const QString stuck = MakeHome(dir_, "stuck");
        const QByteArray fifo = QFile::encodeName(stuck + "/pubring.kbx");
        QVERIFY(::mkfifo(fifo.constData(), 0600) == 0);
        qputenv("GNUPGHOME", QFile::encodeName(stuck));
        const QString file = makeCase(Kind::Valid);
        auto w = open();
        QElapsedTimer t;
        t.start();
        w->hashFile(file);
        auto* box = w->findChild<QLineEdit*>(QStringLiteral("txtSha1"));
        QTRY_COMPARE_WITH_TIMEOUT(box->text().toLower(), Sha256(kContent), 3000);
        const qint64 digestsAt = t.elapsed();
        QVERIFY(settle(*w, 3000));
        QCOMPARE(caption(*w), QStringLiteral("完成 · SHA256SUMS 相符"));
        QTRY_COMPARE_WITH_TIMEOUT(caption(*w), QStringLiteral("完成 · SHA256SUMS 相符 · 签名无法验证"), 9000);
        const qint64 outcomeAt = t.elapsed();
        qputenv("GNUPGHOME", QFile::encodeName(keys_.home));
        // Let the blocked gpg go: it opens the FIFO for reading, we open and close it for writing.
        const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        QVERIFY2(digestsAt < 3000, qPrintable(QString::number(digestsAt)));
        // After the digests, within the bound; how long gpg takes to give up by itself varies.
        QVERIFY2(outcomeAt > digestsAt && outcomeAt < 9000, qPrintable(QString::number(outcomeAt)));
        QCOMPARE(report(*w).value(8), QStringLiteral("签名: 无法验证"));
    }
};

QTEST_MAIN(SignatureWindowTest)
#include "signature_window_test.moc"
