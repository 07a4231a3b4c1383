// SPDX-License-Identifier: GPL-3.0-or-later
#include "results_store.h"

#include "filesys.h"

#include <algorithm>
#include <cstring>

namespace {
// UTF-16 units of valid UTF-8, or -1 when it is not valid.
qsizetype Utf16Length(const char* text, std::size_t n) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    qsizetype units = 0;
    std::size_t i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            ++i, ++units;
            continue;
        }
        const int len = Utf8SequenceLength(p + i, qsizetype(n - i));
        if (len == 0) return -1;
        i += std::size_t(len);
        // A four-byte sequence is a surrogate pair in UTF-16, so one of 1, 2 and 4 byte characters
        // in a row make 7 bytes but 4 units.
        units += len == 4 ? 2 : 1;
    }
    return units;
}
} // namespace

void ResultsStore::clear() {
    chunks_.clear();
    chunks_.shrink_to_fit();
    lines_ = 0;
    chars_ = 0;
}

// Cuts the input at each LF and drops one CR before it. A tail without LF becomes a full line, so
// a later call starts a new line and never continues it: "a\r\nb" gives "a" and "b". A final LF
// adds no empty line.
void ResultsStore::append(QByteArrayView utf8) {
    const char* p = utf8.data();
    std::size_t left = std::size_t(utf8.size());
    while (left > 0) {
        const auto* lf = static_cast<const char*>(std::memchr(p, '\n', left));
        const std::size_t take = lf ? std::size_t(lf - p) + 1 : left;
        std::size_t n = lf ? take - 1 : take;
        if (n > 0 && p[n - 1] == '\r') --n;
        appendLine(p, n);
        p += take;
        left -= take;
    }
}

// A line is never split between chunks; one longer than kChunkBytes gets a chunk of its own size.
// The new chunk takes its first line and character from the totals, so this must run before
// appendLine raises them.
ResultsStore::Chunk& ResultsStore::roomFor(std::size_t bytes) {
    if (!chunks_.empty()) {
        Chunk& last = chunks_.back();
        if (last.capacity - last.used >= bytes) return last;
        // Full: its index shrinks to what it holds before the next chunk starts.
        last.byteEnd.shrink_to_fit();
        last.charEnd.shrink_to_fit();
    }
    Chunk& next = chunks_.emplace_back();
    next.capacity = std::max(bytes, kChunkBytes);
    next.bytes = std::make_unique_for_overwrite<char[]>(next.capacity);
    next.firstLine = lines_;
    next.firstChar = chars_;
    // About what a chunk of brief blocks holds, so the index rarely grows twice.
    next.byteEnd.reserve(next.capacity / 48);
    next.charEnd.reserve(next.capacity / 48);
    return next;
}

void ResultsStore::appendLine(const char* p, std::size_t n) {
    qsizetype units = Utf16Length(p, n);
    QByteArray repaired;
    if (units < 0) {
        // Decoding and encoding again replaces the invalid bytes, so the stored text is valid and
        // its unit count exact. repaired must live until the copy below, as p points into it.
        repaired = QString::fromUtf8(p, qsizetype(n)).toUtf8();
        p = repaired.constData();
        n = std::size_t(repaired.size());
        units = Utf16Length(p, n);
    }
    Chunk& chunk = roomFor(n);
    std::memcpy(chunk.bytes.get() + chunk.used, p, n);
    chunk.used += n;
    chunk.byteEnd.push_back(quint32(chunk.used));
    // Ends are counted from the chunk's start, with one unit for each line's break, which is not
    // stored as a byte. Lines "ab" and "c" get character ends 3 and 5 but byte ends 2 and 3.
    const qint64 charsInChunk = chars_ - chunk.firstChar + units + 1;
    chunk.charEnd.push_back(quint32(charsInChunk));
    ++lines_;
    chars_ += units + 1;
}

// Needs 0 <= line < lines_, which the callers check first: in an empty store there is no chunk
// before the one found.
const ResultsStore::Chunk& ResultsStore::chunkOf(qsizetype line) const {
    const auto after = std::upper_bound(chunks_.begin(), chunks_.end(), line,
                                        [](qsizetype l, const Chunk& c) { return l < c.firstLine; });
    return *(after - 1);
}

qint64 ResultsStore::lineStart(qsizetype line) const {
    if (line <= 0) return 0;
    if (line >= lines_) return chars_;
    const Chunk& c = chunkOf(line);
    const qsizetype k = line - c.firstLine;
    return c.firstChar + (k > 0 ? c.charEnd[std::size_t(k - 1)] : 0);
}

qsizetype ResultsStore::lineLength(qsizetype line) const {
    if (line < 0 || line >= lines_) return 0;
    const Chunk& c = chunkOf(line);
    const std::size_t k = std::size_t(line - c.firstLine);
    return qsizetype(c.charEnd[k] - (k > 0 ? c.charEnd[k - 1] : 0)) - 1;
}

qsizetype ResultsStore::lineAt(qint64 position) const {
    if (position <= 0 || lines_ == 0) return 0;
    if (position >= chars_) return lines_;
    const auto after = std::upper_bound(chunks_.begin(), chunks_.end(), position,
                                        [](qint64 p, const Chunk& c) { return p < c.firstChar; });
    const Chunk& c = *(after - 1);
    const auto local = quint32(position - c.firstChar);
    const auto end = std::upper_bound(c.charEnd.begin(), c.charEnd.end(), local);
    return c.firstLine + qsizetype(end - c.charEnd.begin());
}

// The view points into the chunk's own buffer, so it must not be used after clear().
QByteArrayView ResultsStore::lineUtf8(qsizetype line) const {
    if (line < 0 || line >= lines_) return {};
    const Chunk& c = chunkOf(line);
    const std::size_t k = std::size_t(line - c.firstLine);
    const std::size_t from = k > 0 ? c.byteEnd[k - 1] : 0;
    return QByteArrayView(c.bytes.get() + from, qsizetype(c.byteEnd[k] - from));
}

QString ResultsStore::lineText(qsizetype line) const { return QString::fromUtf8(lineUtf8(line)); }

// Positions count each break as one unit, however long lineBreak is. For "ab" and "c", the range 1
// to 4 with CR LF gives "b", the break and "c".
QString ResultsStore::text(qint64 from, qint64 to, QStringView lineBreak) const {
    from = std::clamp<qint64>(from, 0, chars_);
    to = std::clamp<qint64>(to, 0, chars_);
    if (from > to) std::swap(from, to);
    QString out;
    if (from == to) return out;
    const qsizetype first = lineAt(from), last = lineAt(to);
    out.reserve(qsizetype(to - from) + (last - first) * (lineBreak.size() - 1));
    for (qsizetype line = first; line <= last && line < lines_; ++line) {
        const qint64 start = lineStart(line), length = lineLength(line);
        const qint64 a = std::max(from, start) - start, b = std::min(to, start + length + 1) - start;
        // Nothing is taken from a line when the range ends exactly at its start.
        if (a >= b) continue;
        const QByteArrayView bytes = lineUtf8(line);
        if (a == 0 && b >= length) out += QString::fromUtf8(bytes);
        else out += QStringView(QString::fromUtf8(bytes)).mid(a, std::min(b, length) - a);
        if (b > length) out += lineBreak;
    }
    return out;
}

QByteArray ResultsStore::utf8(QByteArrayView lineBreak) const {
    std::size_t bytes = 0;
    for (const Chunk& c : chunks_) bytes += c.used;
    QByteArray out;
    out.reserve(qsizetype(bytes) + lines_ * lineBreak.size());
    // The last line gets a break too, unlike in text(), where the range decides.
    for (qsizetype line = 0; line < lines_; ++line) out.append(lineUtf8(line)).append(lineBreak);
    return out;
}

// Counts what is reserved, not what is filled, so unused room in chunks and indexes is included.
std::size_t ResultsStore::memoryUsed() const {
    std::size_t bytes = chunks_.capacity() * sizeof(Chunk);
    for (const Chunk& c : chunks_)
        bytes += c.capacity + (c.byteEnd.capacity() + c.charEnd.capacity()) * sizeof(quint32);
    return bytes;
}
