// SPDX-License-Identifier: GPL-3.0-or-later
// Looking up the checksum list beside a file (FindListEntryFor, FindListEntriesFor) in a
// scratch folder the input fills. Input:
//   TARGET              the file looked up; "~TARGET": by a path relative to the folder
//   =NAME               a list; its bytes are what follows, up to the next line that
//   BYTES...            starts with "=" ("{D}" in them stands for the folder's path)
//   =@KIND NAME         fifo, dir, link (to the list before, or the target), fifolink,
//                       big (the bytes, then NULs past 16 MiB: never read)
// Names take "\n", "\r" and "\\" escapes. Checks:
//  - every match came from a list in the folder that is (or links to) a regular file,
//    never the target itself, and is an entry our own parse of that list gives;
//  - its name, under the list's folder, names the target: lexically normalised by
//    std::filesystem it is the target's path (so "target/" is not the target);
//  - at most kMaxListsConsulted lists are read;
//  - FindListEntryFor gives the match of the strongest algorithm, the first of equals;
//  - with no more list-named files than the lookup reads, every entry naming the
//    target in a list named for an algorithm (or an .sfv) is among the matches;
//  - the look-up in steps (ListLookup: the probe, then a few entries of the listing a
//    call) gives the same matches in the same order.
#include "list_fuzz.h"

#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace listfuzz;

const Scratch& Folder() {
    static const Scratch scratch;
    return scratch;
}

// No list of exactly 16 MiB: parsing it under the sanitizers takes half a second, and
// the fuzzer would spend its time there. The unit tests read such lists.
enum class Kind { Regular, Fifo, Dir, Link, FifoLink, Big };

struct Made {
    Kind kind;
    std::string bytes;     // what a read of it gives
    bool toTarget = false; // a link to the target file
};

std::string ReplaceFolder(std::string_view in, const std::string& folder) {
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in.substr(i, 3) == "{D}") {
            out += folder;
            i += 2;
        } else {
            out += in[i];
        }
    }
    return out;
}

std::string Normal(const std::string& absolute) { return std::filesystem::path(absolute).lexically_normal().string(); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Scratch& dir = Folder();
    dir.clear();

    const std::string_view in(reinterpret_cast<const char*>(data), size);
    auto [targetLine, rest] = SplitFirstLine(in);
    const bool relative = !targetLine.empty() && targetLine[0] == '~';
    if (relative) targetLine.remove_prefix(1);
    std::string target = UnescapeName(targetLine);
    if (!IsFileName(target) || target == "fifo.data") target = "target";
    std::string targetBytes;

    std::map<std::string, Made> made;
    std::string previous; // the list a "link" points at
    while (!rest.empty()) {
        // Up to the next line starting with "=".
        const std::size_t nl = rest.find('\n');
        const std::string_view header = rest.substr(0, nl);
        rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
        std::size_t end = rest.size();
        if (!rest.empty() && rest[0] == '=') end = 0; // no bytes: the next list follows at once
        else if (const std::size_t at = rest.find("\n="); at != std::string_view::npos) end = at + 1;
        const std::string bytes = ReplaceFolder(rest.substr(0, end), dir.path());
        rest.remove_prefix(end);
        if (header.empty() || header[0] != '=') continue;

        std::string_view entryHeader = header.substr(1);
        Kind kind = Kind::Regular;
        if (!entryHeader.empty() && entryHeader[0] == '@') {
            static const std::pair<std::string_view, Kind> kKinds[] = {
                {"@fifolink ", Kind::FifoLink}, {"@fifo ", Kind::Fifo}, {"@dir ", Kind::Dir},
                {"@link ", Kind::Link},         {"@big ", Kind::Big}};
            for (const auto& [word, k] : kKinds) {
                if (entryHeader.substr(0, word.size()) != word) continue;
                kind = k;
                entryHeader.remove_prefix(word.size());
                break;
            }
        }
        const std::string name = UnescapeName(entryHeader);
        if (!IsFileName(name) || made.count(name) || name == "fifo.data") continue;
        const std::string path = dir / name;
        if (name == target) {
            // The target may itself look like a list; it is never read as one.
            if (kind == Kind::Regular) targetBytes = bytes;
            continue;
        }
        Made m{kind, {}};
        switch (kind) {
        case Kind::Regular:
            FUZZ_CHECK(WriteFile(path, bytes));
            m.bytes = bytes;
            previous = name;
            break;
        case Kind::Fifo: FUZZ_CHECK(::mkfifo(path.c_str(), 0644) == 0); break;
        case Kind::Dir: FUZZ_CHECK(::mkdir(path.c_str(), 0755) == 0); break;
        case Kind::Link:
            FUZZ_CHECK(::symlink((previous.empty() ? target : previous).c_str(), path.c_str()) == 0);
            m.toTarget = previous.empty();
            if (!m.toTarget) m.bytes = made[previous].bytes;
            break;
        case Kind::FifoLink:
            if (::access((dir / "fifo.data").c_str(), F_OK) != 0)
                FUZZ_CHECK(::mkfifo((dir / "fifo.data").c_str(), 0644) == 0);
            FUZZ_CHECK(::symlink("fifo.data", path.c_str()) == 0);
            break;
        case Kind::Big: FUZZ_CHECK(WriteSparse(path, bytes, kMaxChecksumListBytes + 1)); break;
        }
        made[name] = std::move(m);
    }
    FUZZ_CHECK(WriteFile(dir / target, targetBytes));
    for (auto& [name, m] : made)
        if (m.toTarget) m.bytes = targetBytes;

    const std::string lookup = relative ? target : dir / target;
    const std::string listPrefix = relative ? std::string() : dir.path() + "/";
    const std::string wantPath = Normal(dir / target);
    // A relative lookup runs in the folder; libFuzzer's own relative paths need ours back.
    static const int home = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    FUZZ_CHECK(home >= 0);
    if (relative) FUZZ_CHECK(::chdir(dir.path().c_str()) == 0);
    const std::optional<ChecksumListMatch> best = FindListEntryFor(lookup);
    const std::vector<ChecksumListMatch> all = FindListEntriesFor(lookup);
    // In steps (the probe, then the folder listed a few entries a call) it ends the same.
    ListLookup steps(lookup);
    steps.probe();
    while (!steps.scan(1 + size % 3)) {
    }
    const std::vector<ChecksumListMatch> stepped = steps.matches();
    if (relative) FUZZ_CHECK(::fchdir(home) == 0);
    FUZZ_CHECK(stepped.size() == all.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        FUZZ_CHECK(stepped[i].listPath == all[i].listPath && SameEntry(stepped[i].entry, all[i].entry));

    std::set<std::string> listsRead;
    for (const ChecksumListMatch& m : all) {
        FUZZ_CHECK(m.listPath.size() > listPrefix.size() && m.listPath.compare(0, listPrefix.size(), listPrefix) == 0);
        const std::string name = m.listPath.substr(listPrefix.size());
        FUZZ_CHECK(name != target);
        const auto it = made.find(name);
        FUZZ_CHECK(it != made.end());
        const Kind kind = it->second.kind;
        FUZZ_CHECK(kind == Kind::Regular || kind == Kind::Link);
        listsRead.insert(name);

        const ChecksumEntry& e = m.entry;
        FUZZ_CHECK(ValidAlgorithm(e.algorithm));
        FUZZ_CHECK(int(e.digest.size()) == HexLength(e.algorithm));
        // It is what the list says.
        bool inList = false;
        for (const ChecksumEntry& own : ParseChecksumList(it->second.bytes, name).entries)
            inList |= SameEntry(own, e);
        FUZZ_CHECK(inList);
        // And it names the target.
        if (e.name.find('/') == std::string::npos) FUZZ_CHECK(e.name == target);
        FUZZ_CHECK(Normal(e.name[0] == '/' ? e.name : dir / e.name) == wantPath);
    }
    FUZZ_CHECK(int(listsRead.size()) <= kMaxListsConsulted);

    FUZZ_CHECK(best.has_value() == !all.empty());
    if (best) {
        const ChecksumListMatch* first = nullptr;
        for (const ChecksumListMatch& m : all)
            if (!first || ExpectedStrength(m.entry.algorithm) > ExpectedStrength(first->entry.algorithm)) first = &m;
        FUZZ_CHECK(best->listPath == first->listPath && SameEntry(best->entry, first->entry));
    }

    // Nothing is missed while every list can be read.
    int listNamed = 0;
    for (const auto& [name, m] : made) listNamed += IsChecksumListName(name);
    if (listNamed > kMaxListsConsulted) return 0;
    for (const auto& [name, m] : made) {
        if (m.kind != Kind::Regular && m.kind != Kind::Link) continue;
        if (!AlgorithmFromListName(name)) continue;
        for (const ChecksumEntry& e : ParseChecksumList(m.bytes, name).entries) {
            if (Normal(e.name[0] == '/' ? e.name : dir / e.name) != wantPath) continue;
            bool found = false;
            for (const ChecksumListMatch& f : all) found |= f.listPath == listPrefix + name && SameEntry(f.entry, e);
            FUZZ_CHECK(found);
            FUZZ_CHECK(ExpectedStrength(best->entry.algorithm) >= ExpectedStrength(e.algorithm));
        }
    }
    return 0;
}
