// SPDX-License-Identifier: GPL-3.0-or-later
#include "checksum_list.h"

#include "provider.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Reads checksum lists, text that pairs digests with file names, and finds the lists in a file's
// folder that name that file. A list's own name is classified first, and the result steers the
// parser: which algorithm an untagged digest has, whether the SFV layout applies, whose digest a
// bare one is. One bounded reader fetches the bytes, which then pass line by line through the
// parser into entries and counts of unusable lines. The search ranks candidates by name alone,
// then reads and parses them in that order within limits on number and bytes, comparing names as
// text.
static_assert(int(ChecksumAlgorithm::MD5) == int(Algorithm::MD5) && int(ChecksumAlgorithm::MD4) == int(Algorithm::MD4) &&
              int(ChecksumAlgorithm::MD2) == int(Algorithm::MD2) && int(ChecksumAlgorithm::SHA1) == int(Algorithm::SHA1) &&
              int(ChecksumAlgorithm::SHA256) == int(Algorithm::SHA256) &&
              int(ChecksumAlgorithm::SHA384) == int(Algorithm::SHA384) &&
              int(ChecksumAlgorithm::SHA512) == int(Algorithm::SHA512));

namespace {

struct AlgorithmInfo {
    ChecksumAlgorithm algorithm;
    const char* name;
    int hexLength;
};
// Info() indexes this table with the enum value and checks no bounds, so row i has to describe the
// algorithm whose value is i. The length counts two digits per digest byte: the 20 bytes of SHA1
// make 40.
constexpr AlgorithmInfo kAlgorithms[] = {
    {ChecksumAlgorithm::MD5, "MD5", 32},       {ChecksumAlgorithm::MD4, "MD4", 32},
    {ChecksumAlgorithm::MD2, "MD2", 32},       {ChecksumAlgorithm::SHA1, "SHA1", 40},
    {ChecksumAlgorithm::SHA256, "SHA256", 64}, {ChecksumAlgorithm::SHA384, "SHA384", 96},
    {ChecksumAlgorithm::SHA512, "SHA512", 128}, {ChecksumAlgorithm::CRC32, "CRC32", 8},
};

const AlgorithmInfo& Info(ChecksumAlgorithm a) { return kAlgorithms[int(a)]; }

// An untagged digest's algorithm by its length alone. 32 digits are taken as MD5: MD4
// and MD2 lists are rare and say what they are by their name or tag.
std::optional<ChecksumAlgorithm> AlgorithmByLength(std::size_t n) {
    switch (n) {
    case 8: return ChecksumAlgorithm::CRC32;
    case 32: return ChecksumAlgorithm::MD5;
    case 40: return ChecksumAlgorithm::SHA1;
    case 64: return ChecksumAlgorithm::SHA256;
    case 96: return ChecksumAlgorithm::SHA384;
    case 128: return ChecksumAlgorithm::SHA512;
    default: return std::nullopt;
    }
}

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && EqualsNoCase(s.substr(s.size() - suffix.size()), suffix);
}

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

// A path ending in a slash gives an empty name, which FindEntries relies on to turn such paths
// away.
std::string_view LastComponent(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// What a list's file name says about it.
struct ListName {
    enum Kind { Other, Known, Unsupported, Sfv, Generic } kind = Other;
    ChecksumAlgorithm algorithm = ChecksumAlgorithm::MD5; // Known
    // The file a per-file list is named after ("linux.iso" for "linux.iso.sha256");
    // empty for lists of a whole folder (SHA256SUMS, CHECKSUM).
    std::string_view stem;
};

struct SuffixAlgorithm {
    std::string_view suffix; // lower case
    ListName::Kind kind;
    ChecksumAlgorithm algorithm;
};
constexpr SuffixAlgorithm kListSuffixes[] = {
    {"md5", ListName::Known, ChecksumAlgorithm::MD5},
    {"md4", ListName::Known, ChecksumAlgorithm::MD4},
    {"md2", ListName::Known, ChecksumAlgorithm::MD2},
    {"sha1", ListName::Known, ChecksumAlgorithm::SHA1},
    {"sha256", ListName::Known, ChecksumAlgorithm::SHA256},
    {"sha384", ListName::Known, ChecksumAlgorithm::SHA384},
    {"sha512", ListName::Known, ChecksumAlgorithm::SHA512},
    // Written by tools for digests we lack; their untagged lines must not be guessed by
    // length (a BLAKE2b digest has the length of a SHA512 one).
    {"sha224", ListName::Unsupported, {}},
    {"b2", ListName::Unsupported, {}},
    {"blake2b", ListName::Unsupported, {}},
    {"blake2", ListName::Unsupported, {}},
    {"sm3", ListName::Unsupported, {}},
    {"sha3", ListName::Unsupported, {}},
};

// Tests run from the most telling name to the vaguest: SFV, then an algorithm suffix, then a bare
// "checksum". The stem is a view into fileName, not a copy, so the caller's string must outlive
// the result.
ListName ClassifyListName(std::string_view fileName) {
    std::string_view name = LastComponent(fileName);
    // The extension is dropped before the other tests, so "SHA256SUMS.txt" is classified like
    // "SHA256SUMS". The size check keeps a file named just ".txt" from becoming an empty name.
    if (EndsWithNoCase(name, ".txt") && name.size() > 4) name.remove_suffix(4);
    ListName out;
    if (EndsWithNoCase(name, ".sfv") && name.size() > 4) {
        out.kind = ListName::Sfv;
        out.stem = name.substr(0, name.size() - 4);
        return out;
    }
    for (const SuffixAlgorithm& s : kListSuffixes) {
        const std::string_view suffix = s.suffix;
        auto found = [&](std::size_t len, bool perFile) {
            out.kind = s.kind;
            out.algorithm = s.algorithm;
            if (perFile) out.stem = name.substr(0, name.size() - len);
            return out;
        };
        // x.sha256
        if (name.size() > suffix.size() + 1 && EndsWithNoCase(name, suffix) && name[name.size() - suffix.size() - 1] == '.')
            return found(suffix.size() + 1, true);
        // SHA256SUMS, x-sha256sums, x.sha256sum
        for (std::string_view tail : {std::string_view("sum"), std::string_view("sums")}) {
            const std::size_t len = suffix.size() + tail.size();
            if (name.size() < len || !EndsWithNoCase(name, tail) ||
                !EqualsNoCase(name.substr(name.size() - len, suffix.size()), suffix))
                continue;
            // A dot before the algorithm makes it a per-file list. For "linux.iso.sha256sum" len
            // is 9 and the dot is at index 9, so 10 characters go and the stem is "linux.iso".
            // "SHA256SUMS" and "x-sha256sums" have no such dot and keep an empty stem.
            const bool dotted = name.size() > len + 1 && name[name.size() - len - 1] == '.';
            return found(len + 1, dotted);
        }
    }
    for (std::string_view generic : {std::string_view("checksum"), std::string_view("checksums")}) {
        if (!EndsWithNoCase(name, generic)) continue;
        const std::size_t before = name.size() - generic.size();
        // The word has to stand alone or follow a separator, so "Fedora-CHECKSUM" counts and
        // "mychecksum" does not. The stem stays empty, so a bare digest in such a list cannot be
        // given a file.
        if (before == 0 || name[before - 1] == '.' || name[before - 1] == '-' || name[before - 1] == '_') {
            out.kind = ListName::Generic;
            return out;
        }
    }
    return out;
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

std::optional<ChecksumAlgorithm> TagAlgorithm(std::string_view tag) {
    struct Alias {
        std::string_view tag;
        ChecksumAlgorithm algorithm;
    };
    // coreutils and BSD write "SHA256"; OpenSSL 3 writes "SHA2-256".
    static constexpr Alias kTags[] = {
        {"MD5", ChecksumAlgorithm::MD5},         {"MD4", ChecksumAlgorithm::MD4},
        {"MD2", ChecksumAlgorithm::MD2},         {"SHA1", ChecksumAlgorithm::SHA1},
        {"SHA-1", ChecksumAlgorithm::SHA1},      {"SHA256", ChecksumAlgorithm::SHA256},
        {"SHA-256", ChecksumAlgorithm::SHA256},  {"SHA2-256", ChecksumAlgorithm::SHA256},
        {"SHA384", ChecksumAlgorithm::SHA384},   {"SHA-384", ChecksumAlgorithm::SHA384},
        {"SHA2-384", ChecksumAlgorithm::SHA384}, {"SHA512", ChecksumAlgorithm::SHA512},
        {"SHA-512", ChecksumAlgorithm::SHA512},  {"SHA2-512", ChecksumAlgorithm::SHA512},
        {"CRC32", ChecksumAlgorithm::CRC32},
    };
    for (const Alias& a : kTags)
        if (EqualsNoCase(tag, a.tag)) return a.algorithm;
    return std::nullopt;
}

// Unsupported is a line recognised as belonging to a list but with a digest that cannot be
// computed here; Unreadable is one that fits no accepted form. They are counted apart, so a list
// of foreign digests is not reported as damaged.
enum class LineKind { Skipped, Entry, Unreadable, Unsupported };

// Turns one line at a time into an entry, with the list's name as its only context. It holds a
// view into that name, which must stay alive as long as the parser. An entry is meaningful only
// when parse() returns Entry: other outcomes may leave it half filled.
class Parser {
public:
    explicit Parser(std::string_view listFileName) : listName_(ClassifyListName(listFileName)) {}

    LineKind parse(std::string_view line, ChecksumEntry& entry) {
        std::size_t i = 0;
        while (i < line.size() && IsBlank(line[i])) ++i;
        if (i == line.size()) return LineKind::Skipped;
        if (line[i] == '#') return LineKind::Skipped;
        // SFV has its own comment sign and puts the name first, so its lines must branch off
        // before a leading backslash or hex word is given a meaning. The line goes on whole,
        // leading blanks included, as they may belong to the name.
        if (listName_.kind == ListName::Sfv) return line[i] == ';' ? LineKind::Skipped : parseSfv(line, entry);

        // A backslash before the digest or tag says that the name on this line is escaped; without
        // it, backslashes in the name are taken literally.
        const bool escaped = line[i] == '\\';
        if (escaped) ++i;
        const std::string_view rest = line.substr(i);
        // The first word: a digest (most lines) or a tag.
        std::size_t tokenEnd = 0;
        while (tokenEnd < rest.size() && kHex[static_cast<unsigned char>(rest[tokenEnd])]) ++tokenEnd;
        // The hex run must be the entire word. In "CRC32 (a) = ..." the run stops after "C", at an
        // "R", so the word is not a digest; the next loop extends it to "CRC32" and it is looked
        // up as a tag.
        const bool hexWord = tokenEnd > 0 && (tokenEnd == rest.size() || IsBlank(rest[tokenEnd]));
        while (tokenEnd < rest.size() && !IsBlank(rest[tokenEnd]) && rest[tokenEnd] != '(') ++tokenEnd;
        const std::string_view token = rest.substr(0, tokenEnd);
        // Reached when the line holds nothing but the backslash, or when a blank or "(" stands
        // where the first word should be.
        if (token.empty()) return LineKind::Unreadable;

        if (hexWord) return parseUntagged(token, rest.substr(tokenEnd), escaped, entry);
        if (auto tagged = TagAlgorithm(token)) return parseTagged(rest.substr(tokenEnd), escaped, *tagged, entry);
        // "BLAKE2b (name) = ..." and the like: a list line, but not one we can check.
        ChecksumEntry ignored;
        return parseTagged(rest.substr(tokenEnd), escaped, ChecksumAlgorithm::MD5, ignored, true);
    }

    const ListName& listName() const { return listName_; }

private:
    // After the tag: blanks (rhash pads tags to one width), "(", NAME, ")", blanks, "=",
    // blanks, DIGEST. The name ends at the line's last ")", as md5sum --check reads it.
    LineKind parseTagged(std::string_view s, bool escaped, ChecksumAlgorithm algorithm, ChecksumEntry& entry,
                         bool unknownTag = false) {
        const LineKind bad = LineKind::Unreadable;
        std::size_t i = 0;
        while (i < s.size() && IsBlank(s[i])) ++i;
        if (i == s.size() || s[i] != '(') return bad;
        const std::size_t open = i;
        // Searching from the end keeps parentheses inside the name: "MD5 (a (1).iso) = ..." yields
        // "a (1).iso". The digest after it must be pure hex, so a ")" there cannot slip through.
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
        // The line's shape has been checked by now, so a foreign tag counts as unsupported only if
        // the rest is well formed. The digest length is not compared, since the algorithm passed
        // in is just a placeholder in this case.
        if (unknownTag) return LineKind::Unsupported;
        if (digest.size() != std::size_t(Info(algorithm).hexLength)) return bad;
        entry.algorithm = algorithm;
        entry.digest = UpperHex(digest);
        // The tagged form has no mode mark to read, so its entries are reported as binary.
        entry.binary = true;
        return LineKind::Entry;
    }

    // DIGEST, one blank, then "*" (binary), " " (text) or the name itself (BSD reversed).
    LineKind parseUntagged(std::string_view digest, std::string_view s, bool escaped, ChecksumEntry& entry) {
        std::optional<ChecksumAlgorithm> algorithm;
        switch (listName_.kind) {
        // The length is not consulted here: 128 digits in "x.b2" would otherwise be taken for
        // SHA512.
        case ListName::Unsupported: return LineKind::Unsupported;
        case ListName::Known:
            // The name outranks the length, which is how 32 digits in "x.md4" become MD4 rather
            // than MD5. A length that contradicts the name, such as 40 digits in "x.sha256",
            // leaves no algorithm and makes the line unreadable.
            if (digest.size() == std::size_t(Info(listName_.algorithm).hexLength)) algorithm = listName_.algorithm;
            break;
        default: algorithm = AlgorithmByLength(digest.size()); break;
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
        // The caller guarantees that a nonempty s starts with a blank, and that one is the
        // separator. From " *a.bin" this leaves "*a.bin": the star sets binary and is removed,
        // giving "a.bin". From " a.bin" the name is left as it is.
        std::string_view raw = s.substr(1);
        if (!raw.empty() && (raw[0] == ' ' || raw[0] == '*')) {
            entry.binary = raw[0] == '*';
            raw.remove_prefix(1);
        } else if (*algorithm == ChecksumAlgorithm::CRC32) {
            // "CRC SIZE NAME" of POSIX cksum must not pass for a reversed CRC32 line.
            return LineKind::Unreadable;
        }
        return TakeName(raw, escaped, entry.name) ? LineKind::Entry : LineKind::Unreadable;
    }

    // NAME, blanks, eight hex digits. The name may itself hold blanks and hex words.
    LineKind parseSfv(std::string_view line, ChecksumEntry& entry) {
        line = TrimTrailingBlanks(line);
        // Scans back to the last blank, so the final word is the checksum and the name keeps its
        // inner blanks: "my file.bin 1A2B3C4D" splits into "my file.bin" and "1A2B3C4D". With no
        // blank there is no name.
        std::size_t blank = line.size();
        while (blank > 0 && !IsBlank(line[blank - 1])) --blank;
        if (blank == 0) return LineKind::Unreadable;
        const std::string_view crc = line.substr(blank);
        const std::string_view name = TrimTrailingBlanks(line.substr(0, blank));
        if (crc.size() != 8 || !IsHex(crc) || !TakeName(name, false, entry.name)) return LineKind::Unreadable;
        entry.algorithm = ChecksumAlgorithm::CRC32;
        entry.digest = UpperHex(crc);
        return LineKind::Entry;
    }

    ListName listName_;
};

// Opens, checks and reads a list of at most maxBytes bytes.
ChecksumListStatus ReadListBytes(const std::string& path, std::int64_t maxBytes, std::string& bytes, int& error) {
    bytes.clear();
    error = 0;
    // Sorts the error number into a status and also passes it on through error. The NotRegular and
    // TooLarge results bypass this and leave error at 0.
    auto fail = [&](int e) {
        error = e;
        if (e == ENOENT || e == ENOTDIR) return ChecksumListStatus::NotFound;
        if (e == EACCES || e == EPERM) return ChecksumListStatus::NoAccess;
        return ChecksumListStatus::ReadError;
    };
    if (path.empty()) return fail(ENOENT);
    int fd;
    do {
        // Without O_NONBLOCK, opening a FIFO for reading would wait for a writer before its type
        // could be checked.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail(errno);
    // Closes the descriptor on each return below, the early ones included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // The opened descriptor decides, not the name: a FIFO put in a list's place is
    // refused before any read could wait on it.
    struct stat st;
    if (::fstat(fd, &st) != 0) return fail(errno);
    if (!S_ISREG(st.st_mode)) return ChecksumListStatus::NotRegular;
    if (st.st_size > maxBytes) return ChecksumListStatus::TooLarge;
    // The flag was needed just for the open; a regular file is then read in ordinary blocking
    // mode.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);

    // One byte more than allowed tells a file that grew past the limit from one that
    // fits exactly.
    const std::size_t cap = std::size_t(maxBytes) + 1;
    // The spare byte lets a file of the reported size be read without growing the buffer, as the
    // next read returns 0. With a limit of 100, a file of 100 bytes gets 101 and fits; if it has
    // grown since, the 101st byte fills the buffer to the cap and the file is refused as too
    // large. The buffer starts with at least one byte, so the doubling below makes headway even
    // when the reported size is 0.
    bytes.resize(std::min(cap, std::size_t(st.st_size) + 1));
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (bytes.size() >= cap) break;
            bytes.resize(std::min(cap, bytes.size() * 2));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            bytes.clear();
            return fail(errno);
        }
        if (n == 0) break;
        got += std::size_t(n);
    }
    bytes.resize(got);
    if (std::int64_t(got) > maxBytes) {
        bytes.clear();
        return ChecksumListStatus::TooLarge;
    }
    return ChecksumListStatus::Ok;
}

std::string CurrentDirectory() {
    std::string buf(4096, '\0');
    for (;;) {
        if (::getcwd(buf.data(), buf.size())) return std::string(buf.c_str());
        // Only a buffer that was too small is worth another try. The size doubles from 4096, the
        // last attempt being with 2 MiB; after that, or on another error, the result is empty and
        // Absolute() leaves relative paths as they are.
        if (errno != ERANGE || buf.size() > (1u << 20)) return {};
        buf.resize(buf.size() * 2);
    }
}

std::string Absolute(std::string_view path, const std::string& cwd) {
    if (!path.empty() && path[0] == '/') return std::string(path);
    if (cwd.empty()) return std::string(path);
    std::string out = cwd;
    out += '/';
    out += path;
    return out;
}

bool IsPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

} // namespace

const char* ChecksumAlgorithmName(ChecksumAlgorithm algorithm) { return Info(algorithm).name; }

int ChecksumHexLength(ChecksumAlgorithm algorithm) { return Info(algorithm).hexLength; }

// The cast is sound because the assertion at the top ties the values of the two enums together;
// CRC32 is not in that assertion and has no engine algorithm, so it is turned away first.
std::optional<Algorithm> EngineAlgorithm(ChecksumAlgorithm algorithm) {
    if (algorithm == ChecksumAlgorithm::CRC32) return std::nullopt;
    return static_cast<Algorithm>(int(algorithm));
}

ChecksumList ParseChecksumList(std::string_view bytes, std::string_view listFileName) {
    ChecksumList list;
    Parser parser(listFileName);
    // A UTF-8 byte order mark would otherwise stick to the first word and spoil the first line.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    int lineNo = 0;
    ChecksumEntry entry;
    while (!bytes.empty()) {
        // Counts skipped and unusable lines too, from 1, so the numbers agree with a text
        // editor's.
        ++lineNo;
        const std::size_t nl = bytes.find('\n');
        // With no newline left, nl is npos and the rest of the text becomes the last line. A final
        // newline leaves nothing behind it and adds no empty line.
        std::string_view line = bytes.substr(0, nl);
        bytes.remove_prefix(nl == std::string_view::npos ? bytes.size() : nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A fresh entry per line, because the last one may have been moved from or left half
        // filled, and flags such as nameFromList are set but not cleared by the parser.
        entry = ChecksumEntry{};
        switch (parser.parse(line, entry)) {
        case LineKind::Skipped: break;
        case LineKind::Entry:
            entry.line = lineNo;
            list.entries.push_back(std::move(entry));
            break;
        case LineKind::Unsupported: ++list.unsupportedLines; break;
        case LineKind::Unreadable:
            ++list.unreadableLines;
            // Zero stands for "none yet", which works because line numbers start at 1.
            if (!list.firstUnreadableLine) list.firstUnreadableLine = lineNo;
            break;
        }
    }
    return list;
}

ChecksumListFile ReadChecksumList(const std::string& listPath) {
    ChecksumListFile out;
    std::string bytes;
    out.status = ReadListBytes(listPath, kMaxChecksumListBytes, bytes, out.error);
    if (out.status == ChecksumListStatus::Ok) out.list = ParseChecksumList(bytes, listPath);
    return out;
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

// A generic name such as CHECKSUM gives no answer, since there the lines decide, and neither does
// a name of an unsupported algorithm.
std::optional<ChecksumAlgorithm> AlgorithmFromListName(std::string_view listFileName) {
    const ListName n = ClassifyListName(listFileName);
    if (n.kind == ListName::Known) return n.algorithm;
    if (n.kind == ListName::Sfv) return ChecksumAlgorithm::CRC32;
    return std::nullopt;
}

// Wider than AlgorithmFromListName: generic names and those of unsupported algorithms count as
// lists here too.
bool IsChecksumListName(std::string_view fileName) { return ClassifyListName(fileName).kind != ListName::Other; }

namespace {

// Looks only in the file's own folder. Matches come in order of the lists' rank, then of their
// lines; an unreadable folder or list simply contributes nothing.
std::vector<ChecksumListMatch> FindEntries(const std::string& filePath, bool firstOnly) {
    std::vector<ChecksumListMatch> found;
    const auto slash = filePath.rfind('/');
    const std::string_view base = LastComponent(filePath);
    // Also ensures that filePath is not empty, which the look at its first character further down
    // depends on.
    if (!IsPlainName(base)) return found;
    const std::string dir = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/")
                                                                                     : filePath.substr(0, slash);
    // Kept apart from dir so that list paths are spelt like the caller's: for "a.iso" the list is
    // "SHA256SUMS", not "./SHA256SUMS".
    const std::string dirPrefix = slash == std::string::npos ? std::string() : filePath.substr(0, slash + 1);
    const std::string_view dot = base.substr(0, base.rfind('.'));
    // "linux.iso" has the stem "linux"; a name without a dot, or with just a leading one like
    // ".profile", has none.
    const std::string_view baseStem = dot.size() < base.size() && !dot.empty() ? dot : std::string_view();

    struct Candidate {
        int rank;
        std::string name;
    };
    std::vector<Candidate> candidates;
    if (DIR* d = ::opendir(dir.c_str())) {
        // Names and d_type only: a stat per entry would make a big folder slow.
        while (const dirent* e = ::readdir(d)) {
            // Links and unknown types stay in because the name alone cannot rule them out;
            // ReadListBytes checks what they open to.
            switch (e->d_type) {
            case DT_REG: case DT_LNK: case DT_UNKNOWN: break;
            default: continue;
            }
            const std::string_view name = e->d_name;
            if (name == base) continue;
            const ListName ln = ClassifyListName(name);
            int rank;
            switch (ln.kind) {
            case ListName::Other:
            case ListName::Unsupported: continue;
            case ListName::Generic: rank = 2; break;
            default:
                // For "linux.iso": "linux.iso.sha256" ranks 0, "linux.sha256" 1, folder-wide lists
                // and other SFV files 2, and a list named after a different file 3. Rank only sets
                // the order of reading; the entry must still name the file, so a bare digest in
                // "linux.sha256" belongs to "linux" and does not match.
                if (ln.stem == base) rank = 0;
                else if (!baseStem.empty() && ln.stem == baseStem) rank = 1;
                else if (ln.stem.empty() || ln.kind == ListName::Sfv) rank = 2;
                else rank = 3;
                break;
            }
            // The name is copied because the directory entry may be overwritten by the next
            // readdir.
            candidates.push_back({rank, std::string(name)});
        }
        ::closedir(d);
    }
    // Directory order is arbitrary; breaking ties by name makes the choice of lists, and the first
    // match, repeatable.
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.rank != b.rank ? a.rank < b.rank : a.name < b.name; });

    // With an absolute filePath the list paths are absolute as well, so the current directory is
    // not needed.
    const std::string cwd = filePath[0] == '/' ? std::string() : CurrentDirectory();
    const std::string target = LexicallyNormalPath(Absolute(filePath, cwd));
    int consulted = 0;
    std::int64_t budget = kMaxListBytesConsulted;
    std::string bytes;
    for (const Candidate& c : candidates) {
        if (consulted == kMaxListsConsulted || budget <= 0) break;
        const std::string listPath = dirPrefix + c.name;
        int error = 0;
        // A list larger than the remaining budget is passed over, and smaller ones after it may
        // still be read. Failed reads use up neither the budget nor the count.
        if (ReadListBytes(listPath, std::min(budget, kMaxChecksumListBytes), bytes, error) != ChecksumListStatus::Ok)
            continue;
        ++consulted;
        budget -= std::int64_t(bytes.size());
        ChecksumList list = ParseChecksumList(bytes, c.name);
        for (ChecksumEntry& entry : list.entries) {
            // The list lies in the file's folder, so a plain name matches by itself;
            // anything with a slash is resolved textually.
            const bool same = IsPlainName(entry.name)
                                  ? entry.name == base
                                  : LexicallyNormalPath(Absolute(ChecksumEntryPath(listPath, entry.name), cwd)) == target;
            if (!same) continue;
            found.push_back({listPath, std::move(entry)});
            // Stops before lower-ranked lists are opened at all, so a single lookup is often
            // cheaper than the full one.
            if (firstOnly) return found;
        }
    }
    return found;
}

} // namespace

// May return several entries for one file, for instance when lists of different algorithms name
// it.
std::vector<ChecksumListMatch> FindListEntriesFor(const std::string& filePath) { return FindEntries(filePath, false); }

// The first match comes from the best-ranked list that names the file, at its earliest matching
// line.
std::optional<ChecksumListMatch> FindListEntryFor(const std::string& filePath) {
    std::vector<ChecksumListMatch> found = FindEntries(filePath, true);
    if (found.empty()) return std::nullopt;
    return std::move(found.front());
}
