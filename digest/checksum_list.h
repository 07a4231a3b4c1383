// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Checksum lists: the files that md5sum, sha256sum, cksum, BSD md5 and SFV tools write,
// read back as (algorithm, expected digest, name) entries. Plain C++; names and paths
// are bytes, exactly as the kernel sees them.
//
// Line forms, each with CR LF or LF endings and an optional UTF-8 byte-order mark:
//   DIGEST  NAME    DIGEST *NAME     GNU text / binary mode
//   DIGEST NAME                      BSD "reversed" form (md5 -r); not for 8-digit digests,
//                                    so POSIX cksum output ("CRC SIZE NAME") never reads as one
//   ALG (NAME) = DIGEST              --tag, cksum, BSD md5, rhash --bsd; also OpenSSL's
//                                    "ALG(NAME)= DIGEST" (and its SHA2-256 style tags)
//   \DIGEST  NAME, \ALG (NAME) = ... the name escaped: "\\" backslash, "\n" newline, "\r" CR
//   NAME CRC32                       only in a list whose name ends in .sfv
//   DIGEST                           only in a list named after one file ("x.iso.sha256"):
//                                    the digest of that file
// Blank lines and lines starting with '#' (and ';' in an .sfv) are skipped. Leading
// blanks of a line are skipped as md5sum --check does; everything after the mode flag
// is the name, trailing blanks included. An SFV name runs from the line's start to the
// blanks before the CRC. Only one CR before the LF is taken as the line end, so a name
// that itself ends in CR reads back only from an escaped line (coreutils 9 writes one).
// Backslashes on unescaped lines are part of the name, not folder separators.
//
// The algorithm comes from the line's tag, else from the list's file name, else from
// the digest's length: 32 hex digits read as MD5 (MD4 and MD2 lists are named so, or
// tagged), 40 SHA1, 64 SHA256, 96 SHA384, 128 SHA512, 8 CRC32; other lengths (56 for
// SHA224, SHA512/224 and SHA3-224, 16 for XXH64 and XXH3) only when named. Tags, name
// suffixes and lengths are those of the algorithm table (algorithms.h); a list named
// for a family (B2SUMS, SHA3SUMS) takes the family's row of the digest's length, as
// b2sum -l writes them. A list named for an algorithm we lack (B3SUMS, .blake3) has
// its untagged lines counted as unsupported rather than guessed by length.

#include "algorithms.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ChecksumEntry {
    Algorithm algorithm = Algorithm::MD5;
    std::string digest;     // upper-case hex, HexLength(algorithm) digits
    std::string name;       // as the list gives it (unescaped); relative to the list's folder
    int line = 0;           // 1-based line number in the list
    bool binary = false;    // "*NAME" or a tagged line; only informative on Linux
    bool nameFromList = false; // a bare digest line; name is the list's name minus its suffix
};

struct ChecksumList {
    std::vector<ChecksumEntry> entries;
    int unreadableLines = 0;  // neither blank, comment nor a readable entry
    int unsupportedLines = 0; // well formed, but for an algorithm we lack (BLAKE3, ...)
    int firstUnreadableLine = 0; // 0 when there is none
};

// listFileName: the list's file name or path (only its last component matters); it gives
// the algorithm of untagged lines and whether the list is an SFV.
ChecksumList ParseChecksumList(std::string_view bytes, std::string_view listFileName);

// A line longer than this (without its line break) never gives an entry: it is skipped
// when blank or a comment and counts as unreadable otherwise. No file of a name that long
// can be opened, and so a list that has no line breaks at all (a disk image taken for a
// list) is read in constant memory.
inline constexpr std::size_t kMaxChecksumLineBytes = std::size_t(1) << 20;

// The same parse for a list that comes in pieces: feed() the bytes in any split, then
// finish(). Entries, line numbers and counts are exactly those ParseChecksumList gives
// for the whole, which is this parser fed once. Between pieces only the unfinished line
// is held, never more than kMaxChecksumLineBytes + 1 bytes of it. Line numbers and counts
// past INT_MAX stay at INT_MAX.
class ChecksumListParser {
public:
    explicit ChecksumListParser(std::string_view listFileName);
    ~ChecksumListParser();
    ChecksumListParser(const ChecksumListParser&) = delete;
    ChecksumListParser& operator=(const ChecksumListParser&) = delete;

    // Appends to out the entries of the lines that end in bytes.
    void feed(std::string_view bytes, std::vector<ChecksumEntry>& out);
    // The list ends: the entry of a last line without a line break, if it gives one.
    void finish(std::vector<ChecksumEntry>& out);

    int unreadableLines() const;
    int unsupportedLines() const;
    int firstUnreadableLine() const;
    // Bytes of the unfinished line kept for the next piece.
    std::size_t heldBytes() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};


// The path to open for an entry: an absolute name as it is, else the name under the
// list's folder. ".." and symbolic links are left for the kernel to resolve.
std::string ChecksumEntryPath(std::string_view listPath, std::string_view name);

// The path with empty and "." components dropped and each ".." taken against the
// component before it (textually; no file system access).
std::string LexicallyNormalPath(std::string_view path);

// The algorithm a list's file name stands for (MD5SUMS, x.sha256, x.sha256sum, ...,
// case-insensitive, an extra ".txt" allowed); none for other names.
std::optional<Algorithm> AlgorithmFromListName(std::string_view listFileName);
// Whether a file name looks like a checksum list (of any algorithm, ours or not).
bool IsChecksumListName(std::string_view fileName);

