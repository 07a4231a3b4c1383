// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading a checksum list from a file: whole (bounded) or streamed.

#include "checksum_list.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

// A list of any size, opened and judged as ReadChecksumList does it, read front to back
// and parsed as it comes: take(entries) gets the entries of each piece (at most 64 KiB of
// the list) that ended lines with any, and may empty the vector; returning false it stops
// the reading, as does *stop turning true (looked at before every read). Ok once the list
// is read to its end or stopped; never TooLarge. The counts are left in parser.
ChecksumListStatus StreamChecksumList(const std::string& listPath, ChecksumListParser& parser,
                                      const std::function<bool(std::vector<ChecksumEntry>&)>& take, int& error,
                                      const std::atomic<bool>* stop = nullptr);

// Opens, checks and reads a list of at most maxBytes bytes into bytes.
ChecksumListStatus ReadListBytes(const std::string& path, std::int64_t maxBytes, std::string& bytes, int& error);
