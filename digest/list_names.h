// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a file's name says of it as a checksum list: shared by the parser (the algorithm
// of untagged lines, SFV) and the look-up beside a file (which names to try, their rank).

#include "algorithms.h"

#include <string_view>

namespace listnames {

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
bool EqualsNoCase(std::string_view a, std::string_view b);
bool EndsWithNoCase(std::string_view s, std::string_view suffix);
std::string_view LastComponent(std::string_view path);

// What a list's file name says about it.
struct ListName {
    enum Kind { Other, Known, Unsupported, Sfv, Generic } kind = Other;
    Algorithm algorithm = Algorithm::MD5; // Known
    // Known, by a suffix that names a family but no length (B2SUMS, SHA3SUMS): its
    // untagged digests may be of any length of the family.
    bool anyLength = false;
    // The file a per-file list is named after ("linux.iso" for "linux.iso.sha256");
    // empty for lists of a whole folder (SHA256SUMS, CHECKSUM).
    std::string_view stem;
};

ListName ClassifyListName(std::string_view fileName);

} // namespace listnames
