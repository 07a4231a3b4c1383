// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of the results box, built from outcomes alone: a hashed file's block, a list
// entry's block in both forms and both letter cases, the summary line and the blocks of a
// list that cannot be verified; names and paths given as bytes.
#include "block_texts.h"

#include "filesys.h"

#include <QtTest>

using listverify::ListProblem;
using listverify::Outcome;
using CA = Algorithm;

// The data columns below carry these three types, so Qt's meta-type system has to know them. The
// macro must stand at global scope, which is why these lines come before the unnamed namespace.
Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(ListProblem)
Q_DECLARE_METATYPE(Algorithm)

namespace {
// Upper case is the form a block shows when lower is false; the lower-case rows derive their text
// from this one with toLower().
const QString kAbc = QStringLiteral("900150983CD24FB0D6963F7D28E17F72");
// The trailing spaces belong to the text. In a brief block the two separating spaces follow them,
// so trimming this constant would break the failed rows.
const QString kFailed = QStringLiteral("无法获取这个文件的MD5值。       ");
// The same sixteen bytes as kAbc, but raw. The tests pass these in and expect kAbc out, so the hex
// conversion under test is checked against separately written text.
const QByteArray kAbcRaw = QByteArray::fromHex("900150983cd24fb0d6963f7d28e17f72");
} // namespace

// QtTest pairs each slot with the _data slot of the same name and runs it once per row. The slots
// share nothing but the constants above and touch no file, so rows may be added or reordered
// freely.
class BlockTextsTest : public QObject {
    Q_OBJECT
private slots:
    // The long form gives name, digest and verdict on lines of their own; the brief form puts
    // verdict, digest and name on one line. The MD5 rows carry a digest or the failure text, the
    // rows of other algorithms neither.
    void entryBlocks_data() {
        QTest::addColumn<Algorithm>("algorithm");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QByteArray>("digest"); // raw; empty when unreadable
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("easy");
        QTest::addColumn<bool>("lower");
        QTest::addColumn<QString>("block");
        // Differs from kAbcRaw, so the mismatch row also shows that the digest printed is the one
        // in the result it was given.
        const QByteArray other = QByteArray::fromHex("d41d8cd98f00b204e9800998ecf8427e");
        // Values must be streamed in the order and with the exact types of the addColumn calls,
        // hence the explicit QByteArray around each name.
        QTest::newRow("md5 match, long") << CA::MD5 << Outcome::Match << kAbcRaw << QByteArray("a.txt") << false
                                         << false << "a.txt\r\n" + kAbc + QStringLiteral("\r\n校验结果 正确\r\n");
        QTest::newRow("md5 match, long, lower") << CA::MD5 << Outcome::Match << kAbcRaw << QByteArray("a.txt") << false
                                                << true
                                                << "a.txt\r\n" + kAbc.toLower() + QStringLiteral("\r\n校验结果 正确\r\n");
        // The brief verdict fills ten columns, a Chinese character counting as two: 正确 takes 4 and
        // gets 6 spaces, 无法读取 takes 8 and gets 2. What follows therefore lines up.
        QTest::newRow("md5 match, brief") << CA::MD5 << Outcome::Match << kAbcRaw << QByteArray("a.txt") << true << false
                                          << QStringLiteral("正确      ") + kAbc + "  a.txt\r\n";
        QTest::newRow("md5 mismatch, brief, lower")
            << CA::MD5 << Outcome::Mismatch << other << QByteArray("b c.txt") << true << true
            << QStringLiteral("错误      d41d8cd98f00b204e9800998ecf8427e  b c.txt\r\n");
        // The failure text takes the digest's line, so a long MD5 block keeps its three lines even
        // when nothing could be read.
        QTest::newRow("md5 unreadable, long") << CA::MD5 << Outcome::Unreadable << QByteArray() << QByteArray("gone")
                                              << false << false
                                              << "gone\r\n" + kFailed + QStringLiteral("\r\n校验结果 无法读取\r\n");
        // Lower case applies to hex digits only. Lowering the whole line would turn the "MD5"
        // inside the failure text into "md5".
        QTest::newRow("md5 unreadable, brief, lower: the failure text keeps its case")
            << CA::MD5 << Outcome::Unreadable << QByteArray() << QByteArray("gone") << true << true
            << QStringLiteral("无法读取  ") + kFailed + "  gone\r\n";
        // The digest is deliberately not empty: its line is missing because of the algorithm, not
        // for want of bytes.
        QTest::newRow("sha256, long: no digest line")
            << CA::SHA256 << Outcome::Match << QByteArray(32, '\1') << QByteArray("x") << false << false
            << QStringLiteral("x\r\n校验结果 正确\r\n");
        QTest::newRow("crc32, brief: no digest") << CA::CRC32 << Outcome::Mismatch << QByteArray(4, '\1')
                                                 << QByteArray("x") << true << false << QStringLiteral("错误      x\r\n");
        // Without a digest column there is no failure text either; the verdict alone says that the
        // entry could not be read.
        QTest::newRow("sha512 unreadable, brief") << CA::SHA512 << Outcome::Unreadable << QByteArray()
                                                  << QByteArray("y") << true << false << QStringLiteral("无法读取  y\r\n");
        QTest::newRow("line break in the name") << CA::SHA1 << Outcome::Match << QByteArray(20, '\1')
                                                << QByteArray("new\nline.txt") << true << false
                                                << QStringLiteral("正确      new?line.txt\r\n");
        // The literal is split after \x7f because a hex escape takes every hex digit that follows,
        // and b is one. Each control character becomes its own question mark, so the length in
        // characters stays the same.
        QTest::newRow("DEL, tab and CR in the name") << CA::SHA1 << Outcome::Match << QByteArray(20, '\1')
                                                     << QByteArray("a\x7f" "b\tc\rd") << true << false
                                                     << QStringLiteral("正确      a?b?c?d\r\n");
        // Each of the two stray bytes gives one replacement character; they are not merged into
        // one.
        QTest::newRow("bytes that are not UTF-8")
            << CA::MD5 << Outcome::Match << kAbcRaw << QByteArray("bad\xff\xfe.bin") << false << false
            << QStringLiteral("bad\uFFFD\uFFFD.bin\r\n") + kAbc + QStringLiteral("\r\n校验结果 正确\r\n");
        // Unlike the path in a hashed file's block, where é.txt is shown as É.txt, a list entry's
        // name is shown with its first letter as written.
        QTest::newRow("a name keeps its lower-case start") << CA::MD5 << Outcome::Match << kAbcRaw
                                                           << QByteArray("sub/é.txt") << true << false
                                                           << QStringLiteral("正确      ") + kAbc + QStringLiteral("  sub/é.txt\r\n");
    }
    void entryBlocks() {
        QFETCH(Algorithm, algorithm);
        QFETCH(Outcome, outcome);
        QFETCH(QByteArray, digest);
        QFETCH(QByteArray, name);
        QFETCH(bool, easy);
        QFETCH(bool, lower);
        listverify::EntryResult r;
        r.algorithm = algorithm;
        r.outcome = outcome;
        r.digest = digest;
        r.name = name;
        // QTEST compares with the current row's "block" column itself, so that column is not
        // fetched above. The form's braces take easy first, then lower.
        QTEST(blocktext::EntryBlock(r, {easy, lower}), "block");
    }

    // The three entry counts are printed even when zero. The two line counts are added only when
    // above zero, unrecognised lines before unsupported algorithms.
    void summaryLines_data() {
        QTest::addColumn<qint64>("matched");
        QTest::addColumn<qint64>("mismatched");
        QTest::addColumn<qint64>("unreadable");
        QTest::addColumn<int>("unreadableLines");
        QTest::addColumn<int>("unsupportedLines");
        QTest::addColumn<QString>("line");
        QTest::newRow("counts only") << qint64(7) << qint64(1) << qint64(3) << 0 << 0
                                     << QStringLiteral("校验完成: 正确 7 个, 错误 1 个, 无法读取 3 个\r\n");
        QTest::newRow("all zero") << qint64(0) << qint64(0) << qint64(0) << 0 << 0
                                  << QStringLiteral("校验完成: 正确 0 个, 错误 0 个, 无法读取 0 个\r\n");
        QTest::newRow("lines that read as nothing")
            << qint64(1) << qint64(0) << qint64(0) << 2 << 0
            << QStringLiteral("校验完成: 正确 1 个, 错误 0 个, 无法读取 0 个, 无法识别的行 2 行\r\n");
        QTest::newRow("algorithms we lack")
            << qint64(1) << qint64(0) << qint64(0) << 0 << 4
            << QStringLiteral("校验完成: 正确 1 个, 错误 0 个, 无法读取 0 个, 不支持的算法 4 行\r\n");
        // 5000000000 is above 4294967296; cut to 32 bits it would print as 705032704.
        QTest::newRow("both, and counts past 32 bits")
            << qint64(5000000000) << qint64(0) << qint64(0) << 1 << 1
            << QStringLiteral("校验完成: 正确 5000000000 个, 错误 0 个, 无法读取 0 个, 无法识别的行 1 行, 不支持的算法 1 行\r\n");
    }
    void summaryLines() {
        listverify::Tally tally;
        QFETCH(qint64, matched);
        QFETCH(qint64, mismatched);
        QFETCH(qint64, unreadable);
        QFETCH(int, unreadableLines);
        QFETCH(int, unsupportedLines);
        tally.matched = matched;
        tally.mismatched = mismatched;
        tally.unreadable = unreadable;
        tally.unreadableLines = unreadableLines;
        tally.unsupportedLines = unsupportedLines;
        QTEST(blocktext::SummaryLine(tally), "line");
    }

    void listProblemBlocks_data() {
        QTest::addColumn<ListProblem>("problem");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("block");
        // A list without a problem gives an empty block, with not even a line break.
        QTest::newRow("verifiable") << ListProblem::None << QByteArray("/l/MD5SUMS") << QString();
        QTest::newRow("unreadable") << ListProblem::Unreadable << QByteArray("/l/MD5SUMS")
                                    << QStringLiteral("无法读取校验列表: /l/MD5SUMS\r\n");
        QTest::newRow("unreadable, line break in the name") << ListProblem::Unreadable << QByteArray("/l/bad\nname.md5")
                                                            << QStringLiteral("无法读取校验列表: /l/bad?name.md5\r\n");
        // A relative path keeps its lower-case first letter here too.
        QTest::newRow("no entries") << ListProblem::NoEntries << QByteArray("sums.md5")
                                    << QStringLiteral("校验列表中没有可校验的条目: sums.md5\r\n");
        QTest::newRow("not started, control characters and a stray byte")
            << ListProblem::NotStarted << QByteArray("/tmp/a\nb\x7f\xff") << QStringLiteral("无法开始校验: /tmp/a?b?\uFFFD\r\n");
    }
    void listProblemBlocks() {
        QFETCH(ListProblem, problem);
        QFETCH(QByteArray, path);
        QTEST(blocktext::ListProblemBlock(problem, path), "block");
    }

    // A hashed file's block from the path's bytes: made text only here, first character
    // upper-cased, and the same as from the path as text.
    void fileBlocks_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("hashed");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("easy");
        QTest::addColumn<bool>("lower");
        QTest::addColumn<QString>("block");
        QTest::newRow("long") << QByteArray("/d/a.txt") << true << qint64(3) << false << false
                              << "/d/a.txt\r\n" + kAbc + QStringLiteral("\r\n文件大小 3字节\r\n");
        // The brief form shows only what follows the last slash, and leaves its first letter
        // alone.
        QTest::newRow("brief, lower") << QByteArray("/d/a.txt") << true << qint64(3) << true << true
                                      << kAbc.toLower() + QStringLiteral("  3字节  a.txt\r\n");
        QTest::newRow("Latin-1 name, long") << QByteArray("/d/caf\xe9") << true << qint64(3) << false << false
                                            << "/d/caf\uFFFD\r\n" + kAbc + QStringLiteral("\r\n文件大小 3字节\r\n");
        QTest::newRow("Latin-1 name, brief") << QByteArray("/d/caf\xe9") << true << qint64(3) << true << false
                                             << kAbc + QStringLiteral("  3字节  caf\uFFFD\r\n");
        // Upper-casing touches the first character of the whole path, so it shows only on relative
        // paths; an absolute one begins with a slash.
        QTest::newRow("relative name is upper-cased") << QByteArray("é.txt") << true << qint64(3) << false << false
                                                      << QStringLiteral("É.txt\r\n") + kAbc + QStringLiteral("\r\n文件大小 3字节\r\n");
        // Left as it is, the line break would start a second line that reads like a result for a
        // file y. The digest need not fit the size of 0: the block prints what it is handed.
        QTest::newRow("line break cannot forge a line")
            << QByteArray("/a/x\nD41D  0字节  y") << true << qint64(0) << true << false
            << kAbc + QStringLiteral("  0字节  x?D41D  0字节  y\r\n");
        // A missing digest and a size of -1 are reported separately, each by its own text.
        QTest::newRow("failed, long") << QByteArray("/d/none") << false << qint64(-1) << false << false
                                      << "/d/none\r\n" + kFailed + QStringLiteral("\r\n文件大小 无法获取文件大小。\r\n");
        QTest::newRow("failed, brief, lower") << QByteArray("/d/none") << false << qint64(-1) << true << true
                                              << kFailed + QStringLiteral("  无法获取文件大小。  none\r\n");
        // This is 4294967296 + 4096, so a size cut to 32 bits would show as 4096.
        QTest::newRow("size past 32 bits") << QByteArray("/d/big") << true << qint64(4294971392) << true << false
                                           << kAbc + QStringLiteral("  4294971392字节  big\r\n");
    }
    void fileBlocks() {
        QFETCH(QByteArray, path);
        QFETCH(bool, hashed);
        QFETCH(qint64, size);
        QFETCH(bool, easy);
        QFETCH(bool, lower);
        std::array<std::uint8_t, 16> digest{};
        std::memcpy(digest.data(), kAbcRaw.constData(), digest.size());
        // A null digest pointer is how a file that could not be hashed is passed; the zeroed or
        // filled array itself cannot say so.
        QTEST(blocktext::FileBlock(path, hashed ? &digest : nullptr, size, {easy, lower}), "block");
        // The overload taking bytes and the one taking a text path must agree, whatever the form
        // or outcome.
        QCOMPARE(blocktext::ShownPath(path), blocktext::ShownPath(PathFromNative(path)));
    }

    // The bytes a batch appends are those of the block built from the path as text, for
    // names that take every road of the shortcut: stray bytes and control characters
    // anywhere, a first letter that upper-cases to another length or not at all, a bare
    // name, a trailing slash, nothing.
    void fileBlockBytes_data() {
        // There is no expected column: the test works out the expected block from the path by the
        // longer road through text.
        QTest::addColumn<QByteArray>("path");
        // QByteArray(p) stops at the first zero byte, so no path here may contain one. As above, a
        // literal is split where a hex digit would follow an escape.
        const char* const paths[] = {
            "/d/a.txt", "a.txt", "/", "", "a/", "/d/sub/", "x\n/y", "\x7f", "\xff/a", "/d/\xe9t\xe9",
            "/d/\xc3", "\xc3\xa9", "\xc3\xa9/b", "\xc3\x9f", "\xc7\x86z", ("\xf0\x9f\x98\x80" "a"), "\xed\xa0\x80x",
            "\xe4\xb8\xad\xe6\x96\x87", "/t/\xe4\xb8\xad \xe6\x96\x87.txt", "\tstart", "\xc0\xaf", "\xf4\x90\x80\x80",
            "/a\r\nb", "zz\x80\x80\x80",
        };
        // Percent-encoding keeps row names printable despite control and stray bytes, so a failing
        // path can be read from the report.
        for (const char* p : paths) QTest::newRow(QByteArray(p).toPercentEncoding("/").constData()) << QByteArray(p);
    }
    void fileBlockBytes() {
        QFETCH(QByteArray, path);
        std::array<std::uint8_t, 16> digest{};
        std::memcpy(digest.data(), kAbcRaw.constData(), digest.size());
        // Each path goes through 2 × 2 × 3 × 2 = 24 combinations. They are loops and not rows, so
        // a failure names only the path.
        for (const bool easy : {false, true}) {
            for (const bool lower : {false, true}) {
                for (const qint64 size : {qint64(-1), qint64(0), qint64(1234567890123)}) {
                    for (const bool hashed : {false, true}) {
                        const auto* d = hashed ? &digest : nullptr;
                        // The reference: the path becomes text first, the block is put together as
                        // a QString, and UTF-8 is made only at the comparison.
                        const QString expected = blocktext::ResultBlock(
                            blocktext::ShownPath(PathFromNative(path)), blocktext::DigestText(d, lower),
                            blocktext::SizeText(size), easy);
                        // Bytes already in the buffer must survive, since a batch appends block
                        // after block to the same one.
                        QByteArray bytes("kept|");
                        blocktext::AppendFileBlock(bytes, path, d, size, {easy, lower});
                        QCOMPARE(bytes, "kept|" + expected.toUtf8());
                        // A list's digest of another length (a 32-byte one here) takes the
                        // MD5's place in the same shape.
                        const QByteArray raw32 = QByteArray(kAbcRaw).repeated(2);
                        // The doubled digest has 32 bytes and so gives 64 hex digits. An empty
                        // QByteArray stands for failure here, as the null pointer does in the call
                        // below.
                        const QString expected32 = blocktext::ResultBlock(
                            blocktext::ShownPath(PathFromNative(path)),
                            hashed ? blocktext::DigestText(raw32, lower) : blocktext::DigestText(QByteArray(), lower),
                            blocktext::SizeText(size), easy);
                        QByteArray bytes32;
                        // The length passed stays 32 even when the pointer is null, so it is the
                        // pointer that decides on the failure text. The pointer refers into raw32,
                        // which must stay alive and unchanged during the call.
                        blocktext::AppendFileBlock(bytes32, path,
                                                   hashed ? reinterpret_cast<const std::uint8_t*>(raw32.constData()) : nullptr,
                                                   std::size_t(raw32.size()), size, {easy, lower});
                        QCOMPARE(bytes32, expected32.toUtf8());
                    }
                }
            }
        }
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(BlockTextsTest)
#include "block_texts_test.moc"
