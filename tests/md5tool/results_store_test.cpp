// SPDX-License-Identifier: GPL-3.0-or-later
// The results box's store without a display: lines appended whole or in pieces, their
// positions as a text box counts them, any range read back with CR LF, lines on both
// sides of a chunk's end, clearing, and what a million brief lines cost.
#include "results_store.h"

#include <QtTest>

#include <vector>

namespace {
// The store's text rebuilt from its lines one by one, to check ranges against.
QString Whole(const ResultsStore& store, const QString& lineBreak) {
    QString text;
    for (qsizetype i = 0; i < store.lineCount(); ++i) text += store.lineText(i) + lineBreak;
    return text;
}

QByteArray BriefLine(int i) {
    return QByteArray("900150983CD24FB0D6963F7D28E17F72  1024") + "\xE5\xAD\x97\xE8\x8A\x82" + "  f" +
           QByteArray::number(i).rightJustified(7, '0') + ".bin\r\n";
}
} // namespace

class ResultsStoreTest : public QObject {
    Q_OBJECT
private slots:
    // Lines as appended: CR LF or LF ends, several to a piece or one piece a line, a last
    // piece without an end, empty lines, and text that is not UTF-8 kept as U+FFFD.
    void linesAndPositions_data() {
        QTest::addColumn<QByteArrayList>("pieces");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("nothing") << QByteArrayList{} << QStringList{};
        QTest::newRow("one block") << QByteArrayList{"abc\r\n"} << QStringList{"abc"};
        QTest::newRow("three lines in one piece") << QByteArrayList{"a\r\nbc\r\ndef\r\n"} << QStringList{"a", "bc", "def"};
        QTest::newRow("a piece a line, LF too") << QByteArrayList{"x\r\n", "y\n", "\r\n", "z\r\n"}
                                                << QStringList{"x", "y", "", "z"};
        QTest::newRow("last piece without an end") << QByteArrayList{"a\r\nb"} << QStringList{"a", "b"};
        QTest::newRow("Chinese and beyond the BMP")
            << QByteArrayList{QStringLiteral("3字节  校验 文件.txt\r\n\U0001F600\r\n").toUtf8()}
            << QStringList{QStringLiteral("3字节  校验 文件.txt"), QStringLiteral("\U0001F600")};
        QTest::newRow("bytes that are not UTF-8") << QByteArrayList{"caf\xe9\r\nok\r\n"}
                                                  << QStringList{QStringLiteral("caf\uFFFD"), "ok"};
    }
    void linesAndPositions() {
        QFETCH(QByteArrayList, pieces);
        QFETCH(QStringList, lines);
        ResultsStore store;
        for (const QByteArray& piece : pieces) store.append(piece);
        QCOMPARE(store.lineCount(), lines.size());
        QCOMPARE(store.isEmpty(), lines.isEmpty());
        qint64 start = 0;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QCOMPARE(store.lineText(i), lines.at(i));
            QCOMPARE(QString::fromUtf8(store.lineUtf8(i)), lines.at(i));
            QCOMPARE(store.lineStart(i), start);
            QCOMPARE(store.lineLength(i), lines.at(i).size());
            // Every position of the line, its break included, belongs to it.
            for (qint64 p = start; p <= start + lines.at(i).size(); ++p) QCOMPARE(store.lineAt(p), i);
            start += lines.at(i).size() + 1;
        }
        // After the last line: the empty one where the next block goes.
        QCOMPARE(store.size(), start);
        QCOMPARE(store.lineStart(store.lineCount()), start);
        QCOMPARE(store.lineAt(start), store.lineCount());
        QCOMPARE(store.lineAt(start + 100), store.lineCount());
        QCOMPARE(store.lineAt(-5), qsizetype(0));
        const QString crlf = lines.isEmpty() ? QString() : lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
        QCOMPARE(store.text(u"\r\n"), crlf);
        QCOMPARE(store.utf8("\r\n"), crlf.toUtf8());
        QCOMPARE(store.text(u"\n"), QString(crlf).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }

    // Every range of a small text reads as the same range of the whole text, its breaks
    // as CR LF; either order, clamped at both ends.
    void everyRange() {
        ResultsStore store;
        store.append(QStringLiteral("ab\r\n\r\n中文x\r\n\U0001F600y\r\nlast\r\n").toUtf8());
        const QString lf = Whole(store, QStringLiteral("\n"));
        QCOMPARE(qint64(lf.size()), store.size());
        for (qint64 from = -2; from <= store.size() + 2; ++from) {
            for (qint64 to = -2; to <= store.size() + 2; ++to) {
                const qint64 a = std::clamp<qint64>(std::min(from, to), 0, store.size());
                const qint64 b = std::clamp<qint64>(std::max(from, to), 0, store.size());
                const QString expected = lf.mid(a, b - a).replace(u'\n', QStringLiteral("\r\n"));
                QVERIFY2(store.text(from, to, u"\r\n") == expected, qPrintable(QStringLiteral("%1..%2").arg(from).arg(to)));
            }
        }
    }

    // Lines never straddle two chunks; ranges across the chunks' ends read as in one text,
    // and a line longer than a chunk gets one of its own.
    void acrossChunks() {
        ResultsStore store;
        QByteArray all;
        int i = 0;
        while (all.size() < qsizetype(2 * ResultsStore::kChunkBytes + 1000)) {
            const QByteArray line = BriefLine(i++);
            all += line;
            store.append(line);
        }
        const QByteArray giant = QByteArray(qsizetype(ResultsStore::kChunkBytes) + 77, 'g') + "\r\n";
        store.append(giant);
        store.append("tail\r\n");
        all += giant + "tail\r\n";
        QCOMPARE(store.lineCount(), qsizetype(i + 2));
        QCOMPARE(store.utf8("\r\n"), all);
        const QString text = QString::fromUtf8(all);
        QCOMPARE(store.text(u"\r\n"), text);
        QCOMPARE(store.lineLength(i), qsizetype(ResultsStore::kChunkBytes) + 77);
        // Ranges around where a chunk ends, found as the first line past a megabyte.
        const QString lf = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        qsizetype line = 0, bytes = 0;
        while (bytes + store.lineUtf8(line).size() <= qsizetype(ResultsStore::kChunkBytes)) bytes += store.lineUtf8(line++).size();
        const qint64 edge = store.lineStart(line);
        for (const qint64 from : {edge - 70, edge - 1, edge, edge + 3})
            for (const qint64 to : {edge, edge + 1, edge + 500, store.size()})
                QCOMPARE(store.text(from, to, u"\r\n"),
                         lf.mid(std::min(from, to), std::abs(to - from)).replace(u'\n', QStringLiteral("\r\n")));
        QCOMPARE(store.lineAt(edge - 1), line - 1);
        QCOMPARE(store.lineAt(edge), line);
    }

    void clearStartsAfresh() {
        ResultsStore store;
        for (int i = 0; i < 30000; ++i) store.append(BriefLine(i));
        QVERIFY(store.memoryUsed() > 1000000);
        store.clear();
        QVERIFY(store.isEmpty());
        QCOMPARE(store.lineCount(), qsizetype(0));
        QCOMPARE(store.size(), qint64(0));
        QCOMPARE(store.text(u"\r\n"), QString());
        QCOMPARE(store.memoryUsed(), std::size_t(0));
        store.append("again\r\n");
        QCOMPARE(store.text(u"\r\n"), QStringLiteral("again\r\n"));
        QCOMPARE(store.lineStart(1), qint64(6));
    }

    // A million brief lines (58 bytes of text each) cost their bytes and a few more per
    // line, not hundreds as a text document's blocks do; finding a line stays quick.
    void memoryPerLine() {
        ResultsStore store;
        constexpr int kLines = 1000000;
        QByteArray piece;
        for (int i = 0; i < kLines; ++i) {
            piece += BriefLine(i);
            if (piece.size() > 60000) store.append(std::exchange(piece, QByteArray()));
        }
        store.append(piece);
        QCOMPARE(store.lineCount(), qsizetype(kLines));
        const qsizetype textBytes = store.lineUtf8(0).size();
        const double perLine = double(store.memoryUsed()) / kLines;
        qInfo("%.1f bytes a line for %lld bytes of text", perLine, qlonglong(textBytes));
        QVERIFY2(perLine < textBytes + 12, qPrintable(QString::number(perLine)));
        QElapsedTimer clock;
        clock.start();
        qint64 sum = 0;
        for (int i = 0; i < kLines; i += 7) sum += store.lineAt(store.lineStart(i) + 3);
        QVERIFY(sum > 0);
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
        QCOMPARE(store.lineText(kLines - 1), QString::fromUtf8(BriefLine(kLines - 1).chopped(2)));
        QCOMPARE(store.lineAt(store.lineStart(654321) + 5), qsizetype(654321));
    }
};

QTEST_GUILESS_MAIN(ResultsStoreTest)
#include "results_store_test.moc"
