// SPDX-License-Identifier: GPL-3.0-or-later
#include "checksum_list.h"
#include "list_file.h"
#include "list_lookup.h"
#include "hex.h"
#include "provider.h"
#include "support.h"
#include "byte_named_files.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace {

using CA = Algorithm;

// Fixes the folder label once, so a test just declares a TempDir. Tests assert isValid() before
// they write anything under path(), since a folder that was not made would send the later writes
// to a wrong place.
struct TempDir : bytefiles::TempDir {
    TempDir() : bytefiles::TempDir("checksum-list") {}
};
std::string DirPath(const TempDir& dir) { return dir.path(); }
using bytefiles::ReadFile;
using bytefiles::RunTool;
using bytefiles::WriteFile;
using dt::Upper;

// Upper-case reference digest computed outside the parser's code.
std::string ReferenceHex(CA algorithm, const std::string& data) {
    // CRC32 goes through the bitwise routine instead of dt::ReferenceHex. "%08X" pads to the eight
    // upper-case digits an entry's digest has, so a CRC of 0x1A gives "0000001A"; the nine-byte
    // buffer is those eight digits and the NUL.
    if (algorithm == CA::CRC32) {
        char buf[9];
        std::snprintf(buf, sizeof buf, "%08X",
                      dt::BitwiseCrc32(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
        return buf;
    }
    return dt::ReferenceHex(algorithm, data.data(), data.size());
}

// Makes file names readable in failure messages by writing bytes outside printable ASCII as \xNN.
// The backslash is escaped too (as \x5C), so two different names never give the same text, and
// comparing two Printable() results is as strict as comparing the names.
std::string Printable(const std::string& s) {
    std::string out;
    // Taking each byte as unsigned char matters for names such as "bad\xFF\xFE.bin": a negative
    // char would be widened before formatting, and %02X would then print more than two digits for
    // it.
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F && c != '\\') out += char(c);
        else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// Lists written by the real tools on this machine, read back.

// Names a checksum list has to survive. The escaped ones (newline, CR, backslash) are
// where coreutils starts the line with "\".
const std::vector<std::string> kAwkwardNames = {
    "plain.txt",
    "with space.bin",
    "  two leading blanks",
    "trailing blank ",
    "q\"uo'te",
    "new\nline",
    "back\\slash",
    "\\",
    "cr\rname",
    "ends in cr\r",
    "bad\xFF\xFE.bin",
    "\xE5\x90\x8D\xE5\xAD\x97.txt", // UTF-8 Chinese
    "-dash",
    "paren) = x",
    "*star",
    "#hash",
    ";semi",
    "deadbeef",
};

// What a tool that writes names unescaped (rhash) can put in a list that reads back: one
// line per name; no CR at the end, which reads as a CR LF ending; in an SFV the CRC after
// the last blank and ';' and '#' lines as comments. rhash also turns backslashes into
// slashes.
bool SfvSafe(const std::string& name) {
    // The name must not be empty, as back() on an empty string is undefined. Of kAwkwardNames
    // seven are refused: the ones with a newline or backslash, the trailing blank, the CR at the
    // end, and those starting with '#' or ';'. "cr\rname" passes, because a CR inside the name
    // does not touch the line ending.
    return name.find_first_of("\n\\") == std::string::npos && name.back() != ' ' && name.back() != '\r' &&
           name[0] != '#' && name[0] != ';';
}

// One command line and what its output must read back as. The rows are filled by position, and the
// three flags at the end are all bool, so swapping two of them still compiles and just makes the
// row expect the wrong thing.
struct ToolCase {
    const char* label;
    // Each row ends its arguments with "--", without which the file "-dash" would be taken for an
    // option by the tool.
    std::vector<std::string> argv; // the file names follow
    // Part of the input, not just a place to write: the same b2sum -l 256 output is expected as
    // BLAKE2b256 entries in "B2SUMS" but as unsupported lines in "B3SUMS".
    const char* listName;
    // For a row marked unsupported this value is a filler, as the test returns before comparing
    // any algorithm.
    CA algorithm;
    bool binary;       // the mode flag each entry must carry
    bool sfvSafeNames; // only names an SFV-style tool can write
    bool unsupported;  // an algorithm we lack: every line counted, none read
};

// A row whose command cannot be run fails the test, it is not skipped. Labels become part of the
// gtest name, so they must be unique and made of letters, digits and underscores. Tagged output is
// expected with the binary flag set even though its lines carry no '*', and so are the OpenSSL
// rows.
const ToolCase kToolCases[] = {
    {"md5sum", {"md5sum", "--"}, "MD5SUMS", CA::MD5, false, false, false},
    {"md5sumBinary", {"md5sum", "-b", "--"}, "files.md5", CA::MD5, true, false, false},
    {"md5sumTag", {"md5sum", "--tag", "--"}, "tagged.list", CA::MD5, true, false, false},
    {"sha1sum", {"sha1sum", "--"}, "SHA1SUMS", CA::SHA1, false, false, false},
    {"sha256sumTag", {"sha256sum", "--tag", "--"}, "tagged.list", CA::SHA256, true, false, false},
    {"sha256sumByLength", {"sha256sum", "--"}, "unnamed.list", CA::SHA256, false, false, false},
    {"sha384sum", {"sha384sum", "--"}, "SHA384SUMS", CA::SHA384, false, false, false},
    {"sha512sum", {"sha512sum", "--"}, "sha512sums.txt", CA::SHA512, false, false, false},
    {"cksumSha512", {"cksum", "-a", "sha512", "--"}, "cksum.out", CA::SHA512, true, false, false},
    {"cksumSha1", {"cksum", "-a", "sha1", "--"}, "cksum.out", CA::SHA1, true, false, false},
    {"cksumMd5Untagged", {"cksum", "-a", "md5", "--untagged", "--"}, "untagged.out", CA::MD5, false, false, false},
    {"rhashSfv", {"rhash", "--sfv", "--"}, "release.sfv", CA::CRC32, false, true, false},
    {"rhashSimpleCrc", {"rhash", "--simple", "--crc32", "--"}, "crc.list", CA::CRC32, false, true, false},
    {"rhashBsdCrc", {"rhash", "--bsd", "--crc32", "--"}, "crc.list", CA::CRC32, true, true, false},
    {"rhashBsdMd4", {"rhash", "--bsd", "--md4", "--"}, "md4.list", CA::MD4, true, true, false},
    {"rhashSimpleMd4ByName", {"rhash", "--simple", "--md4", "--"}, "files.md4", CA::MD4, false, true, false},
    {"b2sum", {"b2sum", "--"}, "B2SUMS", CA::BLAKE2b512, false, false, false},
    {"b2sumL256", {"b2sum", "-l", "256", "--"}, "B2SUMS", CA::BLAKE2b256, false, false, false},
    {"b2sumL128", {"b2sum", "-l", "128", "--"}, "files.b2", CA::BLAKE2b128, false, false, false},
    {"b2sumL8", {"b2sum", "-l", "8", "--"}, "files.blake2b", CA::BLAKE2b8, false, false, false},
    {"b2sumTag", {"b2sum", "--tag", "--"}, "tagged.list", CA::BLAKE2b512, true, false, false},
    {"b2sumTagL256", {"b2sum", "--tag", "-l", "256", "--"}, "tagged.list", CA::BLAKE2b256, true, false, false},
    {"b2sumInB3Sums", {"b2sum", "-l", "256", "--"}, "B3SUMS", CA::MD5, false, false, true},
    {"sha224sum", {"sha224sum", "--"}, "SHA224SUMS", CA::SHA224, false, false, false},
    {"sha224sumTag", {"sha224sum", "--tag", "--"}, "tagged.list", CA::SHA224, true, false, false},
    {"cksumSha224", {"cksum", "-a", "sha224", "--"}, "cksum.out", CA::SHA224, true, false, false},
    {"cksumBlake2b", {"cksum", "-a", "blake2b", "--"}, "cksum.out", CA::BLAKE2b512, true, false, false},
    {"cksumBlake2bL256", {"cksum", "-a", "blake2b", "-l", "256", "--"}, "cksum.out", CA::BLAKE2b256, true, false, false},
    {"cksumSm3", {"cksum", "-a", "sm3", "--"}, "cksum.out", CA::SM3, true, false, false},
    {"cksumSm3Untagged", {"cksum", "-a", "sm3", "--untagged", "--"}, "files.sm3", CA::SM3, false, false, false},
    // OpenSSL and xxhsum write names as they are, so only names one line can hold.
    {"opensslSha3_256", {"openssl", "dgst", "-sha3-256", "--"}, "out.list", CA::SHA3_256, true, true, false},
    {"opensslSha3_256R", {"openssl", "dgst", "-sha3-256", "-r", "--"}, "files.sha3-256", CA::SHA3_256, true, true, false},
    {"opensslSha3_512R", {"openssl", "dgst", "-sha3-512", "-r", "--"}, "SHA3SUMS", CA::SHA3_512, true, true, false},
    {"opensslSha3_224", {"openssl", "dgst", "-sha3-224", "--"}, "out.list", CA::SHA3_224, true, true, false},
    {"opensslSha3_384R", {"openssl", "dgst", "-sha3-384", "-r", "--"}, "x.sha3-384", CA::SHA3_384, true, true, false},
    {"opensslSha512_224", {"openssl", "dgst", "-sha512-224", "--"}, "out.list", CA::SHA512_224, true, true, false},
    {"opensslSha512_224R", {"openssl", "dgst", "-sha512-224", "-r", "--"}, "x.sha512-224", CA::SHA512_224, true, true, false},
    {"opensslSha512_256", {"openssl", "dgst", "-sha512-256", "--"}, "out.list", CA::SHA512_256, true, true, false},
    {"opensslSha224", {"openssl", "dgst", "-sha224", "--"}, "out.list", CA::SHA224, true, true, false},
    {"opensslBlake2s", {"openssl", "dgst", "-blake2s256", "--"}, "out.list", CA::BLAKE2s256, true, true, false},
    {"opensslBlake2sR", {"openssl", "dgst", "-blake2s256", "-r", "--"}, "x.blake2s", CA::BLAKE2s256, true, true, false},
    {"opensslBlake2b", {"openssl", "dgst", "-blake2b512", "--"}, "out.list", CA::BLAKE2b512, true, true, false},
    {"opensslSm3", {"openssl", "dgst", "-sm3", "--"}, "out.list", CA::SM3, true, true, false},
    {"xxhsumH0", {"xxhsum", "-H0", "--"}, "files.xxh32", CA::XXH32, false, true, false},
    {"xxhsumH1", {"xxhsum", "-H1", "--"}, "files.xxh64", CA::XXH64, false, true, false},
    {"xxhsumH2", {"xxhsum", "-H2", "--"}, "files.xxh128", CA::XXH128, false, true, false},
    {"xxhsumH3", {"xxhsum", "-H3", "--"}, "out.list", CA::XXH3, true, true, false},
    {"xxhsumTagH1", {"xxhsum", "--tag", "-H1", "--"}, "out.list", CA::XXH64, true, true, false},
    {"xxhsumTagH2", {"xxhsum", "--tag", "-H2", "--"}, "out.list", CA::XXH128, true, true, false},
    {"xxhsumTagH0", {"xxhsum", "--tag", "-H0", "--"}, "out.list", CA::XXH32, true, true, false},
};

class ToolLists : public ::testing::TestWithParam<ToolCase> {};

// Writes a file per usable name, lets the real tool write a list of them, reads that list back and
// ticks off each entry against the map of what was written. The digest is checked twice: against a
// reference computed apart from the parser, and against what DigestBytes gives for the same
// content.
TEST_P(ToolLists, EveryFileReadsBackWithItsDigest) {
    const ToolCase& c = GetParam();
    TempDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string dir = DirPath(tmp);
    std::map<std::string, std::string> files; // name -> content
    std::vector<std::string> argv = c.argv;
    int i = 0;
    for (const std::string& name : kAwkwardNames) {
        if (c.sfvSafeNames && !SfvSafe(name)) continue;
        // Every file gets different content, so a digest attached to the wrong name shows up as a
        // mismatch. The counter advances for written files only: the first is "content 0 of
        // plain.txt".
        const std::string content = "content " + std::to_string(i++) + " of " + name;
        ASSERT_TRUE(WriteFile(dir + "/" + name, content)) << Printable(name);
        files[name] = content;
        // Names are passed without their folder, so the list holds bare names; ChecksumEntryPath
        // has to put the folder back before the file can be opened further down.
        argv.push_back(name);
    }
    const std::string listPath = dir + "/" + c.listName;
    ASSERT_TRUE(RunTool(dir, argv, c.listName)) << c.label;

    const ChecksumListFile read = ReadChecksumList(listPath);
    ASSERT_EQ(read.status, ChecksumListStatus::Ok);
    const ChecksumList& list = read.list;
    // Holds for the unsupported row as well: a line with an algorithm that cannot be computed is
    // counted apart and is not an unreadable one.
    EXPECT_EQ(list.unreadableLines, 0) << "first at line " << list.firstUnreadableLine << " of\n"
                                       << Printable(ReadFile(listPath));
    if (c.unsupported) {
        EXPECT_TRUE(list.entries.empty());
        EXPECT_EQ(list.unsupportedLines, int(files.size()));
        return;
    }
    EXPECT_EQ(list.unsupportedLines, 0);
    // Equal sizes together with the erase at the end of the loop prove that each file is named
    // exactly once: a name listed twice would not be found in the map the second time.
    ASSERT_EQ(list.entries.size(), files.size()) << Printable(ReadFile(listPath));
    for (const ChecksumEntry& e : list.entries) {
        SCOPED_TRACE(Printable(e.name));
        const auto it = files.find(e.name);
        // Has to be an ASSERT, because the checks below dereference the iterator.
        ASSERT_NE(it, files.end());
        EXPECT_EQ(e.algorithm, c.algorithm);
        EXPECT_EQ(e.digest, ReferenceHex(c.algorithm, it->second));
        // What our provider computes for the file is what the tool wrote.
        EXPECT_EQ(HexUpper(DigestBytes(e.algorithm, it->second.data(), it->second.size())).toStdString(), e.digest);
        EXPECT_EQ(e.binary, c.binary);
        // Every line here carries its own name, so none may be marked as having taken it from the
        // name of the list.
        EXPECT_FALSE(e.nameFromList);
        // The name, taken under the list's folder, opens the file it was made from.
        EXPECT_EQ(ReadFile(ChecksumEntryPath(listPath, e.name)), it->second);
        // Must stay the last step of the loop body, since erasing invalidates the iterator whose
        // content the checks above read.
        files.erase(it);
    }
}

// The label is the last part of the test name, which gives for example
// ChecksumList/ToolLists.EveryFileReadsBackWithItsDigest/md5sum and lets one tool be run by
// filter.
INSTANTIATE_TEST_SUITE_P(ChecksumList, ToolLists, ::testing::ValuesIn(kToolCases),
                         [](const auto& row) { return std::string(row.param.label); });

// ---------------------------------------------------------------------------------------
// Hand-written lines.

const std::string kMd5Empty = "D41D8CD98F00B204E9800998ECF8427E";
const std::string kSha1Empty = "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709";
const std::string kSha256Empty = "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855";
// The lower-case forms go into the list texts and the upper-case ones are what the entries must
// hold, so most rows also check that digests are turned to upper case.
const std::string kMd5Lower = "d41d8cd98f00b204e9800998ecf8427e";
const std::string kSha256Lower = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
// 128 digits, the same length as a SHA512 digest. That makes it fit to show that the name "B2SUMS"
// decides for BLAKE2b where the length alone cannot.
const std::string kB2Empty = "786a02f742015903c6c6fd852552d272912f4740e15847618a86e217f71f5419"
                             "d25e1031afee585313896444934eb04b903a685b1448b755d56f701afe9be2ce";

// What one entry must look like. The last two members default to false, so an ordinary line needs
// four values, while a tagged or '*' line adds true and a bare digest adds false, true.
struct Expected {
    CA algorithm;
    std::string digest;
    // The name after escapes are undone: the text a\\b\nc\rd on a line starting with a backslash
    // is expected here with a real backslash, newline and CR.
    std::string name;
    int line;
    bool binary = false;
    bool nameFromList = false;
};

struct LinesCase {
    const char* label;
    const char* listName;
    // A std::string and not a C string, since "NulInAName" has a NUL inside; its row uses the s
    // suffix so that the literal is not cut off there.
    std::string bytes;
    std::vector<Expected> entries;
    int unreadable = 0;
    int firstUnreadable = 0;
    int unsupported = 0;
};

// The rows pin down when a digest's length is enough. 32 digits mean MD5 unless the list name says
// MD4, MD2 or XXH128; 56 and 16 digits fit several algorithms and are unreadable without a telling
// name. Eight digits count as CRC32 only with a proper separator and mode character, so cksum's
// "12345678 1 b" is refused. A list name can also exclude: 32 digits in "SHA256SUMS" are
// unreadable, not MD5, though a tag on the line overrides the name.
const LinesCase kLinesCases[] = {
    {"BomAndCrLf", "list", "\xEF\xBB\xBF" + kMd5Lower + "  a\r\n" + kSha1Empty + " *b\r\n",
     {{CA::MD5, kMd5Empty, "a", 1}, {CA::SHA1, kSha1Empty, "b", 2, true}}},
    {"BomOnlyAtTheStart", "list", kMd5Lower + "  a\n\xEF\xBB\xBF" + kMd5Lower + "  b\n",
     {{CA::MD5, kMd5Empty, "a", 1}}, 1, 2},
    {"BlankAndCommentLines", "list", "\n   \n# comment\n\t\r\n  # indented comment\n" + kMd5Lower + "  a\n",
     {{CA::MD5, kMd5Empty, "a", 6}}},
    {"LastLineWithoutNewline", "list", kMd5Lower + "  a\n" + kMd5Lower + "  b",
     {{CA::MD5, kMd5Empty, "a", 1}, {CA::MD5, kMd5Empty, "b", 2}}},
    {"Garbage", "list", "hello world\n\x01\x02\x03\n" + kMd5Lower + "  a\n(x) = 12\n",
     {{CA::MD5, kMd5Empty, "a", 3}}, 3, 1},
    {"UpperAndMixedCaseDigests", "list", kMd5Empty + "  a\nD41d8Cd98F00b204E9800998eCF8427e  b\n",
     {{CA::MD5, kMd5Empty, "a", 1}, {CA::MD5, kMd5Empty, "b", 2}}},
    {"LeadingBlanksBeforeTheDigest", "list", "  \t" + kMd5Lower + "  a\n", {{CA::MD5, kMd5Empty, "a", 1}}},
    {"NameKeepsItsBlanks", "list", kMd5Lower + "    two blanks and trailing  \n",
     {{CA::MD5, kMd5Empty, "  two blanks and trailing  ", 1}}},
    {"BsdReversedForm", "list", kMd5Lower + " a b\n", {{CA::MD5, kMd5Empty, "a b", 1}}},
    {"TabSeparator", "list", kMd5Lower + "\t*a\n", {{CA::MD5, kMd5Empty, "a", 1, true}}},
    {"DigestOfNoKnownLength", "list", kMd5Lower.substr(1) + "  a\n" + kMd5Lower + "0  b\n", {}, 2, 1},
    {"DigestNotHex", "list", "g41d8cd98f00b204e9800998ecf8427e  a\n", {}, 1, 1},
    {"DigestTooShortForTheListName", "SHA256SUMS", kMd5Lower + "  a\n" + kSha256Lower + "  b\n",
     {{CA::SHA256, kSha256Empty, "b", 2}}, 1, 1},
    {"ListNameChoosesMd4", "files.md4", kMd5Lower + "  a\n", {{CA::MD4, kMd5Empty, "a", 1}}},
    {"ListNameChoosesMd2CaseInsensitive", "FILES.MD2SUM", kMd5Lower + "  a\n", {{CA::MD2, kMd5Empty, "a", 1}}},
    {"TagBeatsListName", "SHA256SUMS", "MD5 (a) = " + kMd5Lower + "\n", {{CA::MD5, kMd5Empty, "a", 1, true}}},
    {"Tags", "list",
     "MD4 (a) = " + kMd5Lower + "\nMD2 (b) = " + kMd5Lower + "\nsha1 (c) = " + kSha1Empty +
         "\nSHA2-256(d)= " + kSha256Lower + "\nCRC32   (e) = cafebabe\n",
     {{CA::MD4, kMd5Empty, "a", 1, true},
      {CA::MD2, kMd5Empty, "b", 2, true},
      {CA::SHA1, kSha1Empty, "c", 3, true},
      {CA::SHA256, kSha256Empty, "d", 4, true},
      {CA::CRC32, "CAFEBABE", "e", 5, true}}},
    {"TagNameEndsAtTheLastParen", "list", "MD5 (a) = (b)) = " + kMd5Lower + "\n",
     {{CA::MD5, kMd5Empty, "a) = (b)", 1, true}}},
    {"TagWithDigestOfWrongLength", "list",
     "SHA256 (a) = " + kMd5Lower + "\nMD5 (b) = " + kSha256Lower + "\nMD5 (c) = \n", {}, 3, 1},
    {"TruncatedLines", "MD5SUMS",
     kMd5Lower + "\n" + kMd5Lower.substr(0, 20) + "\n" + kMd5Lower + "  \n" + kMd5Lower + " *\n" +
         "MD5 (a\nMD5 (a) = " + kMd5Lower.substr(0, 20) + "\nMD5 (a)\n\\\n",
     {}, 8, 1},
    {"BareDigestNamesTheFileTheListIsNamedAfter", "linux.iso.sha256", kSha256Lower + "\r\n",
     {{CA::SHA256, kSha256Empty, "linux.iso", 1, false, true}}},
    {"BareDigestInAFolderListIsUnreadable", "SHA256SUMS", kSha256Lower + "\n", {}, 1, 1},
    {"Escapes", "list",
     "\\" + kMd5Lower + "  a\\\\b\\nc\\rd\n\\MD5 (e\\\\f) = " + kMd5Lower + "\n" + kMd5Lower + "  g\\h\n",
     {{CA::MD5, kMd5Empty, "a\\b\nc\rd", 1}, {CA::MD5, kMd5Empty, "e\\f", 2, true}, {CA::MD5, kMd5Empty, "g\\h", 3}}},
    {"BadEscapes", "list", "\\" + kMd5Lower + "  a\\tb\n\\" + kMd5Lower + "  a\\\n\\MD5 (x\\) = " + kMd5Lower + "\n",
     {}, 3, 1},
    {"NulInAName", "list", kMd5Lower + "  a\0b\n"s + kMd5Lower + "  c\n", {{CA::MD5, kMd5Empty, "c", 2}}, 1, 1},
    {"PosixCksumIsNotCrc32", "list", "4294967295 0 a\n12345678 1 b\n3895519217 1 back\\slash\n", {}, 3, 1},
    {"Crc32ByLengthNeedsTheModeFlag", "list", "cafebabe  a\ncafebabe *b\n",
     {{CA::CRC32, "CAFEBABE", "a", 1}, {CA::CRC32, "CAFEBABE", "b", 2, true}}},
    {"UnsupportedTagsAreCountedApart", "list",
     "BLAKE3 (a) = " + kSha256Lower + "\nK12 (b) = d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f\n" +
         "BLAKE3 (c) = zz\n",
     {}, 1, 3, 2},
    {"NewerTagsAreEntries", "list",
     "BLAKE2b (a) = " + kB2Empty + "\nSHA224 (b) = d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f\n" +
         "SHA2-512/256(c)= " + kSha256Lower + "\nXXH3 (d) = 2d06800538d394c2\nBLAKE2b-256 (e) = " + kSha256Lower +
         "\nBLAKE2b (f) = " + kSha256Lower + "\n",
     {{CA::BLAKE2b512, Upper(kB2Empty), "a", 1, true},
      {CA::SHA224, "D14A028C2A3A2BC9476102BB288234C415A2B01F828EA62AC5B3E42F", "b", 2, true},
      {CA::SHA512_256, kSha256Empty, "c", 3, true},
      {CA::XXH3, "2D06800538D394C2", "d", 4, true},
      {CA::BLAKE2b256, kSha256Empty, "e", 5, true}},
     1, 6},
    {"UntaggedB2sumIsNotTakenForSha512", "B2SUMS", kB2Empty + "  a\n", {{CA::BLAKE2b512, Upper(kB2Empty), "a", 1}}},
    {"B2sumsHoldAnyLength", "B2SUMS", kSha256Lower + "  a\n" + kMd5Lower + "  b\nab  c\n" + kB2Empty + "0  d\n",
     {{CA::BLAKE2b256, kSha256Empty, "a", 1}, {CA::BLAKE2b128, kMd5Empty, "b", 2}, {CA::BLAKE2b8, "AB", "c", 3}},
     1, 4},
    {"FiftySixDigitsAreNotGuessed", "list", "d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f  a\n", {}, 1, 1},
    {"FiftySixDigitsInASha224List", "SHA224SUMS", "d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f  a\n",
     {{CA::SHA224, "D14A028C2A3A2BC9476102BB288234C415A2B01F828EA62AC5B3E42F", "a", 1}}},
    {"FiftySixDigitsInASha3List", "x.iso.sha3-224", "d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f\n",
     {{CA::SHA3_224, "D14A028C2A3A2BC9476102BB288234C415A2B01F828EA62AC5B3E42F", "x.iso", 1, false, true}}},
    {"Sha3ListOfOneLengthOnly", "x.sha3-256", kB2Empty + "  a\n", {}, 1, 1},
    {"SixteenDigitsAreNotGuessed", "list", "2d06800538d394c2  a\n", {}, 1, 1},
    {"SixteenDigitsInAnXxh64List", "files.xxh64", "2d06800538d394c2  a\n", {{CA::XXH64, "2D06800538D394C2", "a", 1}}},
    {"Md5LengthStaysMd5", "list", kMd5Lower + "  a\n", {{CA::MD5, kMd5Empty, "a", 1}}},
    {"Xxh128ListOfMd5Length", "x.xxh128", kMd5Lower + "  a\n", {{CA::XXH128, kMd5Empty, "a", 1}}},
    {"Sfv", "release.SFV",
     "; generated by hand\r\n;\r\nfile.rar 1234abcd\r\nmy file 1234abcd.txt  DEADBEEF  \r\nname with 12345678 "
     "spaces cafebabe\r\n\r\n# also a comment\r\n",
     {{CA::CRC32, "1234ABCD", "file.rar", 3},
      {CA::CRC32, "DEADBEEF", "my file 1234abcd.txt", 4},
      {CA::CRC32, "CAFEBABE", "name with 12345678 spaces", 5}}},
    {"SfvBadLines", "x.sfv",
     "nocrc\nshort 1234567\nlong 123456789\nnothex 1234567g\n 12345678\n" + kMd5Lower + "  a\n", {}, 6, 1},
};

class ListLines : public ::testing::TestWithParam<LinesCase> {};

// Parses from memory, so the list name is a plain string here and no file exists. Entries are
// compared by position, which also demands that they come in the order of their lines.
TEST_P(ListLines, Parse) {
    const LinesCase& c = GetParam();
    const ChecksumList list = ParseChecksumList(c.bytes, c.listName);
    // The counts are checked with EXPECT before the ASSERT on the number of entries, so a row with
    // the wrong number of entries still reports where its lines went.
    EXPECT_EQ(list.unreadableLines, c.unreadable);
    EXPECT_EQ(list.firstUnreadableLine, c.firstUnreadable);
    EXPECT_EQ(list.unsupportedLines, c.unsupported);
    // Stops the test on a mismatch, because the loop indexes both vectors with the same number.
    ASSERT_EQ(list.entries.size(), c.entries.size());
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
        const ChecksumEntry& got = list.entries[i];
        const Expected& want = c.entries[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(got.algorithm, want.algorithm);
        EXPECT_EQ(got.digest, want.digest);
        EXPECT_EQ(Printable(got.name), Printable(want.name));
        EXPECT_EQ(got.line, want.line);
        EXPECT_EQ(got.binary, want.binary);
        EXPECT_EQ(got.nameFromList, want.nameFromList);
    }
}

INSTANTIATE_TEST_SUITE_P(ChecksumList, ListLines, ::testing::ValuesIn(kLinesCases),
                         [](const auto& row) { return std::string(row.param.label); });

// An empty algorithm has two meanings, told apart by isList: "CHECKSUM" and "B3SUMS" are lists
// whose name gives no algorithm to use, while "notes.txt" is no list at all. Code that wants to
// know whether a file is a list must therefore ask IsChecksumListName and not test the algorithm.
struct NameCase {
    const char* name;
    std::optional<CA> algorithm;
    bool isList;
};

// The rows show that only the last path component counts, in any case, and that a list word needs
// something before it: "x.md5" is a list, but ".md5", "sha256" and "xsha256" are not. For a family
// the result is a default, not a limit: "SHA3SUMS" gives SHA3_256 here, yet the 128-digit lines
// OpenSSL writes into such a list are read as SHA3_512.
const NameCase kNameCases[] = {
    {"MD5SUMS", CA::MD5, true},
    {"md5sums.txt", CA::MD5, true},
    {"SHA1SUMS", CA::SHA1, true},
    {"SHA256SUMS", CA::SHA256, true},
    {"/some/dir/SHA384SUMS", CA::SHA384, true},
    {"SHA512SUMS", CA::SHA512, true},
    {"linux-6.1-sha256sums", CA::SHA256, true},
    {"linux.iso.sha256", CA::SHA256, true},
    {"linux.iso.SHA256SUM", CA::SHA256, true},
    {"x.md5", CA::MD5, true},
    {"x.md4", CA::MD4, true},
    {"x.md2", CA::MD2, true},
    {"x.sha1", CA::SHA1, true},
    {"x.sha384", CA::SHA384, true},
    {"x.sha512.txt", CA::SHA512, true},
    {"x.sfv", CA::CRC32, true},
    {"CHECKSUM", std::nullopt, true},
    {"Fedora-38-x86_64-CHECKSUM", std::nullopt, true},
    {"B2SUMS", CA::BLAKE2b512, true},
    {"x.iso.b2", CA::BLAKE2b512, true},
    {"x.sha224", CA::SHA224, true},
    {"SHA224SUMS", CA::SHA224, true},
    {"x.sha3-256", CA::SHA3_256, true},
    {"x.SHA3-512", CA::SHA3_512, true},
    {"SHA3SUMS", CA::SHA3_256, true},
    {"x.sha512-256", CA::SHA512_256, true},
    {"x.xxh64", CA::XXH64, true},
    {"x.xxh128", CA::XXH128, true},
    {"x.xxh3", CA::XXH3, true},
    {"x.sm3", CA::SM3, true},
    {"B3SUMS", std::nullopt, true},
    {"x.blake3", std::nullopt, true},
    {"sha256", std::nullopt, false},
    {".md5", std::nullopt, false},
    {"x.md5.bak", std::nullopt, false},
    {"notes.txt", std::nullopt, false},
    {"xsha256", std::nullopt, false},
};

class ListNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ListNames, AlgorithmAndKind) {
    const NameCase& c = GetParam();
    EXPECT_EQ(AlgorithmFromListName(c.name), c.algorithm);
    EXPECT_EQ(IsChecksumListName(c.name), c.isList);
}

// No label function here, so gtest numbers the rows: the list names hold dots, dashes and slashes,
// which a test name cannot. A row added in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(ChecksumList, ListNames, ::testing::ValuesIn(kNameCases));

struct PathCase {
    const char* in;
    const char* out;
};
// The work is done on the text alone. In "a/../../b" the first ".." cancels "a" and the second has
// nothing left to cancel, so it stays: "../b". Above the root it is dropped instead, which turns
// "/../a" into "/a". A relative path that cancels out completely becomes ".", not an empty string.
const PathCase kPathCases[] = {
    {"/a/./b//c/", "/a/b/c"}, {"/a/b/../c", "/a/c"}, {"/../a", "/a"}, {"a/../../b", "../b"},
    {"./a", "a"},             {".", "."},           {"/", "/"},      {"a/..", "."},
};
class LexicalPaths : public ::testing::TestWithParam<PathCase> {};
TEST_P(LexicalPaths, Normalise) { EXPECT_EQ(LexicallyNormalPath(GetParam().in), GetParam().out); }
INSTANTIATE_TEST_SUITE_P(ChecksumList, LexicalPaths, ::testing::ValuesIn(kPathCases));

// A clear-signed list gives the entries of its signed text only: not the armor, nor what
// stands after the signature (where anyone may add lines without breaking it), and a
// dash-escaped line is read without its escape, as gpg writes a name that starts with '-'.
TEST(ChecksumList, ClearSignedListGivesOnlyTheSignedText) {
    const std::string text = "-----BEGIN PGP SIGNED MESSAGE-----\r\n"
                             "Hash: SHA256\r\n"
                             "\r\n" +
                             kMd5Lower + "  a.iso\r\n"
                             "- " + kMd5Lower + "  -dash.iso\r\n"
                             "-----BEGIN PGP SIGNATURE-----\r\n"
                             "\r\n"
                             "iQEzBAEBCAAdFiEE+not+base64+of+anything+but+a+signature=\r\n"
                             "-----END PGP SIGNATURE-----\r\n" +
                             kMd5Lower + "  added-after.iso\r\n";
    // The digests have 32 digits although the name speaks of SHA256. In a list named plain
    // "SHA256SUMS" such lines are unreadable, so this also checks that the name with ".asc" does
    // not force that length.
    const ChecksumList list = ParseChecksumList(text, "SHA256SUMS.asc");
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.entries[0].name, "a.iso");
    EXPECT_EQ(list.entries[1].name, "-dash.iso");
    EXPECT_EQ(list.entries[1].line, 5);
    EXPECT_EQ(list.unreadableLines, 0);
    // Without the armor line first the same lines are a list of their own.
    const ChecksumList plain = ParseChecksumList(text.substr(text.find(kMd5Lower)), "MD5SUMS");
    EXPECT_EQ(plain.entries.size(), 2u); // a.iso and added-after.iso
    // The signature's armor and the line starting with "- " are now ordinary lines that fit no
    // form; the dash escape has a meaning only inside signed text.
    EXPECT_GT(plain.unreadableLines, 0);
}

TEST(ChecksumList, EntryPathIsUnderTheListsFolder) {
    // Joins without normalising: "../x" keeps its "..", and an absolute name is taken as it
    // stands. The last two cases are the edges of finding the folder: a list path without a slash
    // adds no folder at all, and a list in the root gives "/x", not "//x".
    EXPECT_EQ(ChecksumEntryPath("/d/SUMS", "a b"), "/d/a b");
    EXPECT_EQ(ChecksumEntryPath("/d/SUMS", "/abs/x"), "/abs/x");
    EXPECT_EQ(ChecksumEntryPath("/d/SUMS", "../x"), "/d/../x");
    EXPECT_EQ(ChecksumEntryPath("SUMS", "x"), "x");
    EXPECT_EQ(ChecksumEntryPath("/SUMS", "x"), "/x");
}

// Random input, mostly made of the characters the line forms are built from: whatever
// comes out must be well formed.
TEST(ChecksumList, RandomBytesNeverBreakTheParser) {
    // A fixed seed and plain modulo arithmetic give the same inputs on each run and with each
    // standard library, so a failing round can be repeated. The library's distributions would not
    // promise that.
    std::mt19937 rng(20240611);
    // Blanks, tabs, newlines and backslashes appear more than once to make them more likely, so
    // that separators, line ends and escapes turn up often enough to form near-valid lines.
    const std::string alphabet = "0123456789abcdefABCDEF  \t\t()=*\\\\nr\n\n\r#;MD5SHA256CRC32\xEF\xBB\xBF";
    const char* listNames[] = {"list", "x.sfv", "MD5SUMS", "x.iso.sha256", "B2SUMS"};
    std::size_t entries = 0;
    for (int round = 0; round < 4000; ++round) {
        // Lengths run from 0 to 599, so empty input is covered as well.
        std::string bytes(rng() % 600, '\0');
        // The raw bytes repeat every 4 rounds, the inserted line every 3 and the list name every
        // 5. These periods share no factor, so every combination comes up once in 60 rounds.
        // Changing one of them to, say, 6 would leave some pairs untested.
        const bool raw = round % 4 == 0;
        for (char& ch : bytes) ch = raw ? char(rng()) : alphabet[rng() % alphabet.size()];
        // Now and then a well-formed line inside the noise.
        if (round % 3 == 0) bytes.insert(rng() % (bytes.size() + 1), "\n" + kMd5Lower + "  n\\x\n");
        // One more than the newlines, to count a last line that has none; it is an upper bound for
        // every line number below.
        const int lines = int(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
        const ChecksumList list = ParseChecksumList(bytes, listNames[round % 5]);
        // A line lands in at most one of the three counts. The sum may be smaller than the number
        // of lines, because blank and comment lines are counted nowhere.
        ASSERT_LE(int(list.entries.size()) + list.unreadableLines + list.unsupportedLines, lines);
        int lastLine = 0;
        for (const ChecksumEntry& e : list.entries) {
            ASSERT_EQ(int(e.digest.size()), HexLength(e.algorithm));
            ASSERT_EQ(e.digest.find_first_not_of("0123456789ABCDEF"), std::string::npos);
            ASSERT_FALSE(e.name.empty());
            // A NUL would end the name early once it is handed to a system call as a C string, and
            // a different file would be opened than the one the list names.
            ASSERT_EQ(e.name.find('\0'), std::string::npos);
            // Strictly greater, so entries come in line order and no line gives two of them. As
            // lastLine starts at 0, it also demands that numbering begins at 1.
            ASSERT_GT(e.line, lastLine);
            ASSERT_LE(e.line, lines);
            lastLine = e.line;
        }
        entries += list.entries.size();
    }
    EXPECT_GT(entries, 0u); // the noise did reach the entry paths
}

// ---------------------------------------------------------------------------------------
// Reading a list from disk.

enum class Kind { Regular, Missing, Folder, Fifo, Device, Exactly16MiB, Over16MiB, SymlinkToFifo };
struct ReadCase {
    const char* label;
    Kind kind;
    ChecksumListStatus status;
};
// The two size rows sit on either side of the limit: a list of exactly kMaxChecksumListBytes is
// still read, one byte more is TooLarge. A symlink is judged by what it leads to, so one that
// leads to a FIFO is NotRegular.
const ReadCase kReadCases[] = {
    {"Regular", Kind::Regular, ChecksumListStatus::Ok},
    {"Missing", Kind::Missing, ChecksumListStatus::NotFound},
    {"Folder", Kind::Folder, ChecksumListStatus::NotRegular},
    {"Fifo", Kind::Fifo, ChecksumListStatus::NotRegular},
    {"SymlinkToFifo", Kind::SymlinkToFifo, ChecksumListStatus::NotRegular},
    {"Device", Kind::Device, ChecksumListStatus::NotRegular},
    {"Exactly16MiB", Kind::Exactly16MiB, ChecksumListStatus::Ok},
    {"Over16MiB", Kind::Over16MiB, ChecksumListStatus::TooLarge},
};

// A list of the given size whose first line is a readable entry for "a".
bool WriteListOfSize(const std::string& path, std::int64_t size) {
    // The head is 36 bytes long (32 digits, two blanks, the name and the newline), so size must be
    // at least that or the truncate would cut into the entry.
    const std::string head = kMd5Lower + "  a\n";
    if (!WriteFile(path, head)) return false;
    // Growing a file with truncate fills it with zero bytes, usually without taking up disk space,
    // so a 16 MiB list costs next to nothing to make.
    return ::truncate(path.c_str(), size) == 0; // the rest reads as one line of NULs
}

class ReadLists : public ::testing::TestWithParam<ReadCase> {};

// Each kind puts something different at the same path, and the reader has to tell them apart by
// what is there. The name is a good list name in all rows but the device one, so it cannot be the
// reason for a refusal.
TEST_P(ReadLists, Status) {
    const ReadCase& c = GetParam();
    TempDir tmp;
    ASSERT_TRUE(tmp.isValid());
    std::string path = DirPath(tmp) + "/MD5SUMS";
    switch (c.kind) {
    case Kind::Regular: ASSERT_TRUE(WriteFile(path, kMd5Lower + "  a\n")); break;
    case Kind::Missing: break;
    case Kind::Folder: ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); break;
    // Opening a FIFO for reading normally waits for a writer, and there is none here. A reader
    // that forgot about this would hang the test, not fail it.
    case Kind::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); break;
    case Kind::SymlinkToFifo:
        ASSERT_EQ(::mkfifo((path + ".fifo").c_str(), 0644), 0);
        // A relative target is resolved from the link's own folder, so the link works wherever the
        // temporary folder is.
        ASSERT_EQ(::symlink("MD5SUMS.fifo", path.c_str()), 0);
        break;
    // /dev/zero never reaches an end, so it must be refused by its type; reading until the end of
    // the file would not finish.
    case Kind::Device: path = "/dev/zero"; break;
    case Kind::Exactly16MiB: ASSERT_TRUE(WriteListOfSize(path, kMaxChecksumListBytes)); break;
    case Kind::Over16MiB: ASSERT_TRUE(WriteListOfSize(path, kMaxChecksumListBytes + 1)); break;
    }
    const ChecksumListFile read = ReadChecksumList(path);
    EXPECT_EQ(read.status, c.status);
    // In the size row that is Ok, the rest of the file is one long line of NULs. It must not
    // become a second entry, hence exactly one.
    if (c.status == ChecksumListStatus::Ok) {
        ASSERT_EQ(read.list.entries.size(), 1u);
        EXPECT_EQ(read.list.entries[0].name, "a");
    } else {
        EXPECT_TRUE(read.list.entries.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(ChecksumList, ReadLists, ::testing::ValuesIn(kReadCases),
                         [](const auto& row) { return std::string(row.param.label); });

TEST(ChecksumList, UnreadableListIsNoAccess) {
    TempDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string path = DirPath(tmp) + "/MD5SUMS";
    ASSERT_TRUE(WriteFile(path, kMd5Lower + "  a\n"));
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    // As root the permission bits would not bind; the helper drops to nobody first.
    const std::string status = dt::RunUnprivileged([&] {
        // Status and errno travel back together as one string, and the comparison is made outside
        // the helper.
        const ChecksumListFile read = ReadChecksumList(path);
        return std::to_string(int(read.status)) + " " + std::to_string(read.error);
    });
    EXPECT_EQ(status, std::to_string(int(ChecksumListStatus::NoAccess)) + " " + std::to_string(EACCES));
}

// ---------------------------------------------------------------------------------------
// Finding the list that names a file.

double MillisecondsOf(const std::function<void()>& fn) {
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The fastest of a few runs: what the lookup costs, without the noise of whatever else
// the machine (a parallel test run) is doing at that moment.
double BestMillisecondsOf(int runs, const std::function<void()>& fn) {
    // The first call counts as one of the runs, so fn is called at least once even when runs is 0
    // or less. As fn is repeated, it must give the same result each time; the callers keep the
    // result of the last run.
    double best = MillisecondsOf(fn);
    for (int i = 1; i < runs; ++i) best = std::min(best, MillisecondsOf(fn));
    return best;
}

// A folder of 10,000 files and the SHA256SUMS that sha256sum writes for them. The folder
// is read by name only and one list is read, so the lookup stays far below what a
// person would notice.
TEST(FindListEntry, TenThousandFilesAndTheirSha256sums) {
    TempDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string dir = DirPath(tmp);
    std::vector<std::string> argv = {"sha256sum", "--"};
    for (int i = 0; i < 10000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "file-%05d.bin", i);
        // Each file contains its own name, so the expected digest below can be computed from the
        // name without reading anything back.
        ASSERT_TRUE(WriteFile(dir + "/" + name, name));
        argv.push_back(name);
    }
    ASSERT_TRUE(RunTool(dir, argv, "SHA256SUMS"));
    const std::string target = dir + "/file-07777.bin";

    std::optional<ChecksumListMatch> match;
    // The first lookup is timed on its own, since it may find the folder and the list not yet
    // cached. It is printed only; the limit applies to the best of the later runs.
    const double firstMs = MillisecondsOf([&] { match = FindListEntryFor(target); });
    const double bestMs = BestMillisecondsOf(5, [&] { match = FindListEntryFor(target); });
    ASSERT_TRUE(match);
    EXPECT_EQ(match->listPath, dir + "/SHA256SUMS");
    EXPECT_EQ(match->entry.name, "file-07777.bin");
    EXPECT_EQ(match->entry.line, 7778);
    EXPECT_EQ(match->entry.algorithm, CA::SHA256);
    EXPECT_EQ(match->entry.digest, ReferenceHex(CA::SHA256, "file-07777.bin"));
    std::printf("FindListEntryFor, 10,000 files + SHA256SUMS: first %.2f ms, best of 5 %.2f ms\n", firstMs, bestMs);
    RecordProperty("best_ms", std::to_string(bestMs));
    EXPECT_LT(bestMs, 50.0);
}

// Per-file lists beside each of 10,000 files: the file's own list is found at once, and
// only a bounded number of the others are ever read.
TEST(FindListEntry, TenThousandPerFileListsReadBounded) {
    TempDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string dir = DirPath(tmp);
    for (int i = 0; i < 10000; ++i) {
        char name[32];
        // The zero padding makes the order by name the same as the order by number, so it is known
        // which lists sort first.
        std::snprintf(name, sizeof name, "f%05d", i);
        ASSERT_TRUE(WriteFile(dir + "/" + name, ""));
        ASSERT_TRUE(WriteFile(dir + "/" + name + ".md5", kMd5Lower + "  " + name + "\n"));
    }
    // zz-all.md5 does name "late", and it would be found if it were read. The missing match below
    // therefore shows that the bound on lists works and not that there was nothing to find.
    ASSERT_TRUE(WriteFile(dir + "/late", ""));
    ASSERT_TRUE(WriteFile(dir + "/zz-all.md5", kMd5Lower + "  late\n"));

    std::optional<ChecksumListMatch> own, late;
    const double ownMs = BestMillisecondsOf(3, [&] { own = FindListEntryFor(dir + "/f05000"); });
    const double lateMs = BestMillisecondsOf(3, [&] { late = FindListEntryFor(dir + "/late"); });
    ASSERT_TRUE(own);
    EXPECT_EQ(own->listPath, dir + "/f05000.md5");
    // zz-all.md5 sorts after the first kMaxListsConsulted unrelated lists and is never read.
    EXPECT_FALSE(late);
    std::printf("FindListEntryFor, 10,000 per-file lists, best of 3: own %.2f ms, unrelated %.2f ms\n", ownMs, lateMs);
    EXPECT_LT(ownMs, 50.0);
    EXPECT_LT(lateMs, 50.0);
}

struct FindCase {
    const char* label;
    const char* file;
    // Other special contents, expanded by MakeFindCase: "@fifo-link" is a symlink to a FIFO,
    // "@big" a list one byte over the size limit, and "@DIR" inside a text stands for the
    // temporary folder, whose path is not known when the table is built.
    std::vector<std::pair<std::string, std::string>> lists; // name -> content ("@fifo": a FIFO)
    const char* wantList;                                   // nullptr: no match
    CA algorithm = CA::MD5;
    int line = 0; // of the chosen entry; 0: not checked
};

// A name matches when it leads to the file's path from the list's folder, not when its last part
// is equal: "sub/file" is another file, while "./file" and "sub/../file" are this one. Rows
// without an algorithm expect MD5, the default.
const FindCase kFindCases[] = {
    {"FileMd5Beside", "file", {{"file.md5", kMd5Lower + "  file\n"}}, "file.md5"},
    {"StemList", "linux.iso", {{"linux.md5", kMd5Lower + " *linux.iso\n"}}, "linux.md5"},
    {"BareDigestList", "linux.iso", {{"linux.iso.sha256", kSha256Lower + "\n"}}, "linux.iso.sha256", CA::SHA256},
    {"NoListAtAll", "file", {{"notes.txt", kMd5Lower + "  file\n"}, {"other", ""}}, nullptr},
    {"ListNotNamingTheFile", "file", {{"SHA256SUMS", kSha256Lower + "  other\n" + kSha256Lower + "  file2\n"}}, nullptr},
    {"ListNamingTheFileInASubfolder", "file", {{"SHA256SUMS", kSha256Lower + "  sub/file\n"}}, nullptr},
    {"DotSlashName", "file", {{"SHA256SUMS", kSha256Lower + "  ./file\n"}}, "SHA256SUMS", CA::SHA256},
    {"DotDotName", "file", {{"MD5SUMS", kMd5Lower + "  sub/../file\n"}}, "MD5SUMS"},
    {"AbsoluteName", "file", {{"MD5SUMS", kMd5Lower + "  @DIR/file\n"}}, "MD5SUMS"},
    // A trailing "/", "/." or "/.." names a folder: never the file, though the text
    // normalises to its path (found by the lookup fuzzer).
    {"TrailingSlashIsAFolder", "file", {{"MD5SUMS", kMd5Lower + "  file/\n" + kMd5Lower + "  ./file//\n"}}, nullptr},
    {"TrailingDotIsAFolder", "file", {{"MD5SUMS", kMd5Lower + "  file/.\n" + kMd5Lower + "  @DIR/file/.\n"}}, nullptr},
    {"TrailingDotDotIsAFolder", "file", {{"SHA256SUMS", kSha256Lower + "  file/x/..\n"}}, nullptr},
    {"DotDotBeforeTheName", "file", {{"SHA256SUMS", kSha256Lower + "  x/../file\n"}}, "SHA256SUMS", CA::SHA256},
    {"FifoNamedSha256sums", "file", {{"SHA256SUMS", "@fifo"}}, nullptr},
    {"SymlinkToFifo", "file", {{"MD5SUMS", "@fifo-link"}}, nullptr},
    {"ListOver16MiB", "file", {{"MD5SUMS", "@big"}}, nullptr},
    {"SfvInTheFolder", "disc.bin", {{"release.sfv", "disc.bin CAFEBABE\n"}}, "release.sfv", CA::CRC32},
    {"TaggedChecksumFile", "f.img", {{"Fedora-CHECKSUM", "SHA256 (f.img) = " + kSha256Lower + "\n"}}, "Fedora-CHECKSUM",
     CA::SHA256},
    {"PerFileListFirst", "file",
     {{"MD5SUMS", kMd5Lower + "  file\n"}, {"file.sha256", kSha256Lower + "  file\n"}}, "file.sha256", CA::SHA256},
};

// Both tests of this fixture run for every row of both tables that are tied to it, so a row added
// to either is checked in one call and in steps.
class FindLists : public ::testing::TestWithParam<FindCase> {};

// The file (empty) and the case's lists in dir.
void MakeFindCase(const std::string& dir, const FindCase& c) {
    // An ASSERT in a helper leaves only the helper. The callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE, otherwise the test would go on with half of its files.
    ASSERT_TRUE(WriteFile(dir + "/" + c.file, ""));
    for (const auto& [name, content] : c.lists) {
        const std::string path = dir + "/" + name;
        if (content == "@fifo") {
            ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        } else if (content == "@fifo-link") {
            // The FIFO itself gets a name that is not a list's, so the lookup can come upon it
            // only through the link.
            ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0644), 0);
            ASSERT_EQ(::symlink("pipe", path.c_str()), 0);
        } else if (content == "@big") {
            // Names the file on its first line, but is too large to be read.
            ASSERT_TRUE(WriteFile(path, kMd5Lower + "  " + c.file + "\n"));
            ASSERT_EQ(::truncate(path.c_str(), kMaxChecksumListBytes + 1), 0);
        } else {
            std::string text = content;
            // Replaces the first "@DIR" only, so a row can use it once. The 4 is the length of
            // that mark.
            if (const auto at = text.find("@DIR"); at != std::string::npos) text.replace(at, 4, dir);
            ASSERT_TRUE(WriteFile(path, text));
        }
    }
}

// What one match is, for comparing two look-ups.
std::string Describe(const ChecksumListMatch& m) {
    // Gives "path:line algorithm digest name", with no newline at the end. The tests on probing
    // and on the closed folder build this same text by hand, so a change of format has to be made
    // there too.
    return m.listPath + ":" + std::to_string(m.entry.line) + " " + AlgorithmName(m.entry.algorithm) + " " +
           m.entry.digest + " " + Printable(m.entry.name);
}
// One line per match in the given order, so comparing two results compares their order as well. No
// matches give an empty string, which ProbeAndListingAgree relies on.
std::string Describe(const std::vector<ChecksumListMatch>& all) {
    std::string out;
    for (const ChecksumListMatch& m : all) out += Describe(m) + "\n";
    return out;
}
std::string Describe(const std::optional<ChecksumListMatch>& m) { return m ? Describe(*m) : "none"; }

TEST_P(FindLists, Match) {
    const FindCase& c = GetParam();
    TempDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string dir = DirPath(tmp);
    ASSERT_NO_FATAL_FAILURE(MakeFindCase(dir, c));
    const std::optional<ChecksumListMatch> match = FindListEntryFor(dir + "/" + c.file);
    if (!c.wantList) {
        // The message is evaluated only when the check fails, and then there is a match, so the
        // dereference never meets an empty optional.
        EXPECT_FALSE(match) << match->listPath;
        return;
    }
    ASSERT_TRUE(match);
    EXPECT_EQ(match->listPath, dir + "/" + c.wantList);
    EXPECT_EQ(match->entry.algorithm, c.algorithm);
    if (c.line) {
        EXPECT_EQ(match->entry.line, c.line);
    }
}

// The look-up in steps, the folder listed one entry a call, ends with what the look-up
// in one call gives, for every row of these tables.
TEST_P(FindLists, InStepsTheSame) {
    const FindCase& c = GetParam();
    TempDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string dir = DirPath(tmp);
    ASSERT_NO_FATAL_FAILURE(MakeFindCase(dir, c));
    const std::string file = dir + "/" + c.file;
    ListLookup lookup(file);
    lookup.probe();
    // Counts the calls that returned false. The call that reports the end is not among them, so
    // the three entries that are always there guarantee just two.
    int calls = 0;
    while (!lookup.scan(1)) ++calls;
    EXPECT_GE(calls, 2); // ".", "..", the file at least
    EXPECT_TRUE(lookup.scanned());
    const std::vector<ChecksumListMatch> stepped = lookup.matches();
    // Compares the full list of matches first and then the strongest one, so a difference in order
    // shows even where the winner is the same.
    EXPECT_EQ(Describe(stepped), Describe(FindListEntriesFor(file)));
    EXPECT_EQ(Describe(StrongestListEntry(stepped)), Describe(FindListEntryFor(file)));
}

INSTANTIATE_TEST_SUITE_P(ChecksumList, FindLists, ::testing::ValuesIn(kFindCases),
                         [](const auto& row) { return std::string(row.param.label); });

// Several lists name the file: the strongest digest is the one checked, wherever its list
// ranks; between equals the better-ranked list (then the earlier line) wins. Lists past
// the reading bounds stay unread, however strong.
const std::string kSha1Lower = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
const std::string kSha384Lower =
    "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b";
const std::string kSha512Lower = "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff"
                                 "8318d2877eec2f63b931bd47417a81a538327af927da3e";

// The file's own MD5 list, seven lists naming other files, then a SHA512 list the
// lookup never gets to.
std::vector<std::pair<std::string, std::string>> StrongListPastTheBound() {
    std::vector<std::pair<std::string, std::string>> lists = {{"file.md5", kMd5Lower + "  file\n"}};
    // Starts at 1 because file.md5 already takes one of the kMaxListsConsulted places. Together
    // they fill the bound exactly, and as "zz" sorts after "a1", "a2" and so on, the SHA512 list
    // is the first one left out.
    for (int i = 1; i < kMaxListsConsulted; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "a%d.md5", i);
        lists.push_back({name, kMd5Lower + "  other\n"});
    }
    lists.push_back({"zz.sha512", kSha512Lower + "  file\n"});
    return lists;
}

// Taken together the rows rank CRC32 below MD5, MD5 below SHA1 and SHA256 below SHA384. A strong
// list wins only through a readable line for this file: a 64-digit line in "SHA512SUMS" is
// unreadable and is not taken as SHA256, so the weaker file.md5 stays the answer.
const FindCase kStrongestCases[] = {
    {"SfvNamedAfterTheFileAndSha256sums", "disc.bin",
     {{"disc.sfv", "disc.bin CAFEBABE\n"}, {"SHA256SUMS", kSha256Lower + "  disc.bin\n"}}, "SHA256SUMS", CA::SHA256},
    {"SfvSortingFirstAndSha256sums", "disc.bin",
     {{"ALL.SFV", "disc.bin CAFEBABE\n"}, {"SHA256SUMS", kSha256Lower + "  disc.bin\n"}}, "SHA256SUMS", CA::SHA256},
    {"Md5sumsAndSha1sums", "file",
     {{"MD5SUMS", kMd5Lower + "  file\n"}, {"SHA1SUMS", kSha1Lower + "  file\n"}}, "SHA1SUMS", CA::SHA1},
    {"FileMd5AndSha512sums", "file",
     {{"file.md5", kMd5Lower + "  file\n"}, {"SHA512SUMS", kSha512Lower + "  file\n"}}, "SHA512SUMS", CA::SHA512},
    {"FileSha256AndSha384sums", "file",
     {{"file.sha256", kSha256Lower + "  file\n"}, {"SHA384SUMS", kSha384Lower + "  file\n"}}, "SHA384SUMS",
     CA::SHA384},
    {"StrongerLineInOneTaggedList", "f.img",
     {{"CHECKSUM", "MD5 (f.img) = " + kMd5Lower + "\nSHA512 (f.img) = " + kSha512Lower + "\n"}}, "CHECKSUM",
     CA::SHA512, 2},
    {"TieGoesToTheFilesOwnList", "file",
     {{"MD5SUMS", kMd5Lower + "  file\n"}, {"file.md5", kMd5Lower + "  file\n"}}, "file.md5"},
    {"TieGoesToTheEarlierLine", "file", {{"MD5SUMS", kMd5Lower + "  file\n" + kMd5Lower + "  ./file\n"}}, "MD5SUMS",
     CA::MD5, 1},
    {"StrongerListNamingAnotherFile", "file",
     {{"file.md5", kMd5Lower + "  file\n"}, {"SHA512SUMS", kSha512Lower + "  other\n"}}, "file.md5"},
    {"StrongerLineOfAnotherAlgorithmUnreadable", "file",
     {{"file.md5", kMd5Lower + "  file\n"}, {"SHA512SUMS", kSha256Lower + "  file\n"}}, "file.md5"},
    {"Md5AboveCrc32", "disc.bin", {{"disc.sfv", "disc.bin CAFEBABE\n"}, {"all.md5", kMd5Lower + "  disc.bin\n"}},
     "all.md5"},
    {"StrongListPastTheReadingBound", "file", StrongListPastTheBound(), "file.md5"},
};

// A second set of rows for the same fixture. It needs a prefix of its own to keep the test names
// apart from those of the first set.
INSTANTIATE_TEST_SUITE_P(StrongestAlgorithm, FindLists, ::testing::ValuesIn(kStrongestCases),
                         [](const auto& row) { return std::string(row.param.label); });

// The byte bound holds too: once the lists read add up to kMaxListBytesConsulted, a
// stronger list further on is not read.
TEST(FindListEntry, StrongListPastTheByteBound) {
    TempDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string dir = DirPath(tmp);
    const std::string own = kMd5Lower + "  file\n";
    ASSERT_TRUE(WriteFile(dir + "/file", ""));
    ASSERT_TRUE(WriteFile(dir + "/file.md5", own));
    ASSERT_TRUE(WriteListOfSize(dir + "/a.md5", kMaxChecksumListBytes));
    // Chosen so that file.md5 (39 bytes), a.md5 and b.md5 add up to kMaxListBytesConsulted
    // exactly, leaving no byte for c.sha512. The lists a and b name a file "a", so they use up the
    // bound without giving a match.
    const std::int64_t rest = kMaxListBytesConsulted - kMaxChecksumListBytes - std::int64_t(own.size());
    ASSERT_TRUE(WriteListOfSize(dir + "/b.md5", rest));
    ASSERT_TRUE(WriteFile(dir + "/c.sha512", kSha512Lower + "  file\n"));
    std::optional<ChecksumListMatch> match = FindListEntryFor(dir + "/file");
    ASSERT_TRUE(match);
    EXPECT_EQ(match->listPath, dir + "/file.md5");
    // With the bytes to spare, the SHA512 list is read and wins.
    ASSERT_EQ(::unlink((dir + "/b.md5").c_str()), 0);
    // Without b.md5 its share of the bytes is free again, far more than c.sha512 needs. The same
    // lookup now gives the other answer, which shows that the bytes and not the number of lists
    // held it back.
    match = FindListEntryFor(dir + "/file");
    ASSERT_TRUE(match);
    EXPECT_EQ(match->listPath, dir + "/c.sha512");
    EXPECT_EQ(match->entry.algorithm, CA::SHA512);
}

TEST(FindListEntry, AllMatchesBestListFirst) {
    TempDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string dir = DirPath(tmp);
    ASSERT_TRUE(WriteFile(dir + "/file", ""));
    ASSERT_TRUE(WriteFile(dir + "/MD5SUMS", kMd5Lower + "  other\n" + kMd5Lower + "  file\n"));
    ASSERT_TRUE(WriteFile(dir + "/file.sha256", kSha256Lower + "  file\n"));
    ASSERT_TRUE(WriteFile(dir + "/all.sfv", "file 00000000\n"));
    // The order is that of the lists and not of the digests' strength: the list named after the
    // file comes first. Choosing the strongest is a separate step, done by StrongestListEntry.
    const std::vector<ChecksumListMatch> all = FindListEntriesFor(dir + "/file");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].listPath, dir + "/file.sha256");
    EXPECT_EQ(all[1].listPath, dir + "/MD5SUMS");
    EXPECT_EQ(all[1].entry.line, 2);
    EXPECT_EQ(all[2].listPath, dir + "/all.sfv");
    EXPECT_EQ(all[2].entry.algorithm, CA::CRC32);
}

// Each kind of list, alone beside the file "file.bin": the names a list beside a file
// usually has are found by the probe, before any listing, and the listing ends with the
// same; the others only the listing finds.
struct KindCase {
    const char* list;
    // Checked in both directions. A name marked false must not be found by the probe, so when the
    // probe learns a new spelling, its row here has to change to true.
    bool probed;
};

const KindCase kKindCases[] = {
    {"file.bin.md5", true},        {"file.bin.md4", true},         {"file.bin.md2", true},
    {"file.bin.sha1", true},       {"file.bin.sha256", true},      {"file.bin.sha384", true},
    {"file.bin.sha512", true},     {"file.bin.SHA256", true},      {"file.bin.MD5", true},
    {"file.bin.sha256sum", true},  {"file.bin.sha1.txt", true},    {"file.bin.sfv", true},
    {"file.bin.SFV", true},        {"file.bin-CHECKSUM", true},    {"file.bin.checksum", true},
    {"file.md5", true},            {"file.SHA1", true},            {"file.sha512sum", true},
    {"file.sfv", true},            {"file-CHECKSUM", true},        {"MD5SUMS", true},
    {"md5sums", true},             {"MD4SUMS", true},              {"MD2SUMS", true},
    {"SHA1SUMS", true},            {"SHA256SUMS", true},           {"sha256sums", true},
    {"SHA384SUMS", true},          {"SHA512SUMS", true},           {"SHA256SUMS.txt", true},
    {"sha512sums.txt", true},      {"CHECKSUM", true},             {"CHECKSUMS", true},
    {"checksums", true},           {"checksums.txt", true},
    // Other cases, other prefixes, lists named after other files.
    {"file.bin.Sha256", false},    {"file.bin.sha256sums", false}, {"file.bin.md5.TXT", false},
    {"Sha256Sums", false},         {"ubuntu-SHA256SUMS", false},   {"Fedora-x86_64-CHECKSUM", false},
    {"release.sfv", false},        {"all.md5", false},             {"other.sha1", false},
    {"MD5SUM", false},
};

class ListKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(ListKinds, ProbeAndListingAgree) {
    const KindCase& c = GetParam();
    TempDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string dir = DirPath(tmp);
    const std::string file = dir + "/file.bin";
    ASSERT_TRUE(WriteFile(file, ""));
    // The digest of the empty file in the list's algorithm; CHECKSUM lists are tagged.
    const std::optional<CA> named = AlgorithmFromListName(c.list);
    // Names such as "CHECKSUM" give no algorithm. They get SHA256, and the text below then names
    // it in a tag, as nothing else in the list would tell.
    const CA algorithm = named.value_or(CA::SHA256);
    std::string digest = EmptyTextDigest(algorithm);
    // Lower case, as most tools write it, while the entry must come out in upper case. The digits
    // are plain ASCII, so tolower is never given a negative value.
    std::transform(digest.begin(), digest.end(), digest.begin(), [](char ch) { return char(std::tolower(ch)); });
    // Three line forms: in an SFV the name comes before the CRC, a list whose name tells the
    // algorithm has the digest first, and the rest are tagged.
    const std::string text = algorithm == CA::CRC32 ? "file.bin " + digest + "\n"
                             : named               ? digest + "  file.bin\n"
                                                   : "SHA256 (file.bin) = " + digest + "\n";
    ASSERT_TRUE(WriteFile(dir + "/" + c.list, text));

    ListLookup lookup(file);
    lookup.probe();
    // matches() may be asked between the steps. This result is kept before the listing starts, so
    // it holds what the probe alone found.
    const std::vector<ChecksumListMatch> probed = lookup.matches();
    ASSERT_TRUE(lookup.scan());
    EXPECT_EQ(lookup.entriesRead(), 4u); // ".", "..", the file, the list
    const std::vector<ChecksumListMatch> listed = lookup.matches();
    ASSERT_EQ(listed.size(), 1u) << Describe(listed);
    EXPECT_EQ(listed[0].listPath, dir + "/" + c.list);
    EXPECT_EQ(listed[0].entry.algorithm, algorithm);
    EXPECT_EQ(Describe(listed), Describe(FindListEntriesFor(file)));
    // For a row the probe does not cover, the probe must have found nothing, and the description
    // of no matches is the empty string.
    EXPECT_EQ(Describe(probed), c.probed ? Describe(listed) : "");
}

INSTANTIATE_TEST_SUITE_P(ChecksumList, ListKinds, ::testing::ValuesIn(kKindCases), [](const auto& row) {
    std::string name;
    // Turns "file.bin.md5" into "file_bin_md5", as gtest allows no dots or dashes in a name. Two
    // list names that differ only in such characters would clash. The cast is needed because
    // isalnum is undefined for negative values.
    for (const char* p = row.param.list; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// A folder of 20,000 entries: the probe finds the file's own MD5 list at once, a first
// bounded step of the listing leaves the answer as it was, and the whole listing brings
// the stronger SHA512 list of another name.
TEST(FindListEntry, BigFolderInSteps) {
    TempDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string dir = DirPath(tmp);
    constexpr int kEntries = 20000;
    for (int i = 0; i < kEntries; ++i) {
        char name[32];
        // The slash is part of the name here, so it is appended to the folder directly.
        std::snprintf(name, sizeof name, "/e%05d", i); // names ending in digits, as list suffixes do
        const int fd = ::open((dir + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    ASSERT_TRUE(WriteFile(dir + "/data.bin", ""));
    ASSERT_TRUE(WriteFile(dir + "/data.bin.md5", kMd5Lower + "  data.bin\n"));
    ASSERT_TRUE(WriteFile(dir + "/zz-SHA512SUMS", kSha512Lower + "  data.bin\n"));
    const std::string file = dir + "/data.bin";

    ListLookup lookup(file);
    std::optional<ChecksumListMatch> probed;
    const double probeMs = MillisecondsOf([&] {
        lookup.probe();
        probed = StrongestListEntry(lookup.matches());
    });
    ASSERT_TRUE(probed);
    EXPECT_EQ(probed->listPath, dir + "/data.bin.md5");
    // The argument bounds how many entries one call reads. With over 20,000 in the folder the
    // listing cannot be finished yet, so the call returns false.
    EXPECT_FALSE(lookup.scan(4096));
    EXPECT_EQ(lookup.entriesRead(), 4096u);
    // A folder is listed in whatever order the file system gives, so zz-SHA512SUMS may be among
    // the first 4096 entries. The answer must still be the probe's at this point.
    EXPECT_EQ(Describe(StrongestListEntry(lookup.matches())), Describe(probed));
    const double restMs = MillisecondsOf([&] { EXPECT_TRUE(lookup.scan()); });
    // The five besides the numbered files are ".", "..", data.bin and its two lists, which makes
    // 20,005. Entries from the bounded first call are included and none is counted twice.
    EXPECT_EQ(lookup.entriesRead(), std::size_t(kEntries) + 5);
    const std::optional<ChecksumListMatch> best = StrongestListEntry(lookup.matches());
    ASSERT_TRUE(best);
    EXPECT_EQ(best->listPath, dir + "/zz-SHA512SUMS");
    EXPECT_EQ(best->entry.algorithm, CA::SHA512);
    EXPECT_EQ(Describe(lookup.matches()), Describe(FindListEntriesFor(file)));
    std::printf("20,000 entries: probe %.3f ms, the rest of the listing %.2f ms\n", probeMs, restMs);
}

// The order and the bounds are those of the whole folder: lists only the listing finds,
// named after the file in other cases, sort before the probed one and fill the reading
// bound, so in the end the probed list is not read.
TEST(FindListEntry, ListingPushesAProbedListPastTheBound) {
    TempDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string dir = DirPath(tmp);
    ASSERT_TRUE(WriteFile(dir + "/f", ""));
    ASSERT_TRUE(WriteFile(dir + "/f.md5", kMd5Lower + "  f\n"));
    // Spellings with mixed case, which the probe does not try. All sort before "f.md5" by byte
    // value: 'M' and 'S' come before 'm', and in "f.mD5" the 'D' comes before 'd'.
    const char* const before[] = {"f.Md5", "f.mD5", "f.Md4", "f.mD4", "f.Md2", "f.mD2", "f.Sha1", "f.SHa1"};
    // The names must fill the bound exactly; with fewer, f.md5 would still be read and the test
    // would expect the wrong thing. A change of kMaxListsConsulted stops the build here until the
    // array is adjusted.
    static_assert(std::size(before) == std::size_t(kMaxListsConsulted));
    for (const char* name : before)
        ASSERT_TRUE(WriteFile(dir + "/" + name, (name[2] == 'S' ? kSha1Lower : kMd5Lower) + "  other\n"));
    ListLookup lookup(dir + "/f");
    lookup.probe();
    EXPECT_EQ(Describe(lookup.matches()), dir + "/f.md5:1 MD5 " + dt::SslHex(CA::MD5, "", 0) + " f\n");
    ASSERT_TRUE(lookup.scan());
    // A later step can take back an earlier match. What matches() gives after the probe is
    // provisional until the listing has ended.
    EXPECT_TRUE(lookup.matches().empty());
    EXPECT_FALSE(FindListEntryFor(dir + "/f"));
}

// A folder that can be searched but not listed: the probed lists are found all the same.
TEST(FindListEntry, FolderThatCannotBeListed) {
    TempDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string dir = DirPath(tmp) + "/closed";
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    ASSERT_TRUE(WriteFile(dir + "/f.iso", ""));
    ASSERT_TRUE(WriteFile(dir + "/SHA256SUMS", kSha256Lower + "  f.iso\n"));
    // Names the file too, but under a name that only a listing finds. If it showed up in the
    // result, the folder would have been listed after all.
    ASSERT_TRUE(WriteFile(dir + "/other.md5", kMd5Lower + "  f.iso\n"));
    // The unprivileged helper must be able to pass through the outer folder; otherwise even the
    // probe could not reach the lists inside, and the test would say nothing about the closed
    // folder.
    ASSERT_EQ(::chmod(DirPath(tmp).c_str(), 0711), 0);
    ASSERT_EQ(::chmod(dir.c_str(), 0311), 0); // search and write, no read: not even for its owner
    const std::string seen = dt::RunUnprivileged([&] {
        ListLookup lookup(dir + "/f.iso");
        lookup.probe();
        // Reported as finished although nothing could be listed. A caller that repeats scan()
        // until it returns true would otherwise never stop on such a folder.
        const bool listed = lookup.scan();
        return std::to_string(listed) + " " + std::to_string(lookup.entriesRead()) + " " + Describe(lookup.matches()) +
               Describe(FindListEntryFor(dir + "/f.iso"));
    });
    ::chmod(dir.c_str(), 0755);
    const std::string match = dir + "/SHA256SUMS:1 SHA256 " + dt::SslHex(CA::SHA256, "", 0) + " f.iso";
    // Reads as: the scan has ended (1), no entries were read (0), then the one match from the
    // steps with its newline, then the same match from the lookup in one call.
    EXPECT_EQ(seen, "1 0 " + match + "\n" + match);
}

TEST(FindListEntry, NotAFileName) {
    // None of these ends in a name that could stand in a list: an empty path, the root, a trailing
    // slash and "..". Each must give no match, not an error.
    EXPECT_FALSE(FindListEntryFor(""));
    EXPECT_FALSE(FindListEntryFor("/"));
    EXPECT_FALSE(FindListEntryFor("/tmp/"));
    EXPECT_FALSE(FindListEntryFor("/tmp/.."));
}

} // namespace
