// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The checksum list beside a file: which list names it, found within bounds.

#include "checksum_list.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ChecksumListMatch {
    std::string listPath;
    ChecksumEntry entry;
};

// Lists are looked for in the file's own folder: first those named after the file
// ("linux.iso.sha256", "linux.sha256"), then *SUMS and CHECKSUM lists, then any other
// list (*.md5, *.sfv, ...). The folder is listed once, by name only; at most
// kMaxListsConsulted lists, together at most kMaxListBytesConsulted bytes, are read.
// An entry names the file when its name, taken under the list's folder and normalised
// textually, equals the file's path normalised the same way; a name ending in "/", "/."
// or "/.." names a folder and never the file.
inline constexpr int kMaxListsConsulted = 8;
inline constexpr std::int64_t kMaxListBytesConsulted = std::int64_t(32) << 20;

// Every entry for the file, best list first, in list order within a list.
std::vector<ChecksumListMatch> FindListEntriesFor(const std::string& filePath);
// The one of them with the strongest algorithm (SHA512, SHA384, SHA256, SHA1, MD5, MD4,
// MD2, CRC32); among equals the first. So a SHA256SUMS beats the .sfv named after the
// file, while a stronger list past the reading bounds above is never read.
std::optional<ChecksumListMatch> FindListEntryFor(const std::string& filePath);
// That choice among matches in FindListEntriesFor's order.
std::optional<ChecksumListMatch> StrongestListEntry(std::vector<ChecksumListMatch> matches);

// The same look-up in steps, for a caller that must not wait for the listing of a big
// folder (reading a million names takes a good part of a second). probe() looks up the
// names a list beside the file usually has directly, without reading the folder: the
// file's name and its stem with each list suffix of the algorithm table (".sha256",
// ".SHA256", ".sha256sum", ".sha256.txt", ".sfv", "-CHECKSUM", ...) and the usual names
// of a folder's list (SHA256SUMS, sha256sums, CHECKSUM, ...). scan() then lists the
// folder for every other name, as many entries a call as the caller allows. matches()
// applies the order and the reading bounds to the lists known so far: those of the probe
// until the listing has ended, then those of the listing, which is what
// FindListEntriesFor gives. A list is read once, whichever step found it. When the folder
// cannot be listed (search permission without read permission), the probed lists are all
// there is. One thread at a time; probe() before scan().
class ListLookup {
public:
    explicit ListLookup(const std::string& filePath);
    ~ListLookup();
    ListLookup(const ListLookup&) = delete;
    ListLookup& operator=(const ListLookup&) = delete;

    void probe();
    // Reads up to maxEntries more entries of the folder; true once it has all been read.
    bool scan(std::size_t maxEntries = SIZE_MAX);
    bool scanned() const;
    std::size_t entriesRead() const; // folder entries the listing went through so far
    std::vector<ChecksumListMatch> matches();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};
