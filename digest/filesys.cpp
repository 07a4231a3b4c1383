// SPDX-License-Identifier: GPL-3.0-or-later
#include "filesys.h"

#include <QFile>
#include <QStringDecoder>

#include <sys/stat.h>

namespace {
// A lone U+DC80..U+DCFF stands for one byte; the same unit right after a high surrogate
// is the second half of a real character.
bool IsEscapedAt(const QString& text, qsizetype i) {
    const char16_t u = text.at(i).unicode();
    return u >= 0xDC80 && u <= 0xDCFF && !(i > 0 && text.at(i - 1).isHighSurrogate());
}

bool HasEscapedByte(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i)
        if (IsEscapedAt(text, i)) return true;
    return false;
}
} // namespace

int Utf8SequenceLength(const unsigned char* p, qsizetype n) {
    const unsigned char b = p[0];
    int len;
    char32_t min;
    if (b < 0x80) return 1;
    // C0 and C1 could only begin overlong forms and F5 upward would pass U+10FFFF, so none of them
    // is accepted as a lead byte; a stray continuation byte ends in 0 too.
    if (b >= 0xC2 && b <= 0xDF) len = 2, min = 0x80;
    else if (b >= 0xE0 && b <= 0xEF) len = 3, min = 0x800;
    else if (b >= 0xF0 && b <= 0xF4) len = 4, min = 0x10000;
    else return 0;
    // Must come before the loop, which reads up to p[len - 1] without looking at n again.
    if (n < len) return 0;
    // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four.
    char32_t cp = b & (0x7F >> len);
    for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Overlong forms fall below min: E0 80 AF decodes to 0x2F, under 0x800. Encoded surrogates
    // must fail too, or PathFromNative would take ED B2 80 as the character U+DC80, which
    // NativePath could not tell from an escaped byte.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

namespace {
bool IsUtf8(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (qsizetype i = 0; i < bytes.size();) {
        const int len = Utf8SequenceLength(p + i, bytes.size() - i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

// The GB18030 reading of bytes that hold no invalid sequence in it; null otherwise. A
// '/' is never part of a GB18030 character, so components can be read one by one.
QString Gb18030Reading(QByteArrayView bytes) {
    QStringDecoder decoder("GB18030", QStringDecoder::Flag::Stateless);
    // Without a GB18030 converter in Qt, the null result sends DisplayName to its DisplayPath
    // fallback.
    if (!decoder.isValid()) return {};
    QString text = decoder.decode(bytes);
    if (decoder.hasError() || text.contains(QChar::ReplacementCharacter)) return {};
    return text;
}
} // namespace

QByteArray NativePath(const QString& path) {
    if (!HasEscapedByte(path)) return QFile::encodeName(path);
    QByteArray out;
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (!IsEscapedAt(path, i)) continue;
        // Text between escapes is encoded apart from them, since toUtf8 would turn a lone
        // surrogate into a replacement and lose the byte.
        out += QStringView(path).mid(runStart, i - runStart).toUtf8();
        out += char(path.at(i).unicode() - 0xDC00);
        runStart = i + 1;
    }
    out += QStringView(path).mid(runStart).toUtf8();
    return out;
}

QString PathFromNative(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    QString out;
    out.reserve(n);
    qsizetype runStart = 0, i = 0;
    while (i < n) {
        const int len = Utf8SequenceLength(p + i, n - i);
        if (len > 0) {
            i += len;
            continue;
        }
        out += QString::fromUtf8(bytes.constData() + runStart, i - runStart);
        // ASCII bytes are valid sequences of length 1, so p[i] is at least 0x80 here and the unit
        // lands in the range IsEscapedAt looks for: FF becomes U+DCFF.
        out += QChar(char16_t(0xDC00 + p[i]));
        runStart = ++i;
    }
    out += QString::fromUtf8(bytes.constData() + runStart, n - runStart);
    return out;
}

QString DisplayPath(const QString& path) {
    QString shown = path;
    for (qsizetype i = 0; i < path.size(); ++i)
        if (IsEscapedAt(path, i)) shown[i] = QChar::ReplacementCharacter;
    return shown;
}

QString DisplayName(const QByteArray& nativeName) {
    if (IsUtf8(nativeName)) return QString::fromUtf8(nativeName);
    QString out;
    qsizetype start = 0;
    // The bound includes size() so that a trailing slash is followed by one empty component; start
    // then passes size() and the loop ends.
    while (start <= nativeName.size()) {
        qsizetype slash = nativeName.indexOf('/', start);
        if (slash < 0) slash = nativeName.size();
        const QByteArrayView part = QByteArrayView(nativeName).sliced(start, slash - start);
        QString shown;
        if (!IsUtf8(part)) shown = Gb18030Reading(part);
        if (shown.isNull()) shown = DisplayPath(PathFromNative(part.toByteArray()));
        out += shown;
        if (slash < nativeName.size()) out += QLatin1Char('/');
        start = slash + 1;
    }
    return out;
}

qint64 SafeFileLength(const QByteArray& nativePath) {
    if (nativePath.isEmpty()) return -1;
    struct stat st;
    // stat follows symbolic links, so a link to a regular file gives its target's length.
    if (::stat(nativePath.constData(), &st) != 0) return -1;
    if (!S_ISREG(st.st_mode) || st.st_size < 0) return -1;
    return qint64(st.st_size);
}
