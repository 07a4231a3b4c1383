// SPDX-License-Identifier: GPL-3.0-or-later
#include "checksum_list.h"

#include "list_names.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <utility>

using namespace listnames;

namespace {


// Upper-case hex digit for each byte that is a hex digit, 0 otherwise.
constexpr std::array<char, 256> MakeHexTable() {
    // Zero can mark "not a digit" because the stored characters are themselves nonzero, '0'
    // included. Both cases lead to the same capital: the slots of 'a' and 'A' each hold 'A'.
    std::array<char, 256> t{};
    for (int c = '0'; c <= '9'; ++c) t[std::size_t(c)] = char(c);
    for (int c = 'A'; c <= 'F'; ++c) t[std::size_t(c)] = char(c), t[std::size_t(c - 'A' + 'a')] = char(c);
    return t;
}
constexpr std::array<char, 256> kHex = MakeHexTable();

// The cast matters where plain char is signed: a byte of 0x80 or more would be a negative index.
// An empty string passes, so callers check emptiness or length themselves.
bool IsHex(std::string_view s) {
    for (char c : s)
        if (!kHex[static_cast<unsigned char>(c)]) return false;
    return true;
}

// Expects text that has passed IsHex or been scanned with the same table; another byte would turn
// into a NUL in the result.
std::string UpperHex(std::string_view s) {
    std::string out(s.size(), '\0');
    for (std::size_t i = 0; i < s.size(); ++i) out[i] = kHex[static_cast<unsigned char>(s[i])];
    return out;
}

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimTrailingBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The name part of an escaped line: "\\" is a backslash, "\n" a newline, "\r" a
// carriage return; any other escape makes the line unreadable.
bool Unescape(std::string_view in, std::string& out) {
    out.clear();
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        // Steps on to the escaped character; a backslash that ends the name has none, and the line
        // is refused.
        if (++i == in.size()) return false;
        switch (in[i]) {
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: return false;
        }
    }
    return true;
}

bool TakeName(std::string_view raw, bool escaped, std::string& name) {
    // A NUL cannot be part of a Unix file name, and a C call given the name would stop at it and
    // reach a different file.
    if (raw.empty() || raw.find('\0') != std::string_view::npos) return false;
    if (escaped) return Unescape(raw, name) && !name.empty();
    name.assign(raw);
    return true;
}

// Every row's name is among its tags, so a tag is looked up as a name.
std::optional<Algorithm> TagAlgorithm(std::string_view tag) { return AlgorithmByName(tag); }

// Unsupported is a line recognised as belonging to a list but with a digest that cannot be
// computed here; Unreadable is one that fits no accepted form. They are counted apart, so a list
// of foreign digests is not reported as damaged.
enum class LineKind { Skipped, Entry, Unreadable, Unsupported };

class Parser {
public:
    explicit Parser(std::string_view listFileName) : listName_(ClassifyListName(listFileName)) {}

    LineKind parse(std::string_view line, ChecksumEntry& entry) {
        std::size_t i = 0;
        while (i < line.size() && IsBlank(line[i])) ++i;
        if (i == line.size()) return LineKind::Skipped;
        if (line[i] == '#') return LineKind::Skipped;
        if (listName_.kind == ListName::Sfv) return line[i] == ';' ? LineKind::Skipped : parseSfv(line, entry);

        const bool escaped = line[i] == '\\';
        if (escaped) ++i;
        const std::string_view rest = line.substr(i);
        // The first word: a digest (most lines) or a tag.
        std::size_t tokenEnd = 0;
        while (tokenEnd < rest.size() && kHex[static_cast<unsigned char>(rest[tokenEnd])]) ++tokenEnd;
        const bool hexWord = tokenEnd > 0 && (tokenEnd == rest.size() || IsBlank(rest[tokenEnd]));
        while (tokenEnd < rest.size() && !IsBlank(rest[tokenEnd]) && rest[tokenEnd] != '(') ++tokenEnd;
        const std::string_view token = rest.substr(0, tokenEnd);
        if (token.empty()) return LineKind::Unreadable;

        if (hexWord) return parseUntagged(token, rest.substr(tokenEnd), escaped, entry);
        if (auto tagged = TagAlgorithm(token)) return parseTagged(rest.substr(tokenEnd), escaped, *tagged, entry);
        // "BLAKE3 (name) = ..." and the like: a list line, but not one we can check.
        ChecksumEntry ignored;
        return parseTagged(rest.substr(tokenEnd), escaped, Algorithm::MD5, ignored, true);
    }

    const ListName& listName() const { return listName_; }

private:
    // After the tag: blanks (rhash pads tags to one width), "(", NAME, ")", blanks, "=",
    // blanks, DIGEST. The name ends at the line's last ")", as md5sum --check reads it.
    LineKind parseTagged(std::string_view s, bool escaped, Algorithm algorithm, ChecksumEntry& entry,
                         bool unknownTag = false) {
        const LineKind bad = LineKind::Unreadable;
        std::size_t i = 0;
        while (i < s.size() && IsBlank(s[i])) ++i;
        if (i == s.size() || s[i] != '(') return bad;
        const std::size_t open = i;
        const std::size_t close = s.rfind(')');
        if (close == std::string_view::npos || close <= open) return bad;
        std::size_t j = close + 1;
        while (j < s.size() && IsBlank(s[j])) ++j;
        if (j == s.size() || s[j] != '=') return bad;
        ++j;
        while (j < s.size() && IsBlank(s[j])) ++j;
        const std::string_view digest = TrimTrailingBlanks(s.substr(j));
        if (digest.empty() || !IsHex(digest)) return bad;
        if (!TakeName(s.substr(open + 1, close - open - 1), escaped, entry.name)) return bad;
        if (unknownTag) return LineKind::Unsupported;
        if (digest.size() != std::size_t(HexLength(algorithm))) return bad;
        entry.algorithm = algorithm;
        entry.digest = UpperHex(digest);
        entry.binary = true;
        return LineKind::Entry;
    }

    // DIGEST, one blank, then "*" (binary), " " (text) or the name itself (BSD reversed).
    LineKind parseUntagged(std::string_view digest, std::string_view s, bool escaped, ChecksumEntry& entry) {
        std::optional<Algorithm> algorithm;
        switch (listName_.kind) {
        case ListName::Unsupported: return LineKind::Unsupported;
        case ListName::Known:
            if (listName_.anyLength) algorithm = AlgorithmOfLength(listName_.algorithm, digest.size());
            else if (digest.size() == std::size_t(HexLength(listName_.algorithm))) algorithm = listName_.algorithm;
            break;
        default: algorithm = AlgorithmFromHexLength(digest.size()); break;
        }
        if (!algorithm) return LineKind::Unreadable;
        entry.algorithm = *algorithm;
        entry.digest = UpperHex(digest);

        if (s.empty()) {
            // A bare digest: only a list named after one file can say whose it is.
            if (escaped || listName_.stem.empty()) return LineKind::Unreadable;
            entry.name.assign(listName_.stem);
            entry.nameFromList = true;
            return LineKind::Entry;
        }
        std::string_view raw = s.substr(1);
        if (!raw.empty() && (raw[0] == ' ' || raw[0] == '*')) {
            entry.binary = raw[0] == '*';
            raw.remove_prefix(1);
        } else if (*algorithm == Algorithm::CRC32) {
            // "CRC SIZE NAME" of POSIX cksum must not pass for a reversed CRC32 line.
            return LineKind::Unreadable;
        }
        return TakeName(raw, escaped, entry.name) ? LineKind::Entry : LineKind::Unreadable;
    }

    // NAME, blanks, eight hex digits. The name may itself hold blanks and hex words.
    LineKind parseSfv(std::string_view line, ChecksumEntry& entry) {
        line = TrimTrailingBlanks(line);
        std::size_t blank = line.size();
        while (blank > 0 && !IsBlank(line[blank - 1])) --blank;
        if (blank == 0) return LineKind::Unreadable;
        const std::string_view crc = line.substr(blank);
        const std::string_view name = TrimTrailingBlanks(line.substr(0, blank));
        if (crc.size() != 8 || !IsHex(crc) || !TakeName(name, false, entry.name)) return LineKind::Unreadable;
        entry.algorithm = Algorithm::CRC32;
        entry.digest = UpperHex(crc);
        return LineKind::Entry;
    }

    ListName listName_;
};

} // namespace

struct ChecksumListParser::State {
    explicit State(std::string_view listFileName)
        : parser(listFileName), sfv(parser.listName().kind == ListName::Sfv) {}

    Parser parser;
    const bool sfv;
    std::string head;     // the list's first bytes while they may yet be a byte-order mark
    bool started = false; // past them
    std::string line;     // the unfinished line, when it began in an earlier piece
    // The unfinished line is past kMaxChecksumLineBytes: it is no longer kept, only
    // whether a byte other than a blank has come in it, and the first such byte.
    bool overlong = false;
    bool seenNonBlank = false;
    char firstNonBlank = 0;
    bool pendingCr = false; // the last byte so far was a CR after blanks only: the line's end, or not
    std::int64_t lineNo = 0, unreadable = 0, unsupported = 0;
    int firstUnreadable = 0;
    ChecksumEntry entry;
    // A clear-signed list (RFC 4880, 7.1): only the signed text gives entries. Header:
    // the armor's header lines up to the blank one; Body: the signed text; Signature:
    // from the signature's armor on, nothing more is read as the list.
    enum class Armor { Unknown, None, Header, Body, Signature } armor = Armor::Unknown;

    static int Clamped(std::int64_t n) { return int(std::min<std::int64_t>(n, INT_MAX)); }

    void count(LineKind kind, std::vector<ChecksumEntry>& out) {
        switch (kind) {
        case LineKind::Skipped: break;
        case LineKind::Entry:
            entry.line = Clamped(lineNo);
            out.push_back(std::move(entry));
            break;
        case LineKind::Unsupported: ++unsupported; break;
        case LineKind::Unreadable:
            ++unreadable;
            if (!firstUnreadable) firstUnreadable = Clamped(lineNo);
            break;
        }
    }

    // What a line too long to read as an entry is, by its first byte that is not a blank.
    LineKind LongLine(bool nonBlank, char first) const {
        if (!nonBlank || first == '#' || (sfv && first == ';')) return LineKind::Skipped;
        return LineKind::Unreadable;
    }

    // Looks for the first byte that is not a blank in more of an overlong line. A CR is
    // one only when more follows it in the line: the CR right before the LF is the end.
    void scan(std::string_view s) {
        if (seenNonBlank || s.empty()) return;
        if (pendingCr) {
            pendingCr = false;
            seenNonBlank = true;
            firstNonBlank = '\r';
            return;
        }
        std::size_t i = 0;
        while (i < s.size() && IsBlank(s[i])) ++i;
        if (i == s.size()) return;
        if (s[i] == '\r' && i + 1 == s.size()) {
            pendingCr = true;
            return;
        }
        seenNonBlank = true;
        firstNonBlank = s[i];
    }

    // Whether the line is armor or outside the signed text of a clear-signed list; takes
    // the dash-escape off a line of its signed text.
    bool outsideSignedText(std::string_view& s) {
        const std::string_view bare = TrimTrailingBlanks(s);
        switch (armor) {
        case Armor::Unknown:
            if (bare.empty()) return true; // blank either way
            armor = bare == "-----BEGIN PGP SIGNED MESSAGE-----" ? Armor::Header : Armor::None;
            return armor == Armor::Header;
        case Armor::None: return false;
        case Armor::Header:
            if (bare.empty()) armor = Armor::Body;
            return true;
        case Armor::Body:
            if (bare == "-----BEGIN PGP SIGNATURE-----") {
                armor = Armor::Signature;
                return true;
            }
            if (s.substr(0, 2) == "- ") s.remove_prefix(2);
            return false;
        case Armor::Signature: return true;
        }
        return false;
    }

    // A whole line, its LF gone.
    void takeLine(std::string_view s, std::vector<ChecksumEntry>& out) {
        ++lineNo;
        if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
        if (s.size() <= kMaxChecksumLineBytes && outsideSignedText(s)) return;
        if (armor == Armor::Header || armor == Armor::Signature) return;
        if (s.size() > kMaxChecksumLineBytes) {
            std::size_t i = 0;
            while (i < s.size() && IsBlank(s[i])) ++i;
            return count(LongLine(i < s.size(), i < s.size() ? s[i] : '\0'), out);
        }
        entry = ChecksumEntry{};
        count(parser.parse(s, entry), out);
    }

    // More of the unfinished line.
    void extend(std::string_view s) {
        if (!overlong) {
            // One byte over the bound may still be the CR of the line's end.
            if (line.size() + s.size() <= kMaxChecksumLineBytes + 1) {
                line.append(s);
                return;
            }
            overlong = true;
            scan(line);
            std::string().swap(line);
        }
        scan(s);
    }

    // The unfinished line ends here.
    void endLine(std::vector<ChecksumEntry>& out) {
        if (!overlong) {
            takeLine(line, out);
            line.clear();
            return;
        }
        ++lineNo;
        if (armor == Armor::Unknown) armor = Armor::None; // no armor line is that long
        if (armor != Armor::Header && armor != Armor::Signature) count(LongLine(seenNonBlank, firstNonBlank), out);
        overlong = seenNonBlank = pendingCr = false;
    }

    void lines(std::string_view bytes, std::vector<ChecksumEntry>& out) {
        while (!bytes.empty()) {
            const void* nl = std::memchr(bytes.data(), '\n', bytes.size());
            if (!nl) return extend(bytes);
            const std::size_t len = std::size_t(static_cast<const char*>(nl) - bytes.data());
            if (line.empty() && !overlong) {
                takeLine(bytes.substr(0, len), out); // the usual case: the line is all here
            } else {
                extend(bytes.substr(0, len));
                endLine(out);
            }
            bytes.remove_prefix(len + 1);
        }
    }
};

ChecksumListParser::ChecksumListParser(std::string_view listFileName) : s_(std::make_unique<State>(listFileName)) {}
ChecksumListParser::~ChecksumListParser() = default;

void ChecksumListParser::feed(std::string_view bytes, std::vector<ChecksumEntry>& out) {
    State& s = *s_;
    if (!s.started) {
        // The mark may come split over pieces: its bytes are held until three are here or
        // one of them differs.
        constexpr std::string_view kBom = "\xEF\xBB\xBF";
        const std::size_t take = std::min(kBom.size() - s.head.size(), bytes.size());
        s.head.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (s.head.size() < kBom.size() && kBom.substr(0, s.head.size()) == s.head) return;
        s.started = true;
        const std::string head = std::exchange(s.head, std::string());
        if (head != kBom) s.lines(head, out);
    }
    s.lines(bytes, out);
}

void ChecksumListParser::finish(std::vector<ChecksumEntry>& out) {
    State& s = *s_;
    if (!s.started) {
        s.started = true;
        s.lines(std::exchange(s.head, std::string()), out);
    }
    if (!s.line.empty() || s.overlong) s.endLine(out);
}

int ChecksumListParser::unreadableLines() const { return State::Clamped(s_->unreadable); }
int ChecksumListParser::unsupportedLines() const { return State::Clamped(s_->unsupported); }
int ChecksumListParser::firstUnreadableLine() const { return s_->firstUnreadable; }
std::size_t ChecksumListParser::heldBytes() const { return s_->head.size() + s_->line.size(); }

ChecksumList ParseChecksumList(std::string_view bytes, std::string_view listFileName) {
    ChecksumList list;
    ChecksumListParser parser(listFileName);
    parser.feed(bytes, list.entries);
    parser.finish(list.entries);
    list.unreadableLines = parser.unreadableLines();
    list.unsupportedLines = parser.unsupportedLines();
    list.firstUnreadableLine = parser.firstUnreadableLine();
    return list;
}

// Names in a list are relative to the list's own folder, not to the current one: "dir/SHA256SUMS"
// and "a.iso" give "dir/a.iso". Absolute names pass unchanged, and ".." is kept for the caller to
// resolve.
std::string ChecksumEntryPath(std::string_view listPath, std::string_view name) {
    if (!name.empty() && name[0] == '/') return std::string(name);
    const auto slash = listPath.rfind('/');
    if (slash == std::string_view::npos) return std::string(name);
    std::string out(listPath.substr(0, slash + 1));
    out += name;
    return out;
}

// Works on the text alone and touches no file, so symbolic links are not followed, and "link/../a"
// becomes "a" wherever the link leads. Example: "./a//b/../c" gives "a/c", and an empty path gives
// ".".
std::string LexicallyNormalPath(std::string_view path) {
    const bool absolute = !path.empty() && path[0] == '/';
    std::vector<std::string_view> parts;
    std::size_t leadingUp = 0; // ".." a relative path cannot take back
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // In "a/../../b" the first ".." removes "a" and the second finds nothing to remove, so
            // it is counted and the result is "../b". In an absolute path the surplus one is
            // dropped, as the root is its own parent: "/../a" is "/a".
            if (!parts.empty()) parts.pop_back();
            else if (!absolute) ++leadingUp;
            continue;
        }
        parts.push_back(part);
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < leadingUp; ++i) out += "../";
    for (const std::string_view part : parts) {
        out += part;
        out += '/';
    }
    if (out.empty()) return std::string(1, '.');
    // Each part brought its own slash, so the last one goes, except when it is the root itself.
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}
