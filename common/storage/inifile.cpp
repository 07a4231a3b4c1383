// SPDX-License-Identifier: GPL-3.0-or-later
#include "inifile.h"

#include "atomic_file.h"
#include "filesys.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Folding is done byte by byte for A to Z only, independent of the locale, so the lengths must
// match.
bool SameName(QByteArrayView a, QByteArrayView b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

// [begin, end) of text with blanks cut from both ends.
void Trim(QByteArrayView text, qsizetype& begin, qsizetype& end) {
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
}

bool HasLineBreakOrNul(QByteArrayView text) {
    for (char c : text)
        if (c == '\r' || c == '\n' || c == '\0') return true;
    return false;
}

// Blanks at either end would be trimmed when the line is parsed, so such a name could never be
// found again.
bool IsPlainName(QByteArrayView name) {
    return !name.isEmpty() && !IsBlank(name.front()) && !IsBlank(name.back()) && !HasLineBreakOrNul(name);
}

// Repeats a system call that a signal interrupted. Any other failure is returned with errno
// intact.
template <class Call>
auto NoEintr(Call&& call) {
    decltype(call()) r;
    do {
        r = call();
    } while (r < 0 && errno == EINTR);
    return r;
}

} // namespace

// Each line keeps its own LF, so joining the raw parts gives the input back: "a\nb" becomes "a\n"
// and "b". Empty input gives no lines.
IniFile::IniFile(QByteArrayView bytes) {
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype lf = bytes.indexOf('\n', start);
        const qsizetype end = lf < 0 ? bytes.size() : lf + 1;
        lines_.push_back(parseLine(bytes.sliced(start, end - start).toByteArray()));
        start = end;
    }
}

// Classifies one line and records offsets into raw instead of pointers, so a Line stays valid when
// the vector moves it. For "  key = 0" the name spans 2 to 5, equals is 6 and layout is one space.
IniFile::Line IniFile::parseLine(QByteArray raw) {
    Line line{std::move(raw), 0, Kind::Other, 0, 0, -1, {}};
    const QByteArray& r = line.raw;
    qsizetype contentEnd = r.size();
    if (contentEnd > 0 && r[contentEnd - 1] == '\n') {
        line.eolLength = (contentEnd > 1 && r[contentEnd - 2] == '\r') ? 2 : 1;
        contentEnd -= line.eolLength;
    }
    qsizetype begin = 0, end = contentEnd;
    Trim(r, begin, end);
    if (begin == end) {
        line.kind = Kind::Blank;
    } else if (r[begin] == ';') {
        line.kind = Kind::Comment;
    } else if (const qsizetype close = r.indexOf(']', begin); r[begin] == '[' && close >= 0 && close < end) {
        // Tested before the key case, so "[a=b]" is a section. Without a ']' the line falls
        // through, and "[a=b" is a key named "[a".
        line.kind = Kind::Section;
        line.nameBegin = begin + 1;
        line.nameEnd = close;
        Trim(r, line.nameBegin, line.nameEnd);
    } else if (const qsizetype eq = r.indexOf('=', begin); eq >= 0 && eq < end) {
        // Only the first '=' divides the line; "a=b=c" has the value "b=c". A line such as "=5" is
        // a key with an empty name, which findKey never matches.
        line.kind = Kind::Key;
        line.equals = eq;
        line.nameBegin = begin;
        line.nameEnd = eq;
        Trim(r, line.nameBegin, line.nameEnd);
        // Only spaces and tabs are layout: a CR here would join the line ending once
        // the value after it is gone.
        qsizetype valueBegin = eq + 1;
        while (valueBegin < contentEnd && (r[valueBegin] == ' ' || r[valueBegin] == '\t')) ++valueBegin;
        line.layout = r.sliced(eq + 1, valueBegin - eq - 1);
    }
    return line;
}

// The view points into line.raw and must not be used once that raw is replaced.
QByteArrayView IniFile::nameOf(const Line& line) const {
    return QByteArrayView(line.raw).sliced(line.nameBegin, line.nameEnd - line.nameBegin);
}

std::optional<IniFile::Range> IniFile::findSection(QByteArrayView section) const {
    if (section.isEmpty()) return std::nullopt;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind != Kind::Section || !SameName(nameOf(lines_[i]), section)) continue;
        std::size_t end = i + 1;
        while (end < lines_.size() && lines_[end].kind != Kind::Section) ++end;
        // A header at index 2 with the next one at index 5 gives {3, 5}. A header directly
        // followed by another gives an empty range, so begin is never 0.
        return Range{i + 1, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> IniFile::findKey(Range range, QByteArrayView key) const {
    if (key.isEmpty()) return std::nullopt;
    for (std::size_t i = range.begin; i < range.end; ++i)
        if (lines_[i].kind == Kind::Key && SameName(nameOf(lines_[i]), key)) return i;
    return std::nullopt;
}

std::optional<QByteArray> IniFile::value(QByteArrayView section, QByteArrayView key) const {
    const auto range = findSection(section);
    if (!range) return std::nullopt;
    const auto at = findKey(*range, key);
    if (!at) return std::nullopt;
    const Line& line = lines_[*at];
    // The search starts right after '=' and not after layout, because layout may differ from the
    // blanks now in the line.
    qsizetype begin = line.equals + 1, end = line.raw.size() - line.eolLength;
    Trim(line.raw, begin, end);
    // The length check keeps a lone quote from serving as both ends of a pair. Blanks inside the
    // quotes are kept, since trimming is already done.
    if (end - begin >= 2 && (line.raw[begin] == '"' || line.raw[begin] == '\'') && line.raw[end - 1] == line.raw[begin]) {
        ++begin;
        --end;
    }
    return line.raw.sliced(begin, end - begin);
}

int IniFile::readInt(QByteArrayView section, QByteArrayView key, int defaultValue) const {
    const auto text = value(section, key);
    return text ? ParseProfileInt(*text) : defaultValue;
}

int IniFile::ParseProfileInt(QByteArrayView text) {
    qsizetype i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Accumulate towards the sign so INT_MIN itself is reachable, and stop adding once
    // past the limit: the digits after that cannot bring the value back in range.
    long long n = 0;
    // The limit is 2147483648 for negative numbers and 2147483647 otherwise. As n never exceeds it
    // before the next digit, n * 10 fits easily in a long long.
    const long long limit = negative ? -(long long)INT_MIN : INT_MAX;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        n = n * 10 + (text[i] - '0');
        // For "9999999999" nine digits give 999999999, the tenth exceeds the limit, and the result
        // is 2147483647.
        if (n > limit) {
            n = limit;
            break;
        }
    }
    return int(negative ? -n : n);
}

bool IniFile::IsValidSectionName(QByteArrayView name) { return IsPlainName(name) && !name.contains(']'); }

bool IniFile::IsValidKeyName(QByteArrayView name) {
    // IsPlainName comes first because front() needs a non-empty name. A leading ';' would make the
    // written line parse as a comment.
    return IsPlainName(name) && !name.contains('=') && name.front() != ';' && name.front() != '[';
}

// An LF would split the line in two and a trailing CR would become part of its ending. An empty
// value is allowed.
bool IniFile::IsValidValue(QByteArrayView value) { return !HasLineBreakOrNul(value); }

QByteArray IniFile::newline() const {
    for (const Line& line : lines_)
        if (line.eolLength != 0) return line.eolLength == 2 ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
    return QByteArrayLiteral("\n");
}

void IniFile::insertLine(std::size_t at, QByteArray text) {
    const QByteArray eol = newline();
    // The line before may be the file's last one, without a newline; it needs one now.
    if (at > 0 && lines_[at - 1].eolLength == 0) {
        Line& prev = lines_[at - 1];
        const QByteArray layout = prev.layout;
        // A raw line ending in a bare CR gets only an LF, making CRLF instead of a doubled CR.
        // Parsing again updates eolLength, but would also derive layout from the current value, so
        // the saved one is put back.
        prev = parseLine(prev.raw + (prev.raw.endsWith('\r') ? QByteArrayLiteral("\n") : eol));
        prev.layout = layout;
    }
    lines_.insert(lines_.begin() + std::ptrdiff_t(at), parseLine(text + eol));
}

void IniFile::insertKeyLine(std::size_t at, QByteArrayView key, QByteArrayView value) {
    insertLine(at, key.toByteArray() + '=' + value.toByteArray());
    // A value's own leading blanks are no layout of ours.
    lines_[at].layout.clear();
}

bool IniFile::writeString(QByteArrayView section, QByteArrayView key, QByteArrayView value) {
    // All checks run before the first change, so a false return leaves lines_ as it was.
    if (!IsValidSectionName(section) || !IsValidKeyName(key) || !IsValidValue(value)) return false;
    const auto range = findSection(section);
    if (!range) {
        // With "[a]\nx=1" in memory, writing k=v to section b gives "[a]\nx=1\n\n[b]\nk=v\n". An
        // empty file gets no leading blank line.
        if (!lines_.empty() && lines_.back().kind != Kind::Blank) insertLine(lines_.size(), {});
        insertLine(lines_.size(), '[' + section.toByteArray() + ']');
        insertKeyLine(lines_.size(), key, value);
        return true;
    }
    if (const auto at = findKey(*range, key)) {
        Line& line = lines_[*at];
        const QByteArray eol = line.raw.right(line.eolLength);
        // Keep the layout after '=' too, unless the value brings its own blanks.
        const QByteArray layout = line.layout;
        // Given "k =\t1", writing "  2" gives "k =  2" while layout stays a tab, so writing "3"
        // next gives "k =\t3".
        line = parseLine(line.raw.left(line.equals + 1) + (value.isEmpty() || !IsBlank(value.front()) ? layout : QByteArray()) +
                         value.toByteArray() + eol);
        line.layout = layout;
        return true;
    }
    std::size_t after = range->begin - 1; // the header
    for (std::size_t i = range->begin; i < range->end; ++i)
        if (lines_[i].kind == Kind::Key) after = i;
    // No key was found, so comments and unknown lines directly under the header stay above the new
    // key. If there are none, it goes right below the header.
    if (after == range->begin - 1)
        for (std::size_t i = range->begin; i < range->end; ++i)
            if (lines_[i].kind != Kind::Blank) after = i;
    insertKeyLine(after + 1, key, value);
    return true;
}

QByteArray IniFile::bytes() const {
    qsizetype total = 0;
    for (const Line& line : lines_) total += line.raw.size();
    QByteArray out;
    out.reserve(total);
    for (const Line& line : lines_) out += line.raw;
    return out;
}

IniFile IniFile::load(const QString& path, LoadStatus* status) {
    LoadStatus dummy;
    LoadStatus& st = status ? *status : dummy;
    const QByteArray native = NativePath(path);
    if (native.isEmpty()) {
        st = LoadStatus::Missing;
        return {};
    }
    // Non-blocking open, so a FIFO in the file's place cannot hang us.
    const int fd = NoEintr([&] { return ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); });
    if (fd < 0) {
        // ENOTDIR means a part of the path is not a folder, so the file cannot exist either.
        st = (errno == ENOENT || errno == ENOTDIR) ? LoadStatus::Missing : LoadStatus::Unreadable;
        return {};
    }
    // Stays Unreadable until the whole file has been read, so every early way out below reports a
    // failure.
    st = LoadStatus::Unreadable;
    QByteArray data;
    struct stat info;
    // fstat asks about the opened descriptor, so the type and size belong to the file that will be
    // read, even if the path is replaced meanwhile.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxBytes) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        data.resize(qsizetype(info.st_size));
        qsizetype have = 0;
        bool ok = true;
        // Read to the end even if the file has grown since fstat, up to the limit.
        for (;;) {
            // A full buffer does not prove the end was reached. For 100 bytes the buffer grows to
            // 4196, the next read returns 0, and truncate cuts it back to 100.
            if (have == data.size()) {
                // A file of exactly kMaxBytes still gets one extension, in which read can report
                // its end.
                if (data.size() > kMaxBytes) {
                    ok = false;
                    break;
                }
                data.resize(data.size() + 4096);
            }
            const ssize_t n = NoEintr([&] { return ::read(fd, data.data() + have, std::size_t(data.size() - have)); });
            if (n < 0) ok = false;
            if (n <= 0) break;
            have += n;
        }
        if (ok) {
            data.truncate(have);
            st = LoadStatus::Loaded;
        }
    }
    ::close(fd);
    return st == LoadStatus::Loaded ? IniFile(data) : IniFile();
}

// No mode is passed, which is what lets an existing file keep its own.
bool IniFile::save(const QString& path) const { return WriteFileAtomically(path, bytes()); }
