// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the checksum-list fuzzers share: the input's name lines, the properties every
// parse must have, a scratch folder, and digests computed apart from the parser.

#include "byte_named_files.h"
#include "checksum_list.h"
#include "list_file.h"
#include "list_lookup.h"

#include "fuzz_check.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace listfuzz {

// The first line of the input and what follows it.
inline std::pair<std::string_view, std::string_view> SplitFirstLine(std::string_view in) {
    const std::size_t nl = in.find('\n');
    if (nl == std::string_view::npos) return {in, {}};
    return {in.substr(0, nl), in.substr(nl + 1)};
}

// Names in the input's name lines may carry "\n", "\r" and "\\", so a name can hold a
// line break; any other backslash is itself. A NUL ends the name, as the kernel would.
inline std::string UnescapeName(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\0') break;
        if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 'n' || s[i + 1] == 'r' || s[i + 1] == '\\')) {
            ++i;
            out += s[i] == 'n' ? '\n' : s[i] == 'r' ? '\r' : '\\';
        } else {
            out += s[i];
        }
    }
    return out;
}

// A name a folder can hold.
inline bool IsFileName(std::string_view n) {
    return !n.empty() && n.size() <= 255 && n != "." && n != ".." && n.find('/') == std::string_view::npos &&
           n.find('\0') == std::string_view::npos;
}

inline bool ValidAlgorithm(Algorithm a) { return int(a) >= 0 && int(a) < kAlgorithmCount; }

// Harder to forge is higher: the order the lookup must prefer, written out apart from the
// algorithm table so the two are checked against each other. Checksums for accidents
// (CRC-32, xxHash) below every cryptographic digest; those by the bits a second preimage
// costs (MD2 73, MD4 102, MD5 123, the others their length), equal lengths in the order
// SHA-2, SHA-512/t, SHA3, BLAKE2b, BLAKE2s, SM3.
inline int ExpectedStrength(Algorithm a) {
    static constexpr Algorithm kAccidental[] = {Algorithm::CRC32, Algorithm::XXH32, Algorithm::XXH64, Algorithm::XXH3,
                                                Algorithm::XXH128};
    for (int i = 0; i < 5; ++i)
        if (kAccidental[i] == a) return i - 10;
    const std::string_view name = AlgorithmName(a);
    auto bitsAfter = [&](std::string_view prefix) {
        int bits = 0;
        for (char c : name.substr(prefix.size())) bits = 10 * bits + (c - '0');
        return bits;
    };
    if (name == "MD2") return 73 * 8;
    if (name == "MD4") return 102 * 8;
    if (name == "MD5") return 123 * 8;
    if (name == "SHA1") return 160 * 8;
    if (name == "SM3") return 256 * 8 + 5;
    if (name.starts_with("SHA512/")) return bitsAfter("SHA512/") * 8 + 1;
    if (name.starts_with("SHA3-")) return bitsAfter("SHA3-") * 8 + 2;
    if (name.starts_with("BLAKE2b-")) return bitsAfter("BLAKE2b-") * 8 + 3;
    if (name.starts_with("BLAKE2s-")) return bitsAfter("BLAKE2s-") * 8 + 4;
    if (name.starts_with("SHA")) return bitsAfter("SHA") * 8;
    FUZZ_CHECK(false);
    return -1;
}

inline bool SameEntry(const ChecksumEntry& a, const ChecksumEntry& b) {
    return a.algorithm == b.algorithm && a.digest == b.digest && a.name == b.name && a.line == b.line &&
           a.binary == b.binary && a.nameFromList == b.nameFromList;
}

inline bool SameList(const ChecksumList& a, const ChecksumList& b) {
    if (a.entries.size() != b.entries.size() || a.unreadableLines != b.unreadableLines ||
        a.unsupportedLines != b.unsupportedLines || a.firstUnreadableLine != b.firstUnreadableLine)
        return false;
    for (std::size_t i = 0; i < a.entries.size(); ++i)
        if (!SameEntry(a.entries[i], b.entries[i])) return false;
    return true;
}

// Lines the parser sees: a byte-order mark at the start is dropped, a last line without
// a line break still counts, an ending line break opens no further line.
inline std::vector<std::string_view> Lines(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    std::vector<std::string_view> lines;
    while (!bytes.empty()) {
        const std::size_t nl = bytes.find('\n');
        lines.push_back(bytes.substr(0, nl));
        bytes.remove_prefix(nl == std::string_view::npos ? bytes.size() : nl + 1);
    }
    return lines;
}

inline std::string_view LastComponentOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

inline bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = s[s.size() - suffix.size() + i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

// Properties of any parse of any bytes under any list name.
inline void CheckList(const ChecksumList& list, std::string_view bytes, std::string_view listName) {
    const int lines = int(Lines(bytes).size());
    FUZZ_CHECK(list.unreadableLines >= 0 && list.unsupportedLines >= 0);
    FUZZ_CHECK(int(list.entries.size()) + list.unreadableLines + list.unsupportedLines <= lines);
    FUZZ_CHECK((list.unreadableLines == 0) == (list.firstUnreadableLine == 0));
    FUZZ_CHECK(list.firstUnreadableLine >= 0 && list.firstUnreadableLine <= lines);

    const std::optional<Algorithm> named = AlgorithmFromListName(listName);
    if (named) FUZZ_CHECK(IsChecksumListName(listName));
    const std::string_view base = LastComponentOf(listName);
    const bool sfv = named == Algorithm::CRC32;
    if (sfv) FUZZ_CHECK(list.unsupportedLines == 0);

    int last = 0;
    for (const ChecksumEntry& e : list.entries) {
        FUZZ_CHECK(ValidAlgorithm(e.algorithm));
        FUZZ_CHECK(int(e.digest.size()) == HexLength(e.algorithm));
        FUZZ_CHECK(e.digest.find_first_not_of("0123456789ABCDEF") == std::string::npos);
        FUZZ_CHECK(!e.name.empty());
        FUZZ_CHECK(e.name.find('\0') == std::string::npos);
        FUZZ_CHECK(e.line > last && e.line <= lines);
        FUZZ_CHECK(e.line != list.firstUnreadableLine);
        last = e.line;
        if (sfv) FUZZ_CHECK(e.algorithm == Algorithm::CRC32 && !e.binary && !e.nameFromList);
        // A line without a tag or mode flag takes the algorithm the list's name gives, or
        // for a family's list (B2SUMS) the family's row of its length.
        if (named && !sfv && !e.binary)
            FUZZ_CHECK(e.algorithm == *named ||
                       (AlgorithmInfo(*named).family && AlgorithmOfLength(*named, e.digest.size()) == e.algorithm));
        if (e.nameFromList) {
            // The file the list is named after: its own name minus the suffix.
            FUZZ_CHECK(named && !sfv && !e.binary);
            FUZZ_CHECK(e.name.size() < base.size() && base.substr(0, e.name.size()) == e.name);
            FUZZ_CHECK(base[e.name.size()] == '.');
        }
    }
}

// The escaped form coreutils writes for a name holding a backslash, newline or CR.
inline bool NeedsEscape(std::string_view name) { return name.find_first_of("\\\n\r") != std::string_view::npos; }

inline std::string Escape(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

// A list name whose untagged lines are of this algorithm.
inline std::string ListNameFor(Algorithm a) {
    switch (a) {
    case Algorithm::MD5: return "MD5SUMS";
    case Algorithm::MD4: return "files.md4";
    case Algorithm::MD2: return "files.md2";
    case Algorithm::SHA1: return "SHA1SUMS";
    case Algorithm::SHA256: return "SHA256SUMS";
    case Algorithm::SHA384: return "SHA384SUMS";
    case Algorithm::SHA512: return "SHA512SUMS";
    case Algorithm::CRC32: return "by-length.list"; // eight digits read as CRC32
    default: break;
    }
    // The newer rows: the list named by the row's own suffix; BLAKE2b of any length in
    // a B2SUMS, as b2sum -l writes it.
    const AlgorithmRow& row = AlgorithmInfo(a);
    if (!row.listSuffixes[0].empty()) return "files." + std::string(row.listSuffixes[0]);
    FUZZ_CHECK(row.family && std::string_view(row.family) == "BLAKE2b");
    return "B2SUMS";
}

// The one entry a list of one line gives.
inline ChecksumEntry OnlyEntry(const std::string& bytes, std::string_view listName) {
    const ChecksumList list = ParseChecksumList(bytes, listName);
    FUZZ_CHECK(list.entries.size() == 1 && list.unreadableLines == 0 && list.unsupportedLines == 0);
    return list.entries[0];
}

// An entry written back the way md5sum and md5sum --tag write it reads back as itself.
inline void CheckRewrites(const ChecksumEntry& e) {
    const bool escaped = NeedsEscape(e.name);
    const std::string name = escaped ? Escape(e.name) : e.name;
    const std::string lead = escaped ? "\\" : "";

    const std::string gnu = lead + e.digest + (e.binary ? " *" : "  ") + name + "\n";
    const ChecksumEntry g = OnlyEntry(gnu, ListNameFor(e.algorithm));
    FUZZ_CHECK(g.algorithm == e.algorithm && g.digest == e.digest && g.name == e.name && g.binary == e.binary);

    const std::string tagged = lead + AlgorithmName(e.algorithm) + " (" + name + ") = " + e.digest + "\n";
    const ChecksumEntry t = OnlyEntry(tagged, "list");
    FUZZ_CHECK(t.algorithm == e.algorithm && t.digest == e.digest && t.name == e.name && t.binary);
}

// A scratch folder for the whole run, emptied before each input and removed at exit.
class Scratch : public bytefiles::TempDir {
public:
    Scratch() : bytefiles::TempDir("kest-fuzz") { FUZZ_CHECK(isValid()); }

    // Everything in the folder, by bytes; the folder itself stays.
    void clear() const {
        auto removeOne = [](const char* p, const struct stat*, int, FTW* ftw) {
            if (ftw->level > 0) ::remove(p);
            return 0;
        };
        ::nftw(path().c_str(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
    }
};

using bytefiles::ReadFile;
using bytefiles::WriteFile;

// A file that starts with these bytes and is then extended, without writing, to size.
inline bool WriteSparse(const std::string& path, std::string_view head, std::int64_t size) {
    return WriteFile(path, head) && ::truncate(path.c_str(), off_t(size)) == 0;
}

inline std::string UpperHex(const unsigned char* p, std::size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

// The digest of data, from OpenSSL or a bitwise CRC-32, never from the code under test.
inline std::string ReferenceDigest(Algorithm a, std::string_view data) {
    if (a == Algorithm::CRC32) {
        std::uint32_t crc = 0xFFFFFFFFu;
        for (unsigned char c : data) {
            crc ^= c;
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        crc ^= 0xFFFFFFFFu;
        char buf[9];
        std::snprintf(buf, sizeof buf, "%08X", crc);
        return buf;
    }
    const char* name = a == Algorithm::MD5      ? "MD5"
                       : a == Algorithm::SHA1   ? "SHA1"
                       : a == Algorithm::SHA256 ? "SHA256"
                       : a == Algorithm::SHA384 ? "SHA384"
                       : a == Algorithm::SHA512 ? "SHA512"
                                                        : nullptr;
    FUZZ_CHECK(name);
    EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
    FUZZ_CHECK(md);
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    FUZZ_CHECK(EVP_Digest(data.data(), data.size(), out, &len, md, nullptr) == 1);
    EVP_MD_free(md);
    return UpperHex(out, len);
}

} // namespace listfuzz
