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
// tagged), 40 SHA1, 64 SHA256, 96 SHA384, 128 SHA512, 8 CRC32. A list named for an
// algorithm we lack (B2SUMS, .sha224, ...) has its untagged lines counted as
// unsupported rather than guessed by length.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class Algorithm; // provider.h

// The first seven in the order of the engines' Algorithm.
enum class ChecksumAlgorithm { MD5, MD4, MD2, SHA1, SHA256, SHA384, SHA512, CRC32 };

// "MD5", "SHA256", "CRC32", ... (the engines' AlgorithmName for the first seven).
const char* ChecksumAlgorithmName(ChecksumAlgorithm algorithm);
// Hex digits of a digest of this algorithm.
int ChecksumHexLength(ChecksumAlgorithm algorithm);
// The engine that computes it; none for CRC32, which has its own routine (crc32.h).
std::optional<Algorithm> EngineAlgorithm(ChecksumAlgorithm algorithm);

struct ChecksumEntry {
    ChecksumAlgorithm algorithm = ChecksumAlgorithm::MD5;
    std::string digest;     // upper-case hex, ChecksumHexLength(algorithm) digits
    std::string name;       // as the list gives it (unescaped); relative to the list's folder
    int line = 0;           // 1-based line number in the list
    bool binary = false;    // "*NAME" or a tagged line; only informative on Linux
    bool nameFromList = false; // a bare digest line; name is the list's name minus its suffix
};

struct ChecksumList {
    std::vector<ChecksumEntry> entries;
    int unreadableLines = 0;  // neither blank, comment nor a readable entry
    int unsupportedLines = 0; // well formed, but for an algorithm we lack (BLAKE2b, SHA224, ...)
    int firstUnreadableLine = 0; // 0 when there is none
};

// listFileName: the list's file name or path (only its last component matters); it gives
// the algorithm of untagged lines and whether the list is an SFV.
ChecksumList ParseChecksumList(std::string_view bytes, std::string_view listFileName);

// Lists larger than this are not read.
inline constexpr std::int64_t kMaxChecksumListBytes = std::int64_t(16) << 20;

enum class ChecksumListStatus {
    Ok,
    NotFound,   // missing, or a folder on the way is missing
    NoAccess,   // permission denied
    NotRegular, // a FIFO, device, socket or folder: never read
    TooLarge,   // over kMaxChecksumListBytes (or grew past it while being read)
    ReadError,  // any other failure to open or read
};

struct ChecksumListFile {
    ChecksumListStatus status = ChecksumListStatus::ReadError;
    int error = 0; // errno behind NotFound / NoAccess / ReadError
    ChecksumList list;
};

// Opens the list once (non-blocking, so a FIFO cannot hang us), decides on the opened
// descriptor, then reads and parses it.
ChecksumListFile ReadChecksumList(const std::string& listPath);

// The path to open for an entry: an absolute name as it is, else the name under the
// list's folder. ".." and symbolic links are left for the kernel to resolve.
std::string ChecksumEntryPath(std::string_view listPath, std::string_view name);

// The path with empty and "." components dropped and each ".." taken against the
// component before it (textually; no file system access).
std::string LexicallyNormalPath(std::string_view path);

// The algorithm a list's file name stands for (MD5SUMS, x.sha256, x.sha256sum, ...,
// case-insensitive, an extra ".txt" allowed); none for other names.
std::optional<ChecksumAlgorithm> AlgorithmFromListName(std::string_view listFileName);
// Whether a file name looks like a checksum list (of any algorithm, ours or not).
bool IsChecksumListName(std::string_view fileName);

struct ChecksumListMatch {
    std::string listPath;
    ChecksumEntry entry;
};

// Lists are looked for in the file's own folder: first those named after the file
// ("linux.iso.sha256", "linux.sha256"), then *SUMS and CHECKSUM lists, then any other
// list (*.md5, *.sfv, ...). The folder is read once, by name only; at most
// kMaxListsConsulted lists, together at most kMaxListBytesConsulted bytes, are read.
// An entry names the file when its name, taken under the list's folder and normalised
// textually, equals the file's path normalised the same way.
inline constexpr int kMaxListsConsulted = 8;
inline constexpr std::int64_t kMaxListBytesConsulted = std::int64_t(32) << 20;

// Every entry for the file, best list first, in list order within a list.
std::vector<ChecksumListMatch> FindListEntriesFor(const std::string& filePath);
// The first of them.
std::optional<ChecksumListMatch> FindListEntryFor(const std::string& filePath);
