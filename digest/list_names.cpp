// SPDX-License-Identifier: GPL-3.0-or-later
#include "list_names.h"

#include "algorithms.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace listnames {

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && EqualsNoCase(s.substr(s.size() - suffix.size()), suffix);
}

std::string_view LastComponent(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}


// Written by tools for digests we lack; their untagged lines must not be guessed by
// length (a BLAKE3 digest has the length of a SHA256 one). A row of the algorithm table
// with one of these suffixes is looked at first.
constexpr std::string_view kUnsupportedSuffixes[] = {"b3", "blake3"};

// The table's list suffixes, in table order, gathered once.
struct ListSuffix {
    std::string_view suffix;
    const AlgorithmRow* row;
    bool anyLength; // a family's suffix that names no length: "b2", "sha3", not "sha3-256"
};

const std::vector<ListSuffix>& ListSuffixes() {
    static const std::vector<ListSuffix> all = [] {
        std::vector<ListSuffix> out;
        for (const AlgorithmRow& row : AlgorithmTable())
            for (std::string_view suffix : row.listSuffixes)
                if (!suffix.empty())
                    out.push_back({suffix, &row, row.family && !suffix.ends_with(std::to_string(8 * row.digestBytes))});
        return out;
    }();
    return all;
}

ListName ClassifyListName(std::string_view fileName) {
    std::string_view name = LastComponent(fileName);
    if (EndsWithNoCase(name, ".txt") && name.size() > 4) name.remove_suffix(4);
    ListName out;
    if (EndsWithNoCase(name, ".sfv") && name.size() > 4) {
        out.kind = ListName::Sfv;
        out.stem = name.substr(0, name.size() - 4);
        return out;
    }
    auto match = [&](std::string_view suffix, ListName::Kind kind, Algorithm algorithm) {
        auto found = [&](std::size_t len, bool perFile) {
            out.kind = kind;
            out.algorithm = algorithm;
            if (perFile) out.stem = name.substr(0, name.size() - len);
            return true;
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
            const bool dotted = name.size() > len + 1 && name[name.size() - len - 1] == '.';
            return found(len + 1, dotted);
        }
        return false;
    };
    // Every name in a folder passes here, most of them no list: one that ends in neither a
    // suffix's last letter nor "sum"/"sums" is passed over without comparing.
    const char last = name.empty() ? '\0' : AsciiLower(name.back());
    for (const ListSuffix& s : ListSuffixes()) {
        if (last != s.suffix.back() && last != 'm' && last != 's') continue;
        if (match(s.suffix, ListName::Known, s.row->algorithm)) {
            out.anyLength = s.anyLength;
            return out;
        }
    }
    for (std::string_view suffix : kUnsupportedSuffixes)
        if (match(suffix, ListName::Unsupported, {})) return out;
    for (std::string_view generic : {std::string_view("checksum"), std::string_view("checksums")}) {
        if (!EndsWithNoCase(name, generic)) continue;
        const std::size_t before = name.size() - generic.size();
        if (before == 0 || name[before - 1] == '.' || name[before - 1] == '-' || name[before - 1] == '_') {
            out.kind = ListName::Generic;
            return out;
        }
    }
    return out;
}

// The name part of an escaped line: "\\" is a backslash, "\n" a newline, "\r" a
// carriage return; any other escape makes the line unreadable.
} // namespace listnames

using listnames::ClassifyListName;
using listnames::ListName;

std::optional<Algorithm> AlgorithmFromListName(std::string_view listFileName) {
    const ListName n = ClassifyListName(listFileName);
    if (n.kind == ListName::Known) return n.algorithm;
    if (n.kind == ListName::Sfv) return Algorithm::CRC32;
    return std::nullopt;
}

bool IsChecksumListName(std::string_view fileName) { return ClassifyListName(fileName).kind != ListName::Other; }

