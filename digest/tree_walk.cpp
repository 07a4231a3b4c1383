// SPDX-License-Identifier: GPL-3.0-or-later
#include "tree_walk.h"

#include <algorithm>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace treewalk {

namespace {
int NextByte(std::string_view s, std::size_t at, bool folder) {
    if (at < s.size()) return static_cast<unsigned char>(s[at]);
    return folder && at == s.size() ? '/' : -1;
}

Kind KindOfMode(mode_t mode) {
    if (S_ISREG(mode)) return Kind::Regular;
    if (S_ISLNK(mode)) return Kind::Link;
    return Kind::Special;
}
} // namespace

bool NameBefore(std::string_view a, bool aFolder, std::string_view b, bool bFolder) {
    const std::size_t n = std::min(a.size(), b.size());
    if (const int c = n ? std::memcmp(a.data(), b.data(), n) : 0; c != 0) return c < 0;
    // One is a prefix of the other: what follows it decides, a folder's "/" included.
    for (std::size_t at = n;; ++at) {
        const int ca = NextByte(a, at, aFolder), cb = NextByte(b, at, bFolder);
        if (ca != cb) return ca < cb;
        if (ca < 0) return false;
    }
}

// One folder's entries, sorted, and how far the walk has got through them.
struct SortedWalk::Level {
    struct Item {
        // The first eight bytes of the name as sorted (a folder's with its "/"), big
        // endian, zero-padded: most comparisons of a big folder end here.
        std::uint64_t key;
        std::uint32_t offset;
        std::uint32_t length;
        Kind kind;
        bool folder;
    };
    std::string prefix; // the folder's relative path and "/"; "" for the base
    std::string names;  // every item's name, one after the other
    std::vector<Item> items;
    std::size_t next = 0;

    std::string_view name(const Item& item) const { return std::string_view(names).substr(item.offset, item.length); }
    void add(std::string_view name, Kind kind, bool folder) {
        std::uint64_t key = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            const int c = i < name.size() ? static_cast<unsigned char>(name[i]) : folder && i == name.size() ? '/' : 0;
            key = key << 8 | std::uint64_t(c);
        }
        items.push_back({key, std::uint32_t(names.size()), std::uint32_t(name.size()), kind, folder});
        names.append(name);
    }
    void sort() {
        // Names hold no NUL, so the padding sorts below every byte that could follow.
        std::sort(items.begin(), items.end(), [this](const Item& a, const Item& b) {
            if (a.key != b.key) return a.key < b.key;
            return NameBefore(name(a), a.folder, name(b), b.folder);
        });
    }
};

SortedWalk::SortedWalk(std::string base, std::vector<std::string> roots, Skip skip)
    : base_(std::move(base)), skip_(std::move(skip)) {
    while (base_.size() > 1 && base_.back() == '/') base_.pop_back();
    if (std::find(roots.begin(), roots.end(), std::string()) != roots.end()) {
        // The base itself holds every other root.
        if (!push(std::string())) {
            auto level = std::make_unique<Level>();
            level->add("", Kind::Unreadable, false);
            levels_.push_back(std::move(level));
        }
        return;
    }
    auto top = std::make_unique<Level>();
    for (const std::string& rel : roots) {
        struct stat st;
        const std::string path = fullPath(rel);
        if (::stat(path.c_str(), &st) != 0) {
            top->add(rel, Kind::Unreadable, false);
            continue;
        }
        const bool folder = S_ISDIR(st.st_mode);
        if (skip_ && skip_(rel, folder)) continue;
        top->add(rel, folder ? Kind::Regular : KindOfMode(st.st_mode), folder);
    }
    top->sort();
    // Sorted so, whatever lies in a root folder directly follows it.
    std::vector<Level::Item> kept;
    std::string_view folder; // the last kept root that is a folder
    bool haveFolder = false;
    for (const Level::Item& item : top->items) {
        const std::string_view name = top->name(item);
        if (haveFolder && name.size() > folder.size() && name.substr(0, folder.size()) == folder &&
            name[folder.size()] == '/')
            continue;
        if (!kept.empty() && top->name(kept.back()) == name) continue;
        kept.push_back(item);
        if (item.folder) {
            folder = name;
            haveFolder = true;
        }
    }
    top->items = std::move(kept);
    levels_.push_back(std::move(top));
}

SortedWalk::~SortedWalk() = default;

std::string SortedWalk::fullPath(std::string_view rel) const {
    if (rel.empty()) return base_;
    std::string path = base_;
    if (path.empty() || path.back() != '/') path += '/';
    path.append(rel);
    return path;
}

bool SortedWalk::push(const std::string& rel) {
    DIR* dir = ::opendir(fullPath(rel).c_str());
    if (!dir) return false;
    auto level = std::make_unique<Level>();
    level->prefix = rel.empty() ? std::string() : rel + '/';
    const int fd = ::dirfd(dir);
    std::string skipped; // reused for the names the skip rule is asked about
    while (const dirent* e = ::readdir(dir)) {
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        Kind kind = Kind::Special;
        bool folder = false;
        switch (e->d_type) {
        case DT_REG: kind = Kind::Regular; break;
        case DT_DIR: folder = true; break;
        case DT_LNK: kind = Kind::Link; break;
        case DT_UNKNOWN: {
            struct stat st;
            if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue; // gone since the listing
            folder = S_ISDIR(st.st_mode);
            kind = KindOfMode(st.st_mode);
            break;
        }
        default: break;
        }
        if (skip_) {
            skipped.assign(level->prefix).append(name);
            if (skip_(skipped, folder)) continue;
        }
        level->add(name, folder ? Kind::Regular : kind, folder);
    }
    ::closedir(dir);
    level->sort();
    levels_.push_back(std::move(level));
    return true;
}

bool SortedWalk::next(Entry& entry) {
    while (!levels_.empty()) {
        Level& level = *levels_.back();
        if (level.next == level.items.size()) {
            levels_.pop_back();
            continue;
        }
        const Level::Item item = level.items[level.next++];
        entry.rel.assign(level.prefix).append(level.name(item));
        if (item.folder) {
            // A folder that cannot be listed is told as one entry that cannot be read.
            if (push(entry.rel)) continue;
            entry.kind = Kind::Unreadable;
            return true;
        }
        entry.kind = item.kind;
        return true;
    }
    return false;
}

} // namespace treewalk
