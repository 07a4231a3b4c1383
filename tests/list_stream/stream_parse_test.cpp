// SPDX-License-Identifier: GPL-3.0-or-later
// The checksum-list parser fed in pieces: every split of awkward lists (byte-order marks,
// CR LF, escapes, lines without a break, SFV and per-file lists, NULs) gives exactly the
// whole-buffer parse; lines past the line bound give no entry in either form and are never
// held whole; and StreamChecksumList reads real files of any size through it.
#include "checksum_list.h"
#include "list_file.h"

#include "byte_named_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <ostream>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::string_literals;
using bytefiles::WriteFile;

const std::string kMd5 = "900150983cd24fb0d6963f7d28e17f72"; // of "abc"
const std::string kSha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
constexpr std::size_t kBound = kMaxChecksumLineBytes;

std::string Describe(const ChecksumList& l) {
    std::string out = "entries " + std::to_string(l.entries.size()) + ", unreadable " +
                      std::to_string(l.unreadableLines) + " (first " + std::to_string(l.firstUnreadableLine) +
                      "), unsupported " + std::to_string(l.unsupportedLines);
    for (const ChecksumEntry& e : l.entries) {
        out += "\n  line " + std::to_string(e.line) + " " + AlgorithmName(e.algorithm) + " " + e.digest + " [" +
               (e.name.size() > 40 ? e.name.substr(0, 40) + "..." : e.name) + "]" + (e.binary ? " binary" : "") +
               (e.nameFromList ? " from list" : "");
    }
    return out;
}

// The parser fed these pieces in turn.
ChecksumList Pieces(const std::vector<std::string_view>& pieces, std::string_view listName) {
    ChecksumListParser parser(listName);
    ChecksumList out;
    for (std::string_view p : pieces) parser.feed(p, out.entries);
    parser.finish(out.entries);
    out.unreadableLines = parser.unreadableLines();
    out.unsupportedLines = parser.unsupportedLines();
    out.firstUnreadableLine = parser.firstUnreadableLine();
    return out;
}

ChecksumList InChunksOf(std::string_view bytes, std::size_t chunk, std::string_view listName) {
    std::vector<std::string_view> pieces;
    for (std::size_t at = 0; at < bytes.size(); at += chunk) pieces.push_back(bytes.substr(at, chunk));
    return Pieces(pieces, listName);
}

struct AwkwardList {
    const char* label;
    std::string listName;
    std::string bytes;
    int entries; // what the whole parse gives, so the table itself is checked
    int unreadable;
    int unsupported;
};

const std::vector<AwkwardList>& AwkwardLists() {
    static const std::vector<AwkwardList> lists = {
        {"bom_crlf", "MD5SUMS", "\xEF\xBB\xBF" + kMd5 + "  a\r\n" + kMd5 + " *b c\r\n", 2, 0, 0},
        {"bom_alone", "MD5SUMS", "\xEF\xBB\xBF", 0, 0, 0},
        {"bom_cut_short", "MD5SUMS", "\xEF\xBB", 0, 1, 0},
        {"bom_then_comment", "MD5SUMS", "\xEF\xBB\xBF# made by hand\n" + kMd5 + "  a", 1, 0, 0},
        {"bom_like_start", "MD5SUMS", "\xEF\xBBx\n" + kMd5 + "  a\n", 1, 1, 0},
        {"bom_on_second_line", "MD5SUMS", "\n\xEF\xBB\xBF" + kMd5 + "  a\n" + kMd5 + "  b\n", 1, 1, 0},
        {"escapes", "MD5SUMS",
         "\\" + kMd5 + "  new\\nline\\\\x\\r\n\\MD5 (a\\\\b) = " + kMd5 + "\n\\" + kMd5 + "  bad\\q\n", 2, 1, 0},
        {"cr_lines", "MD5SUMS", "\r\n\r\r\n" + kMd5 + "  ends in cr\r\r\n" + kMd5 + "  plain\r\n", 2, 1, 0},
        {"no_final_break", "MD5SUMS", kMd5 + "  a\n" + kMd5 + "  last", 2, 0, 0},
        {"final_cr_without_lf", "MD5SUMS", kMd5 + "  last\r", 1, 0, 0},
        {"blanks_and_tabs", "MD5SUMS", " \t \n\t" + kMd5 + "  x\n\n\n  # c\n", 1, 0, 0},
        {"tagged_forms", "list",
         "SHA256 (f) = " + kSha256 + "\nSHA256(f)= " + kSha256 + "\nBLAKE2b (f) = " + std::string(128, 'a') +
             "\nMD5 (f) = abc\nMD5 (a (b)) = " + kMd5 + "\nBLAKE3 (f) = " + std::string(64, 'a') + "\n",
         4, 1, 1},
        {"sfv", "x.sfv", "; comment\nfile one.bin 352441C2\r\nbad line\n# also a comment\nz 352441c2", 2, 1, 0},
        {"per_file_list", "linux.iso.md5", kMd5 + "\n" + kMd5 + "\r\n", 2, 0, 0},
        {"nuls", "MD5SUMS", kMd5 + "  a\0b\n"s + "\0\n"s + kMd5 + "  c\n", 1, 2, 0},
        {"bsd_reversed", "MD5SUMS", kMd5 + " name\n" + kMd5 + "\tname\n" + kMd5 + "\n", 2, 1, 0},
        {"unsupported_list", "B3SUMS", std::string(64, 'b') + "  f\n" + std::string(64, 'b') + "  g", 0, 0, 2},
        {"only_breaks", "MD5SUMS", "\n\n\n", 0, 0, 0},
        {"empty", "MD5SUMS", "", 0, 0, 0},
    };
    return lists;
}

void PrintTo(const AwkwardList& c, std::ostream* os) { *os << c.label; }

class AwkwardSplits : public ::testing::TestWithParam<AwkwardList> {};

// Chunks of every size, every split in two and, for the shorter lists, every split in
// three (empty pieces among them) give the whole parse exactly.
TEST_P(AwkwardSplits, EverySplitGivesTheWholeParse) {
    const AwkwardList& c = GetParam();
    const std::string_view bytes = c.bytes;
    const ChecksumList whole = ParseChecksumList(bytes, c.listName);
    ASSERT_EQ(int(whole.entries.size()), c.entries) << Describe(whole);
    ASSERT_EQ(whole.unreadableLines, c.unreadable) << Describe(whole);
    ASSERT_EQ(whole.unsupportedLines, c.unsupported) << Describe(whole);
    const std::string expected = Describe(whole);

    for (std::size_t chunk = 1; chunk <= bytes.size(); ++chunk)
        ASSERT_EQ(Describe(InChunksOf(bytes, chunk, c.listName)), expected) << "chunks of " << chunk;
    for (std::size_t k = 0; k <= bytes.size(); ++k)
        ASSERT_EQ(Describe(Pieces({bytes.substr(0, k), bytes.substr(k)}, c.listName)), expected) << "split at " << k;
    if (bytes.size() > 160) return;
    for (std::size_t i = 0; i <= bytes.size(); ++i)
        for (std::size_t j = i; j <= bytes.size(); ++j)
            ASSERT_EQ(Describe(Pieces({bytes.substr(0, i), bytes.substr(i, j - i), bytes.substr(j)}, c.listName)),
                      expected)
                << "split at " << i << " and " << j;
}

INSTANTIATE_TEST_SUITE_P(Lists, AwkwardSplits, ::testing::ValuesIn(AwkwardLists()),
                         [](const auto& row) { return std::string(row.param.label); });

// The parse's own answers on the lines that straddle pieces, not only agreement.
TEST(StreamParse, LineNumbersAndNamesAcrossPieces) {
    const std::string bytes = "\xEF\xBB\xBF" "\\" + kMd5 + "  two\\nlines\r\n# c\n\n" + kMd5 + " *last\r";
    const ChecksumList l = InChunksOf(bytes, 1, "MD5SUMS");
    ASSERT_EQ(l.entries.size(), 2u) << Describe(l);
    EXPECT_EQ(l.entries[0].line, 1);
    EXPECT_EQ(l.entries[0].name, "two\nlines");
    EXPECT_EQ(l.entries[1].line, 4);
    EXPECT_EQ(l.entries[1].name, "last");
    EXPECT_TRUE(l.entries[1].binary);
}

// ---- lines past the bound ----

struct LongLine {
    const char* label;
    std::string listName;
    std::string line; // followed in the list by one ordinary entry line
    int entries;      // of the long line: 0 or 1
    int unreadable;   // of the long line
};

std::vector<LongLine> LongLines() {
    const std::string name = std::string(kBound - kMd5.size() - 2, 'n');
    return {
        {"entry_at_the_bound", "MD5SUMS", kMd5 + "  " + name + "\n", 1, 0},
        {"entry_at_the_bound_crlf", "MD5SUMS", kMd5 + "  " + name + "\r\n", 1, 0},
        {"entry_one_past", "MD5SUMS", kMd5 + "  " + name + "x\n", 0, 1},
        {"entry_far_past", "MD5SUMS", kMd5 + "  " + name + name + "\n", 0, 1},
        {"tagged_past", "list", "MD5 (" + name + ") = " + kMd5 + "\n", 0, 1},
        {"blanks", "MD5SUMS", std::string(kBound + 5, ' ') + "\n", 0, 0},
        {"blanks_crlf", "MD5SUMS", std::string(kBound + 5, '\t') + "\r\n", 0, 0},
        {"blanks_two_crs", "MD5SUMS", std::string(kBound + 5, ' ') + "\r\r\n", 0, 1},
        {"blanks_then_cr_inside", "MD5SUMS", std::string(kBound + 5, ' ') + "\rx\n", 0, 1},
        {"comment_after_blanks", "MD5SUMS", std::string(kBound, ' ') + "#" + std::string(10, 'x') + "\n", 0, 0},
        {"sfv_semicolon", "a.sfv", "  ;" + std::string(kBound, 'x') + "\n", 0, 0},
        {"semicolon_outside_sfv", "MD5SUMS", "  ;" + std::string(kBound, 'x') + "\n", 0, 1},
        {"nuls_without_break", "MD5SUMS", std::string(kBound + 9, '\0') + "\n", 0, 1},
    };
}

void PrintTo(const LongLine& c, std::ostream* os) { *os << c.label; }

class LongLineForms : public ::testing::TestWithParam<LongLine> {};

// Each long line in both forms, whole and in pieces of 1 byte, 4 KiB and two pieces split
// near the bound, the line's end and its start: the same answer, and the next line keeps
// its number.
TEST_P(LongLineForms, SameInEveryFormAndNeverHeldWhole) {
    const LongLine& c = GetParam();
    const bool sfv = c.listName.ends_with(".sfv");
    const std::string bytes = c.line + (sfv ? "after 352441C2\n" : kMd5 + "  after\n");
    const ChecksumList whole = ParseChecksumList(bytes, c.listName);
    ASSERT_EQ(int(whole.entries.size()), c.entries + 1) << Describe(whole);
    EXPECT_EQ(whole.unreadableLines, c.unreadable);
    EXPECT_EQ(whole.firstUnreadableLine, c.unreadable ? 1 : 0);
    EXPECT_EQ(whole.entries.back().line, 2);
    EXPECT_EQ(whole.entries.back().name, "after");
    const std::string expected = Describe(whole);

    EXPECT_EQ(Describe(InChunksOf(bytes, 1, c.listName)), expected) << "1-byte pieces";
    EXPECT_EQ(Describe(InChunksOf(bytes, 4096, c.listName)), expected) << "4 KiB pieces";
    const std::size_t end = c.line.size();
    for (std::size_t k : {std::size_t(0), std::size_t(1), std::size_t(2), std::size_t(3), kBound - 1, kBound,
                          kBound + 1, kBound + 2, kBound + 3, end - 3, end - 2, end - 1, end, end + 1}) {
        if (k > bytes.size()) continue;
        const std::string_view all = bytes;
        EXPECT_EQ(Describe(Pieces({all.substr(0, k), all.substr(k)}, c.listName)), expected) << "split at " << k;
    }

    ChecksumListParser parser(c.listName);
    std::vector<ChecksumEntry> out;
    std::size_t held = 0;
    for (std::size_t at = 0; at < c.line.size(); at += 4096) {
        parser.feed(std::string_view(c.line).substr(at, 4096), out);
        held = std::max(held, parser.heldBytes());
    }
    EXPECT_LE(held, kBound + 1);
}

INSTANTIATE_TEST_SUITE_P(Lines, LongLineForms, ::testing::ValuesIn(LongLines()),
                         [](const auto& row) { return std::string(row.param.label); });

// A list with no line break at all, many times the bound, fed as a reader would: what is
// held stays within the bound.
TEST(StreamParse, NoLineBreakIsReadInBoundedMemory) {
    ChecksumListParser parser("MD5SUMS");
    std::vector<ChecksumEntry> out;
    const std::string piece(64 << 10, 'z');
    std::size_t held = 0;
    for (int i = 0; i < 100; ++i) { // 6.4 MiB
        parser.feed(piece, out);
        held = std::max(held, parser.heldBytes());
    }
    parser.finish(out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(parser.unreadableLines(), 1);
    EXPECT_LE(held, kBound + 1);
    EXPECT_EQ(parser.heldBytes(), 0u);
}

// ---- lists on disk ----

struct TempDir : bytefiles::TempDir {
    TempDir() : bytefiles::TempDir("list-stream") {}
};

// count lines cycling over a few forms (GNU, binary, tagged, a comment, a bad line),
// written in pieces so that the test itself stays small.
bool WriteBigList(const std::string& path, int count) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::string out;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 5) {
        case 0: out += kMd5 + "  folder/file " + n + ".txt\n"; break;
        case 1: out += kMd5 + " *file-" + n + ".bin\r\n"; break;
        case 2: out += "MD5 (tagged " + n + ") = " + kMd5 + "\n"; break;
        case 3: out += "# comment " + n + "\n"; break;
        case 4: out += "not a line " + n + "\n"; break;
        }
        if (out.size() > (1u << 20)) {
            ok = ::write(fd, out.data(), out.size()) == ssize_t(out.size());
            out.clear();
        }
    }
    ok = ok && ::write(fd, out.data(), out.size()) == ssize_t(out.size());
    return ::close(fd) == 0 && ok;
}

// A list past the 16 MiB a whole read takes: read in pieces, it gives what the whole
// parse of its bytes gives, each hand-over holding the entries of at most 64 KiB.
TEST(StreamList, ListPastTheWholeReadLimit) {
    TempDir dir;
    const std::string path = dir / "MD5SUMS";
    ASSERT_TRUE(WriteBigList(path, 500000));
    const std::string bytes = bytefiles::ReadFile(path);
    ASSERT_GT(std::int64_t(bytes.size()), kMaxChecksumListBytes);
    EXPECT_EQ(ReadChecksumList(path).status, ChecksumListStatus::TooLarge); // the whole read keeps its limit

    ChecksumListParser parser(path);
    ChecksumList streamed;
    std::size_t largest = 0;
    int error = -1;
    const auto status = StreamChecksumList(
        path, parser,
        [&](std::vector<ChecksumEntry>& entries) {
            largest = std::max(largest, entries.size());
            for (ChecksumEntry& e : entries) streamed.entries.push_back(std::move(e));
            return true;
        },
        error);
    ASSERT_EQ(status, ChecksumListStatus::Ok);
    EXPECT_EQ(error, 0);
    streamed.unreadableLines = parser.unreadableLines();
    streamed.unsupportedLines = parser.unsupportedLines();
    streamed.firstUnreadableLine = parser.firstUnreadableLine();
    const ChecksumList whole = ParseChecksumList(bytes, path);
    ASSERT_EQ(whole.entries.size(), 300000u);
    EXPECT_EQ(whole.unreadableLines, 100000);
    EXPECT_EQ(Describe(streamed), Describe(whole));
    EXPECT_LE(largest, (64u << 10) / 40 + 1); // no line here is shorter than 40 bytes
}

// take saying no, and the stop flag, end the reading at once.
TEST(StreamList, StopsWhenTold) {
    TempDir dir;
    const std::string path = dir / "MD5SUMS";
    ASSERT_TRUE(WriteBigList(path, 100000));
    int calls = 0, error = 0;
    ChecksumListParser refusing(path);
    EXPECT_EQ(StreamChecksumList(path, refusing, [&](std::vector<ChecksumEntry>&) { return ++calls, false; }, error),
              ChecksumListStatus::Ok);
    EXPECT_EQ(calls, 1);
    const std::atomic<bool> stop{true};
    ChecksumListParser stopped(path);
    calls = 0;
    EXPECT_EQ(StreamChecksumList(
                  path, stopped, [&](std::vector<ChecksumEntry>&) { return ++calls, true; }, error, &stop),
              ChecksumListStatus::Ok);
    EXPECT_EQ(calls, 0);
}

// What the whole read refuses, the read in pieces refuses the same way, without blocking
// on a FIFO; a list it can read but finds no line break in is read to its end.
struct RefusedCase {
    const char* label;
    std::function<std::string(const TempDir&)> make; // the list's path
    ChecksumListStatus status;
    int error;
};

class StreamStatus : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(StreamStatus, AsTheWholeRead) {
    const RefusedCase& c = GetParam();
    TempDir dir;
    const std::string path = c.make(dir);
    ASSERT_FALSE(path.empty());
    ChecksumListParser parser(path);
    int error = -1, calls = 0;
    EXPECT_EQ(StreamChecksumList(path, parser, [&](std::vector<ChecksumEntry>&) { return ++calls, true; }, error),
              c.status);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(calls, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, StreamStatus,
    ::testing::Values(
        RefusedCase{"missing", [](const TempDir& d) { return d / "none"; }, ChecksumListStatus::NotFound, ENOENT},
        RefusedCase{"missing_folder", [](const TempDir& d) { return d / "no/MD5SUMS"; }, ChecksumListStatus::NotFound,
                    ENOENT},
        RefusedCase{"folder", [](const TempDir& d) { return d.path(); }, ChecksumListStatus::NotRegular, 0},
        RefusedCase{"fifo",
                    [](const TempDir& d) { return ::mkfifo((d / "p").c_str(), 0644) == 0 ? d / "p" : ""; },
                    ChecksumListStatus::NotRegular, 0},
        RefusedCase{"device", [](const TempDir&) { return "/dev/null"s; }, ChecksumListStatus::NotRegular, 0},
        RefusedCase{"sparse_without_breaks",
                    [](const TempDir& d) {
                        const std::string p = d / "MD5SUMS";
                        return WriteFile(p, "") && ::truncate(p.c_str(), 40 << 20) == 0 ? p : "";
                    },
                    ChecksumListStatus::Ok, 0}),
    [](const auto& row) { return std::string(row.param.label); });

// A list we may not read, as a user who is not its owner (root reads anything: the child
// drops to nobody first).
TEST(StreamList, NoAccess) {
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string path = dir / "MD5SUMS";
    ASSERT_TRUE(WriteFile(path, kMd5 + "  a\n"));
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        ChecksumListParser parser(path);
        int error = 0;
        const auto status = StreamChecksumList(path, parser, [](std::vector<ChecksumEntry>&) { return true; }, error);
        ::_exit(status == ChecksumListStatus::NoAccess && error == EACCES ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
