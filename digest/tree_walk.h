// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every entry that is not a folder under a set of roots, in byte order of its path
// relative to a base folder, one at a time: what a checksum list of a tree is written
// in. Plain C++, no threads of its own; the caller runs it where blocking is fine.
//
// Byte order of the whole relative path is not the order of a walk that sorts each
// folder by name: "a-b" (0x2D) comes before "a/b" (0x2F) though "a" sorts before "a-b".
// Sorting each folder's entries with a folder's name taken as NAME + "/" gives exactly
// the byte order of the paths beneath, so only one folder's names are ever held per
// level of the walk, never the whole tree.
//
// Folders are descended, hidden ones included; a link to a folder is not followed, so
// no link makes a loop. Roots are followed: a root that is a link to a folder is walked.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace treewalk {

enum class Kind : std::uint8_t {
    Regular,    // a regular file as the listing says
    Link,       // a symbolic link; what it leads to is for the one who opens it
    Special,    // FIFO, socket, device
    Unreadable, // a root that names nothing, or a folder that cannot be listed
};

struct Entry {
    std::string rel; // relative to the base; "/" separated
    Kind kind = Kind::Regular;
};

class SortedWalk {
public:
    // Whether an entry is left out (and, for a folder, everything beneath).
    using Skip = std::function<bool(std::string_view rel, bool folder)>;

    // roots: paths relative to base, "/" separated, no "." or ".." and no trailing "/";
    // "" is the base itself. A root inside another root's folder, or given twice, is
    // walked once. base is the folder the relative paths are taken from ("/" allowed).
    SortedWalk(std::string base, std::vector<std::string> roots, Skip skip = {});
    ~SortedWalk();
    SortedWalk(const SortedWalk&) = delete;
    SortedWalk& operator=(const SortedWalk&) = delete;

    // The next entry that is not a folder; false when there is none left.
    bool next(Entry& entry);

    // base + "/" + rel, or base for "".
    std::string fullPath(std::string_view rel) const;

private:
    struct Level;
    bool push(const std::string& rel);

    std::string base_;
    Skip skip_;
    std::vector<std::unique_ptr<Level>> levels_;
};

// Whether a folder entry named a sorts before one named b in the walk's order.
bool NameBefore(std::string_view a, bool aFolder, std::string_view b, bool bFolder);

} // namespace treewalk
