// SPDX-License-Identifier: GPL-3.0-or-later
// Every row of the algorithm table against what computes it and what reads it back: the
// provider's output length and empty digest, a reference digest from outside the engine,
// and the list parser for each tag and name suffix.
#include "algorithms.h"
#include "checksum_list.h"
#include "list_lookup.h"
#include "hash.h"
#include "hex.h"
#include "provider.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

namespace {

std::string Reference(Algorithm a, const QByteArray& bytes) {
    return dt::ReferenceHex(a, bytes);
}

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

class TableRows : public ::testing::TestWithParam<Algorithm> {
  protected:
    const AlgorithmRow& row() const { return AlgorithmInfo(GetParam()); }
};

TEST_P(TableRows, LengthAndEmptyDigestAreTheProviders) {
    const AlgorithmRow& r = row();
    EXPECT_EQ(r.algorithm, GetParam());
    const QByteArray empty = DigestBytes(r.algorithm, "", 0);
    EXPECT_EQ(empty.size(), r.digestBytes);
    EXPECT_EQ(HexUpper(empty).toStdString(), r.emptyDigest);
    EXPECT_EQ(r.emptyDigest, Reference(r.algorithm, QByteArray()));
    const QByteArray abc = DigestBytes(r.algorithm, "abc", 3);
    EXPECT_EQ(abc.size(), r.digestBytes);
    EXPECT_EQ(HexUpper(abc).toStdString(), Reference(r.algorithm, "abc"));
    EXPECT_EQ(HexLength(r.algorithm), 2 * r.digestBytes);
}

// The engine column: OpenSSL rows name what OpenSSL fetches; a split feed gives the
// one-shot digest whichever engine computes it.
TEST_P(TableRows, EngineComputesItPieceByPiece) {
    const AlgorithmRow& r = row();
    EXPECT_EQ(r.engine == DigestEngine::OpenSsl, r.engineName != nullptr);
    const QByteArray bytes = dt::PatternBytes(100003);
    auto state = DefaultDigestProvider().create(r.algorithm);
    ASSERT_TRUE(state);
    for (qsizetype at = 0; at < bytes.size(); at += 7919)
        ASSERT_TRUE(
            state->update(bytes.constData() + at, std::size_t(std::min<qsizetype>(7919, bytes.size() - at))));
    QByteArray digest;
    ASSERT_TRUE(state->finish(digest));
    EXPECT_EQ(HexUpper(digest).toStdString(), Reference(r.algorithm, bytes));
    EXPECT_EQ(digests::HashString(QStringLiteral("abc"), r.algorithm, false).hex.toStdString(),
              Reference(r.algorithm, "abc"));
}

TEST_P(TableRows, EveryTagReadsBackAsThisRow) {
    const AlgorithmRow& r = row();
    const std::string digest = Reference(r.algorithm, "x");
    int tags = 0;
    for (std::string_view tag : r.tags) {
        if (tag.empty()) continue;
        ++tags;
        SCOPED_TRACE(std::string(tag));
        std::string lower(tag);
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        // coreutils' form and OpenSSL's, in a list whose name says nothing; any case.
        for (const std::string& line : {std::string(tag) + " (f) = " + digest,
                                        std::string(tag) + "(f)= " + digest, lower + " (f) = " + digest}) {
            const ChecksumList list = ParseChecksumList(line + "\n", "list");
            ASSERT_EQ(list.entries.size(), 1u) << line;
            EXPECT_EQ(list.entries[0].algorithm, r.algorithm);
            EXPECT_EQ(list.entries[0].digest, digest);
        }
    }
    EXPECT_GE(tags, 1);
    // The name is a tag too (coreutils' --tag, xxhsum's), so Pindlow's /CREATE: and a
    // list's tag name a row alike.
    EXPECT_TRUE(std::any_of(r.tags.begin(), r.tags.end(), [&](std::string_view t) {
        return Upper(t) == Upper(r.name);
    })) << r.name;
    EXPECT_EQ(AlgorithmByName(r.name), r.algorithm);
    EXPECT_EQ(AlgorithmByName(Upper(r.name)), r.algorithm);
}

TEST_P(TableRows, EverySuffixReadsBackAsThisRow) {
    const AlgorithmRow& r = row();
    const std::string digest = Reference(r.algorithm, "x");
    for (std::string_view suffix : r.listSuffixes) {
        if (suffix.empty()) continue;
        const std::string s(suffix);
        for (const std::string& name : {"x.iso." + s, "x.iso." + Upper(s), Upper(s) + "SUMS", s + "sums",
                                        "x." + s + "sum", "x." + s + ".txt"}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(AlgorithmFromListName(name), r.algorithm);
            EXPECT_TRUE(IsChecksumListName(name));
            const ChecksumList list = ParseChecksumList(digest + "  f\n", name);
            ASSERT_EQ(list.entries.size(), 1u);
            EXPECT_EQ(list.entries[0].algorithm, r.algorithm);
        }
    }
}

// An untagged digest in a list named for nothing is read as its length's default row
// (MD5, SHA1, SHA256, SHA384, SHA512, CRC32); a length without one is not guessed.
TEST_P(TableRows, UntaggedDigestOfItsLength) {
    const AlgorithmRow& r = row();
    const std::optional<Algorithm> byLength = AlgorithmFromHexLength(std::size_t(HexLength(r.algorithm)));
    const std::string digest = Reference(r.algorithm, "x");
    const ChecksumList list = ParseChecksumList(digest + "  f\n", "list");
    if (!byLength) {
        EXPECT_FALSE(r.lengthDefault);
        EXPECT_TRUE(list.entries.empty());
        EXPECT_EQ(list.unreadableLines, 1);
        return;
    }
    EXPECT_TRUE(AlgorithmInfo(*byLength).lengthDefault);
    EXPECT_EQ(HexLength(*byLength), HexLength(r.algorithm));
    EXPECT_LE(int(*byLength), int(Algorithm::CRC32));
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0].algorithm, *byLength);
}

// A list named for a family holds any of its lengths, as b2sum -l writes them into a
// B2SUMS; a list named for one digest holds that length only.
TEST_P(TableRows, FamilyListTakesTheRowOfTheDigestsLength) {
    const AlgorithmRow& r = row();
    const std::string digest = Reference(r.algorithm, "x");
    for (const AlgorithmRow& named : AlgorithmTable())
        for (std::string_view suffix : named.listSuffixes) {
            if (suffix.empty()) continue;
            const std::string listName = "x.iso." + std::string(suffix);
            const ChecksumList list = ParseChecksumList(digest + "  f\n", listName);
            const bool anyLength = named.family && !suffix.ends_with(std::to_string(8 * named.digestBytes));
            // Which row of the named family, if any, has this row's length.
            std::optional<Algorithm> expected;
            for (const AlgorithmRow& member : AlgorithmTable())
                if (member.digestBytes == r.digestBytes &&
                    (member.algorithm == named.algorithm ||
                     (anyLength && member.family && std::string_view(member.family) == named.family)))
                    expected = member.algorithm;
            if (named.algorithm == r.algorithm ||
                (anyLength && r.family && std::string_view(r.family) == named.family)) {
                EXPECT_EQ(expected, r.algorithm) << listName;
            }
            if (expected) {
                ASSERT_EQ(list.entries.size(), 1u) << listName;
                EXPECT_EQ(list.entries[0].algorithm, *expected) << listName;
            } else {
                EXPECT_TRUE(list.entries.empty()) << listName;
                EXPECT_EQ(list.unreadableLines, 1) << listName;
            }
        }
}

std::vector<Algorithm> AllRows() {
    std::vector<Algorithm> out;
    for (const AlgorithmRow& r : AlgorithmTable())
        out.push_back(r.algorithm);
    return out;
}

std::string TestName(Algorithm a) {
    std::string out = AlgorithmName(a);
    for (char& c : out)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return out;
}

INSTANTIATE_TEST_SUITE_P(AlgorithmTable, TableRows, ::testing::ValuesIn(AllRows()),
                         [](const auto& p) { return TestName(p.param); });

// Across rows: each tag, suffix and strength belongs to one row only, so a tag, a list's
// name and the preference among lists are never ambiguous.
TEST(AlgorithmTable, TagsSuffixesAndStrengthsAreUnique) {
    ASSERT_EQ(AlgorithmTable().size(), std::size_t(kAlgorithmCount));
    std::set<std::string> tags, suffixes;
    std::set<int> strengths;
    for (const AlgorithmRow& r : AlgorithmTable()) {
        for (std::string_view t : r.tags)
            EXPECT_TRUE(t.empty() || tags.insert(Upper(t)).second) << t;
        for (std::string_view s : r.listSuffixes)
            EXPECT_TRUE(s.empty() || suffixes.insert(std::string(s)).second) << s;
        EXPECT_TRUE(strengths.insert(Strength(r.algorithm)).second) << r.name;
    }
    // Tags of digests we lack are list lines all the same, not entries; so are the
    // untagged lines of a list named for one.
    const ChecksumList lacking = ParseChecksumList(
        "BLAKE3 (f) = " + std::string(64, 'a') + "\nK12 (f) = " + std::string(128, 'a') + "\n", "list");
    EXPECT_TRUE(lacking.entries.empty());
    EXPECT_EQ(lacking.unsupportedLines, 2);
    const ChecksumList b3 = ParseChecksumList(std::string(64, 'a') + "  f\n", "B3SUMS");
    EXPECT_TRUE(b3.entries.empty());
    EXPECT_EQ(b3.unsupportedLines, 1);
    for (std::size_t digits : {0, 4, 16, 56, 2 * 64 + 2})
        EXPECT_FALSE(AlgorithmFromHexLength(digits)) << digits;
    EXPECT_FALSE(AlgorithmByName(""));
    EXPECT_FALSE(AlgorithmByName("BLAKE3"));
    EXPECT_FALSE(AlgorithmByName("SHA3-255"));
    EXPECT_EQ(AlgorithmByName("sha2-512/256"), Algorithm::SHA512_256);
    EXPECT_EQ(AlgorithmByName("BLAKE2b"), Algorithm::BLAKE2b512);
}

// The order FindListEntryFor prefers lists by.
TEST(AlgorithmTable, StrongerDigestsRankHigher) {
    const Algorithm weakestFirst[] = {Algorithm::CRC32,  Algorithm::MD2,   Algorithm::MD4,
                                      Algorithm::MD5,    Algorithm::SHA1,  Algorithm::SHA256,
                                      Algorithm::SHA384, Algorithm::SHA512};
    for (std::size_t i = 1; i < std::size(weakestFirst); ++i)
        EXPECT_LT(Strength(weakestFirst[i - 1]), Strength(weakestFirst[i])) << AlgorithmName(weakestFirst[i]);
}

} // namespace
