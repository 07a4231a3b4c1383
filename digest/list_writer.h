// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Checksum list lines as the usual tools write them, so that md5sum -c, sha256sum -c
// and SFV checkers read our lists, and ParseChecksumList (checksum_list.h) reads them
// back to the same names and digests. Plain C++; names are bytes.
//
//   DIGEST  NAME       GNU coreutils' text mode, lower-case hex, LF. A name holding a
//   \DIGEST  NAME      backslash, a line break or a carriage return is escaped ("\\",
//                      "\n", "\r") and the line starts with a backslash, as md5sum writes it.
//   NAME CRC32         SFV (CRC32 only), upper-case hex; names SFV cannot hold are refused.

#include "algorithms.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace listformat {

// Appends one entry's line. False, with nothing appended, when the list's format cannot
// hold the name: an empty one, or for SFV one holding a line break, a carriage return or a
// backslash (a folder separator to SFV checkers), starting or ending in a blank or tab,
// or whose line would read as a comment.
bool AppendLine(std::string& out, Algorithm algorithm, const std::uint8_t* digest, std::size_t digestBytes,
                std::string_view name);

// What a list starts with: a comment line for SFV, nothing for the others.
std::string_view Header(Algorithm algorithm);

// The name a list of a whole folder gets: MD5SUMS, SHA256SUMS, ...; for CRC32 the
// folder's own name with ".sfv" (folderName empty: "CRC32.sfv").
std::string FolderListName(Algorithm algorithm, std::string_view folderName);
// The name a list of one file gets beside it: NAME.md5, NAME.sha256, ..., NAME.sfv.
std::string FileListName(Algorithm algorithm, std::string_view fileName);

} // namespace listformat
