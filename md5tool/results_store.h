// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <memory>
#include <vector>

// The text of the results box, kept compactly: the lines' UTF-8 bytes back to back in
// chunks of about a megabyte, with no line split between two chunks, and per line where
// it ends in bytes and in characters. A million brief blocks take some 66 MB, and
// appending, finding a line and reading a range cost the same however long it is.
//
// Positions count UTF-16 units, as QString and QTextCursor do, with one for each line
// break: line i starts at lineStart(i) and its break sits at lineStart(i) +
// lineLength(i). After the last complete line comes an empty one, lineCount(), which
// starts at size(): the place where the next block goes.
class ResultsStore {
public:
    // Room a chunk is given; a longer line gets a chunk of its own.
    static constexpr std::size_t kChunkBytes = std::size_t(1) << 20;

    ResultsStore() = default;
    ResultsStore(const ResultsStore&) = delete;
    ResultsStore& operator=(const ResultsStore&) = delete;

    // Whole lines, each ending in LF or CR LF (a last piece without one is a line too).
    // Bytes that are not UTF-8 are kept as U+FFFD.
    void append(QByteArrayView utf8);
    void clear();

    bool isEmpty() const { return lines_ == 0; }
    qsizetype lineCount() const { return lines_; }
    qint64 size() const { return chars_; }

    qint64 lineStart(qsizetype line) const;      // line in 0..lineCount()
    qsizetype lineLength(qsizetype line) const;  // without its break
    qsizetype lineAt(qint64 position) const;     // the line holding position (clamped)
    QByteArrayView lineUtf8(qsizetype line) const;
    QString lineText(qsizetype line) const;

    // The characters from..to (clamped, either order), each line break as lineBreak.
    QString text(qint64 from, qint64 to, QStringView lineBreak) const;
    QString text(QStringView lineBreak) const { return text(0, size(), lineBreak); }
    // The same as UTF-8 bytes, with no decoding at all.
    QByteArray utf8(QByteArrayView lineBreak) const;

    // Bytes held for the text and its index, slack of the open chunk included.
    std::size_t memoryUsed() const;

private:
    struct Chunk {
        std::unique_ptr<char[]> bytes;
        std::size_t capacity = 0, used = 0;
        qsizetype firstLine = 0;
        qint64 firstChar = 0;
        // Per line of the chunk: where it ends in the chunk's bytes, and where the next
        // one starts in characters counted from the chunk's first (its break included).
        std::vector<quint32> byteEnd, charEnd;
    };
    const Chunk& chunkOf(qsizetype line) const;
    Chunk& roomFor(std::size_t bytes);
    void appendLine(const char* p, std::size_t n);

    std::vector<Chunk> chunks_;
    qsizetype lines_ = 0;
    qint64 chars_ = 0;
};
