// SPDX-License-Identifier: GPL-3.0-or-later
#include "list_lookup.h"

#include "algorithms.h"
#include "list_file.h"
#include "list_names.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <string>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace listnames;

namespace {

std::string CurrentDirectory() {
    std::string buf(4096, '\0');
    for (;;) {
        if (::getcwd(buf.data(), buf.size())) return std::string(buf.c_str());
        if (errno != ERANGE || buf.size() > (1u << 20)) return {};
        buf.resize(buf.size() * 2);
    }
}

std::string Absolute(std::string_view path, const std::string& cwd) {
    if (!path.empty() && path[0] == '/') return std::string(path);
    if (cwd.empty()) return std::string(path);
    std::string out = cwd;
    out += '/';
    out += path;
    return out;
}

bool IsPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

} // namespace

namespace {

// Where a list of this name comes in the look-up's order: 0 named after the file, 1 after
// its stem, 2 a list of the whole folder (*SUMS, CHECKSUM, any .sfv), 3 any other list;
// -1 for a name that is no list to read, or the file's own.
int ListRank(std::string_view name, std::string_view base, std::string_view baseStem) {
    if (name == base) return -1;
    const ListName ln = ClassifyListName(name);
    switch (ln.kind) {
    case ListName::Other:
    case ListName::Unsupported: return -1;
    case ListName::Generic: return 2;
    default: break;
    }
    if (ln.stem == base) return 0;
    if (!baseStem.empty() && ln.stem == baseStem) return 1;
    if (ln.stem.empty() || ln.kind == ListName::Sfv) return 2;
    return 3;
}

// The last letters, lower case, that a name ClassifyListName takes for a list can end in
// (after an optional ".txt"): a cheap test that passes over nearly every name of a big
// folder before the full one.
struct ListEndings {
    std::array<bool, 256> last{};
    ListEndings() {
        for (const AlgorithmRow& row : AlgorithmTable())
            for (std::string_view suffix : row.listSuffixes)
                if (!suffix.empty()) last[static_cast<unsigned char>(AsciiLower(suffix.back()))] = true;
        for (char c : {'m', 's', 'v'}) last[static_cast<unsigned char>(c)] = true; // sum, sums, checksum(s), sfv
    }
    bool mayBeList(std::string_view name) const {
        if (EndsWithNoCase(name, ".txt")) name.remove_suffix(4);
        return !name.empty() && last[static_cast<unsigned char>(AsciiLower(name.back()))];
    }
};

std::string AsciiUpper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

// The names the probe looks up: those tools give a list beside one file, for the file's
// name and its stem, and the usual names of a folder's list. Any other name a list may
// have (other cases, other prefixes, lists of other files) only the listing finds.
std::vector<std::string> ProbeNames(std::string_view base, std::string_view baseStem) {
    std::vector<std::string> names;
    for (std::string_view who : {base, baseStem}) {
        if (who.empty()) continue;
        const std::string w(who);
        for (const AlgorithmRow& row : AlgorithmTable())
            for (std::string_view suffix : row.listSuffixes) {
                if (suffix.empty()) continue;
                const std::string lower(suffix), upper = AsciiUpper(suffix);
                for (const std::string& form : {"." + lower, "." + upper, "." + lower + "sum", "." + lower + ".txt"})
                    names.push_back(w + form);
            }
        for (const char* form : {".sfv", ".SFV", ".CHECKSUM", "-CHECKSUM", ".checksum", "-checksum"})
            names.push_back(w + form);
    }
    for (const AlgorithmRow& row : AlgorithmTable())
        for (std::string_view suffix : row.listSuffixes) {
            if (suffix.empty()) continue;
            const std::string lower(suffix), upper = AsciiUpper(suffix);
            for (const std::string& name : {upper + "SUMS", lower + "sums", upper + "SUMS.txt", lower + "sums.txt"})
                names.push_back(name);
        }
    for (const char* name : {"CHECKSUM", "CHECKSUMS", "checksum", "checksums", "CHECKSUM.txt", "CHECKSUMS.txt",
                             "checksums.txt"})
        names.push_back(name);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

struct Candidate {
    int rank;
    std::string name;
    bool operator<(const Candidate& o) const { return rank != o.rank ? rank < o.rank : name < o.name; }
};

} // namespace

struct ListLookup::Impl {
    bool valid = false; // the path ends in a file name
    std::string dir, dirPrefix, base, baseStem, cwd, target;

    std::vector<Candidate> probed, listed; // in look-up order (listed once the listing is done)
    bool probeDone = false;
    DIR* listing = nullptr;
    bool listingStarted = false, listingDone = false, listingFailed = false;
    std::size_t entries = 0;

    // What a list read gave, by name: its matches, not its bytes. A read is bounded by the
    // byte budget left at the time, so a later read with more to spare may need to look again.
    struct Read {
        ChecksumListStatus status = ChecksumListStatus::ReadError;
        std::int64_t cap = 0;  // the most bytes it was allowed
        std::int64_t size = 0; // bytes read, when Ok
        std::vector<ChecksumListMatch> matches;
    };
    std::map<std::string, Read> reads;

    ~Impl() {
        if (listing) ::closedir(listing);
    }

    // The entries of one list read that name the file.
    std::vector<ChecksumListMatch> entriesNamingTheFile(const std::string& listPath, std::string_view listName,
                                                        std::string_view bytes) const {
        std::vector<ChecksumListMatch> found;
        ChecksumList list = ParseChecksumList(bytes, listName);
        for (ChecksumEntry& entry : list.entries) {
            // The list lies in the file's folder, so a plain name matches by itself;
            // anything with a slash is resolved textually. One ending in "/", "/." or
            // "/.." names a folder, whatever its text normalises to.
            const bool same =
                IsPlainName(entry.name)
                    ? entry.name == base
                    : IsPlainName(LastComponent(entry.name)) &&
                          LexicallyNormalPath(Absolute(ChecksumEntryPath(listPath, entry.name), cwd)) == target;
            if (same) found.push_back({listPath, std::move(entry)});
        }
        return found;
    }

    // The list read with at most cap bytes, or what an earlier read of it tells of that.
    const Read& read(const std::string& name, std::int64_t cap, std::string& bytes) {
        const auto [it, fresh] = reads.try_emplace(name);
        Read& r = it->second;
        if (!fresh && !(r.status == ChecksumListStatus::TooLarge && cap > r.cap)) return r;
        r = Read{};
        r.cap = cap;
        const std::string listPath = dirPrefix + name;
        int error = 0;
        r.status = ReadListBytes(listPath, cap, bytes, error);
        if (r.status == ChecksumListStatus::Ok) {
            r.size = std::int64_t(bytes.size());
            r.matches = entriesNamingTheFile(listPath, name, bytes);
        }
        return r;
    }

    std::vector<ChecksumListMatch> consult(const std::vector<Candidate>& candidates) {
        std::vector<ChecksumListMatch> found;
        int consulted = 0;
        std::int64_t budget = kMaxListBytesConsulted;
        std::string bytes;
        for (const Candidate& c : candidates) {
            if (consulted == kMaxListsConsulted || budget <= 0) break;
            const std::int64_t cap = std::min(budget, kMaxChecksumListBytes);
            const Read& r = read(c.name, cap, bytes);
            // Read whole before, with room for it now too: the same as reading it again.
            if (r.status != ChecksumListStatus::Ok || r.size > cap) continue;
            ++consulted;
            budget -= r.size;
            found.insert(found.end(), r.matches.begin(), r.matches.end());
        }
        return found;
    }
};

ListLookup::ListLookup(const std::string& filePath) : d_(std::make_unique<Impl>()) {
    Impl& d = *d_;
    const auto slash = filePath.rfind('/');
    const std::string_view base = LastComponent(filePath);
    if (!IsPlainName(base)) return;
    d.valid = true;
    d.base = std::string(base);
    d.dir = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : filePath.substr(0, slash);
    d.dirPrefix = slash == std::string::npos ? std::string() : filePath.substr(0, slash + 1);
    const std::string_view dot = base.substr(0, base.rfind('.'));
    if (dot.size() < base.size() && !dot.empty()) d.baseStem = std::string(dot);
    d.cwd = filePath[0] == '/' ? std::string() : CurrentDirectory();
    d.target = LexicallyNormalPath(Absolute(filePath, d.cwd));
}

ListLookup::~ListLookup() = default;

void ListLookup::probe() {
    Impl& d = *d_;
    if (!d.valid || d.probeDone) return;
    d.probeDone = true;
    // Looked up under the folder's descriptor, which needs no read permission on it.
    const int folder = ::open(d.dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    // Where names differ only in case (vfat, exFAT, a casefolded ext4), several probed
    // names may open one list: it is read once.
    std::vector<std::pair<dev_t, ino_t>> seen;
    for (const std::string& name : ProbeNames(d.base, d.baseStem)) {
        const int rank = ListRank(name, d.base, d.baseStem);
        struct stat st;
        if (rank < 0 || ::fstatat(folder, name.c_str(), &st, 0) != 0) continue;
        const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
        if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
        seen.push_back(id);
        d.probed.push_back({rank, name});
    }
    ::close(folder);
    std::sort(d.probed.begin(), d.probed.end());
}

bool ListLookup::scan(std::size_t maxEntries) {
    Impl& d = *d_;
    if (!d.valid || d.listingDone) return true;
    if (!d.listingStarted) {
        d.listingStarted = true;
        d.listing = ::opendir(d.dir.c_str());
        if (!d.listing) {
            d.listingFailed = d.listingDone = true;
            return true;
        }
    }
    static const ListEndings endings;
    for (std::size_t n = 0; n < maxEntries; ++n) {
        const dirent* e = ::readdir(d.listing);
        if (!e) {
            ::closedir(d.listing);
            d.listing = nullptr;
            d.listingDone = true;
            std::sort(d.listed.begin(), d.listed.end());
            return true;
        }
        ++d.entries;
        // Names and d_type only: a stat per entry would make a big folder slow.
        switch (e->d_type) {
        case DT_REG: case DT_LNK: case DT_UNKNOWN: break;
        default: continue;
        }
        const std::string_view name = e->d_name;
        if (!endings.mayBeList(name)) continue;
        const int rank = ListRank(name, d.base, d.baseStem);
        if (rank >= 0) d.listed.push_back({rank, std::string(name)});
    }
    return false;
}

bool ListLookup::scanned() const { return !d_->valid || d_->listingDone; }

std::size_t ListLookup::entriesRead() const { return d_->entries; }

std::vector<ChecksumListMatch> ListLookup::matches() {
    Impl& d = *d_;
    if (!d.valid) return {};
    return d.consult(d.listingDone && !d.listingFailed ? d.listed : d.probed);
}

std::vector<ChecksumListMatch> FindListEntriesFor(const std::string& filePath) {
    ListLookup lookup(filePath);
    lookup.probe();
    lookup.scan();
    return lookup.matches();
}

std::optional<ChecksumListMatch> StrongestListEntry(std::vector<ChecksumListMatch> found) {
    // A list's rank says how surely it means this file; once several do name it, the digest
    // that is hardest to forge is the one worth checking. max_element keeps the first of
    // equals: the better-ranked list, then the earlier line.
    const auto best = std::max_element(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return Strength(a.entry.algorithm) < Strength(b.entry.algorithm);
    });
    if (best == found.end()) return std::nullopt;
    return std::move(*best);
}

std::optional<ChecksumListMatch> FindListEntryFor(const std::string& filePath) {
    return StrongestListEntry(FindListEntriesFor(filePath));
}

