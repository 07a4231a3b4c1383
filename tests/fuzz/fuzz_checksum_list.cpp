// SPDX-License-Identifier: GPL-3.0-or-later
// The checksum-list parser on arbitrary lists under arbitrary list names. The input's
// first line is the list's file name ("\n", "\r", "\\" escapes; it decides the algorithm
// of untagged lines and whether the list is an SFV), the rest is the list. Checks:
//  - every entry is well formed: digest of its algorithm's length in upper-case hex,
//    a name without NUL, lines in order, counts within the number of lines;
//  - the list's name is obeyed: an SFV gives CRC32 entries only, an untagged line in a
//    list named for an algorithm is of that algorithm, a bare digest names the file the
//    list is named after;
//  - lines are independent: each line parsed alone gives what it gave in the list, and
//    the counts of entries, unreadable and unsupported lines add up to the list's;
//  - each entry, written back as md5sum writes it (plain, "*" and escaped forms) and as
//    md5sum --tag writes it, reads back as the same algorithm, digest and name;
//  - the list fed to the parser in pieces (one byte at a time, and pieces of sizes drawn
//    from the input's own bytes, with empty ones between) gives exactly the whole parse.
#include "list_fuzz.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

// The parser fed body in pieces whose sizes come from sizes, in turn and over again.
ChecksumList InPieces(std::string_view body, std::string_view listName, std::string_view sizes) {
    ChecksumListParser parser(listName);
    ChecksumList out;
    for (std::size_t k = 0; !body.empty(); ++k) {
        const std::size_t n =
            sizes.empty() ? 1 : std::size_t(static_cast<unsigned char>(sizes[k % sizes.size()])) % 97;
        if (n == 0) parser.feed({}, out.entries);
        const std::size_t take = std::min(std::max<std::size_t>(n, 1), body.size());
        parser.feed(body.substr(0, take), out.entries);
        body.remove_prefix(take);
    }
    parser.finish(out.entries);
    out.unreadableLines = parser.unreadableLines();
    out.unsupportedLines = parser.unsupportedLines();
    out.firstUnreadableLine = parser.firstUnreadableLine();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace listfuzz;
    const auto [nameLine, body] = SplitFirstLine(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string listName = UnescapeName(nameLine);

    const ChecksumList list = ParseChecksumList(body, listName);
    CheckList(list, body, listName);
    FUZZ_CHECK(SameList(InPieces(body, listName, {}), list));
    FUZZ_CHECK(SameList(InPieces(body, listName, body), list));
    FUZZ_CHECK(SameList(InPieces(body, listName, nameLine), list));

    // Line by line. A blank line first keeps a byte-order mark the line may start with
    // from being taken as the list's own. A clear-signed list's lines depend on where in
    // its armor they stand, so they are not lines of a list of their own.
    if (body.find("-----BEGIN PGP SIGNED MESSAGE-----") == std::string_view::npos) {
    const std::vector<std::string_view> lines = Lines(body);
    std::size_t next = 0;
    int unreadable = 0, unsupported = 0, firstUnreadable = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int lineNo = int(i) + 1;
        const std::string alone = "\n" + std::string(lines[i]);
        const ChecksumList one = ParseChecksumList(alone, listName);
        FUZZ_CHECK(one.entries.size() + std::size_t(one.unreadableLines + one.unsupportedLines) <= 1);
        unreadable += one.unreadableLines;
        unsupported += one.unsupportedLines;
        if (one.unreadableLines && !firstUnreadable) firstUnreadable = lineNo;
        if (one.entries.empty()) continue;
        FUZZ_CHECK(next < list.entries.size());
        ChecksumEntry e = one.entries[0];
        e.line = lineNo;
        FUZZ_CHECK(SameEntry(e, list.entries[next]));
        ++next;
    }
    FUZZ_CHECK(next == list.entries.size());
    FUZZ_CHECK(unreadable == list.unreadableLines);
    FUZZ_CHECK(unsupported == list.unsupportedLines);
    FUZZ_CHECK(firstUnreadable == list.firstUnreadableLine);
    }

    for (const ChecksumEntry& e : list.entries) CheckRewrites(e);
    return 0;
}
