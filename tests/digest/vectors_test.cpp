// SPDX-License-Identifier: GPL-3.0-or-later
#include "hash.h"
#include "support.h"
#include "test_files.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstring>

#include <gtest/gtest.h>

namespace {

// Checks HashString, the one-read file path and the EmptyTextDigest table against known digests.
// Rows of kVectors feed the Vectors suite, which hashes the same bytes once as text and then from
// a file, in upper and lower case. Rows of kTextCases feed TextModes, where the Unicode flag
// decides which bytes a text turns into. InputBytes expands a row's input, so the million-byte
// message need not be written out. Expected digests are stored in upper case, and the lower-case
// forms are derived from them.
constexpr const char* kEmpty = "";
constexpr const char* kA = "a";
constexpr const char* kAbc = "abc";
constexpr const char* kMessageDigest = "message digest";
constexpr const char* kAlphabet = "abcdefghijklmnopqrstuvwxyz";
// 62 bytes leave no room in a 64-byte block for the padding byte and the 8-byte length, so MD4,
// MD5, SHA-1 and SHA-256 need a second block.
constexpr const char* kAlnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// 80 bytes run past one 64-byte block. For MD2 they are exactly five 16-byte blocks, so its
// padding is a whole extra block.
constexpr const char* kDigits80 = "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
// 56 bytes is the shortest message whose padding spills into a second 64-byte block: 56 + 1 + 8 =
// 65.
constexpr const char* kFips448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
// 112 bytes do the same for the 128-byte blocks of SHA-384 and SHA-512, whose length field takes
// 16 bytes: 112 + 1 + 16 = 129.
constexpr const char* kFips896 = "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnop"
                                 "qrsmnopqrstnopqrstu";
// A marker recognised by its address; its own characters are not hashed.
constexpr const char* kMillionA = "<one million a>";

QByteArray InputBytes(const char* input) {
    // This compares pointers, not text. It works because the rows store kMillionA itself and
    // copying a Vector keeps the address; an equal literal written in a row could have another
    // address and would then be hashed as it stands.
    if (input == kMillionA) return QByteArray(1000000, 'a');
    // The length comes from the terminating NUL, so an input with an embedded NUL would be cut
    // short there.
    return QByteArray(input);
}

// One input, one algorithm and the digest expected for them. The hex must be upper case with two
// digits per digest byte, since the tests compare it as a string.
struct Vector {
    const char* input;
    Algorithm algorithm;
    const char* hex;
};

// The checker computes the MD family in its MD slot, the others in its SHA slot.
bool InMdSlot(Algorithm a) { return a == Algorithm::MD5 || a == Algorithm::MD4 || a == Algorithm::MD2; }

// RFC 1319/1320/1321 suites, the FIPS 180 messages and one million "a", for all seven.
const Vector kVectors[] = {
    {kEmpty, Algorithm::MD5, "D41D8CD98F00B204E9800998ECF8427E"},
    {kEmpty, Algorithm::MD4, "31D6CFE0D16AE931B73C59D7E0C089C0"},
    {kEmpty, Algorithm::MD2, "8350E5A3E24C153DF2275C9F80692773"},
    {kEmpty, Algorithm::SHA1, "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
    {kEmpty, Algorithm::SHA256, "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
    {kEmpty, Algorithm::SHA384, "38B060A751AC96384CD9327EB1B1E36A21FDB71114BE07434C0CC7BF63F6E1DA"
     "274EDEBFE76F65FBD51AD2F14898B95B"},
    {kEmpty, Algorithm::SHA512, "CF83E1357EEFB8BDF1542850D66D8007D620E4050B5715DC83F4A921D36CE9CE"
     "47D0D13C5D85F2B0FF8318D2877EEC2F63B931BD47417A81A538327AF927DA3E"},
    {kA, Algorithm::MD5, "0CC175B9C0F1B6A831C399E269772661"},
    {kA, Algorithm::MD4, "BDE52CB31DE33E46245E05FBDBD6FB24"},
    {kA, Algorithm::MD2, "32EC01EC4A6DAC72C0AB96FB34C0B5D1"},
    {kA, Algorithm::SHA1, "86F7E437FAA5A7FCE15D1DDCB9EAEAEA377667B8"},
    {kA, Algorithm::SHA256, "CA978112CA1BBDCAFAC231B39A23DC4DA786EFF8147C4E72B9807785AFEE48BB"},
    {kA, Algorithm::SHA384, "54A59B9F22B0B80880D8427E548B7C23ABD873486E1F035DCE9CD697E8517503"
     "3CAA88E6D57BC35EFAE0B5AFD3145F31"},
    {kA, Algorithm::SHA512, "1F40FC92DA241694750979EE6CF582F2D5D7D28E18335DE05ABC54D0560E0F53"
     "02860C652BF08D560252AA5E74210546F369FBBBCE8C12CFC7957B2652FE9A75"},
    {kAbc, Algorithm::MD5, "900150983CD24FB0D6963F7D28E17F72"},
    {kAbc, Algorithm::MD4, "A448017AAF21D8525FC10AE87AA6729D"},
    {kAbc, Algorithm::MD2, "DA853B0D3F88D99B30283A69E6DED6BB"},
    {kAbc, Algorithm::SHA1, "A9993E364706816ABA3E25717850C26C9CD0D89D"},
    {kAbc, Algorithm::SHA256, "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
    {kAbc, Algorithm::SHA384, "CB00753F45A35E8BB5A03D699AC65007272C32AB0EDED1631A8B605A43FF5BED"
     "8086072BA1E7CC2358BAECA134C825A7"},
    {kAbc, Algorithm::SHA512, "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A"
     "2192992A274FC1A836BA3C23A3FEEBBD454D4423643CE80E2A9AC94FA54CA49F"},
    {kMessageDigest, Algorithm::MD5, "F96B697D7CB7938D525A2F31AAF161D0"},
    {kMessageDigest, Algorithm::MD4, "D9130A8164549FE818874806E1C7014B"},
    {kMessageDigest, Algorithm::MD2, "AB4F496BFB2A530B219FF33031FE06B0"},
    {kMessageDigest, Algorithm::SHA1, "C12252CEDA8BE8994D5FA0290A47231C1D16AAE3"},
    {kMessageDigest, Algorithm::SHA256, "F7846F55CF23E14EEBEAB5B4E1550CAD5B509E3348FBC4EFA3A1413D393CB650"},
    {kMessageDigest, Algorithm::SHA384, "473ED35167EC1F5D8E550368A3DB39BE54639F828868E9454C239FC8B52E3C61"
     "DBD0D8B4DE1390C256DCBB5D5FD99CD5"},
    {kMessageDigest, Algorithm::SHA512, "107DBF389D9E9F71A3A95F6C055B9251BC5268C2BE16D6C13492EA45B0199F33"
     "09E16455AB1E96118E8A905D5597B72038DDB372A89826046DE66687BB420E7C"},
    {kAlphabet, Algorithm::MD5, "C3FCD3D76192E4007DFB496CCA67E13B"},
    {kAlphabet, Algorithm::MD4, "D79E1C308AA5BBCDEEA8ED63DF412DA9"},
    {kAlphabet, Algorithm::MD2, "4E8DDFF3650292AB5A4108C3AA47940B"},
    {kAlphabet, Algorithm::SHA1, "32D10C7B8CF96570CA04CE37F2A19D84240D3A89"},
    {kAlphabet, Algorithm::SHA256, "71C480DF93D6AE2F1EFAD1447C66C9525E316218CF51FC8D9ED832F2DAF18B73"},
    {kAlphabet, Algorithm::SHA384, "FEB67349DF3DB6F5924815D6C3DC133F091809213731FE5C7B5F4999E463479F"
     "F2877F5F2936FA63BB43784B12F3EBB4"},
    {kAlphabet, Algorithm::SHA512, "4DBFF86CC2CA1BAE1E16468A05CB9881C97F1753BCE3619034898FAA1AABE429"
     "955A1BF8EC483D7421FE3C1646613A59ED5441FB0F321389F77F48A879C7B1F1"},
    {kAlnum, Algorithm::MD5, "D174AB98D277D9F5A5611C2C9F419D9F"},
    {kAlnum, Algorithm::MD4, "043F8582F241DB351CE627E153E7F0E4"},
    {kAlnum, Algorithm::MD2, "DA33DEF2A42DF13975352846C30338CD"},
    {kAlnum, Algorithm::SHA1, "761C457BF73B14D27E9E9265C46F4B4DDA11F940"},
    {kAlnum, Algorithm::SHA256, "DB4BFCBD4DA0CD85A60C3C37D3FBD8805C77F15FC6B1FDFE614EE0A7C8FDB4C0"},
    {kAlnum, Algorithm::SHA384, "1761336E3F7CBFE51DEB137F026F89E01A448E3B1FAFA64039C1464EE8732F11"
     "A5341A6F41E0C202294736ED64DB1A84"},
    {kAlnum, Algorithm::SHA512, "1E07BE23C26A86EA37EA810C8EC7809352515A970E9253C26F536CFC7A9996C4"
     "5C8370583E0A78FA4A90041D71A4CEAB7423F19C71B9D5A3E01249F0BEBD5894"},
    {kDigits80, Algorithm::MD5, "57EDF4A22BE3C955AC49DA2E2107B67A"},
    {kDigits80, Algorithm::MD4, "E33B4DDC9C38F2199C3E7B164FCC0536"},
    {kDigits80, Algorithm::MD2, "D5976F79D83D3A0DC9806C3C66F3EFD8"},
    {kDigits80, Algorithm::SHA1, "50ABF5706A150990A08B2C5EA40FA0E585554732"},
    {kDigits80, Algorithm::SHA256, "F371BC4A311F2B009EEF952DD83CA80E2B60026C8E935592D0F9C308453C813E"},
    {kDigits80, Algorithm::SHA384, "B12932B0627D1C060942F5447764155655BD4DA0C9AFA6DD9B9EF53129AF1B8F"
     "B0195996D2DE9CA0DF9D821FFEE67026"},
    {kDigits80, Algorithm::SHA512, "72EC1EF1124A45B047E8B7C75A932195135BB61DE24EC0D1914042246E0AEC3A"
     "2354E093D76F3048B456764346900CB130D2A4FD5DD16ABB5E30BCB850DEE843"},
    {kFips448, Algorithm::MD5, "8215EF0796A20BCAAAE116D3876C664A"},
    {kFips448, Algorithm::MD4, "4691A9EC81B1A6BD1AB8557240B245C5"},
    {kFips448, Algorithm::MD2, "0DFF6B398AD5A62AC8D97566B80C3A7F"},
    {kFips448, Algorithm::SHA1, "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
    {kFips448, Algorithm::SHA256, "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1"},
    {kFips448, Algorithm::SHA384, "3391FDDDFC8DC7393707A65B1B4709397CF8B1D162AF05ABFE8F450DE5F36BC6"
     "B0455A8520BC4E6F5FE95B1FE3C8452B"},
    {kFips448, Algorithm::SHA512, "204A8FC6DDA82F0A0CED7BEB8E08A41657C16EF468B228A8279BE331A703C335"
     "96FD15C13B1B07F9AA1D3BEA57789CA031AD85C7A71DD70354EC631238CA3445"},
    {kFips896, Algorithm::MD5, "03DD8807A93175FB062DFB55DC7D359C"},
    {kFips896, Algorithm::MD4, "2102D1D94BD58EBF5AA25C305BB783AD"},
    {kFips896, Algorithm::MD2, "2C194D0376411DC0B8485D3ABE2A4B6B"},
    {kFips896, Algorithm::SHA1, "A49B2446A02C645BF419F995B67091253A04A259"},
    {kFips896, Algorithm::SHA256, "CF5B16A778AF8380036CE59E7B0492370B249B11E8F07A51AFAC45037AFEE9D1"},
    {kFips896, Algorithm::SHA384, "09330C33F71147E83D192FC782CD1B4753111B173B3B05D22FA08086E3B0F712"
     "FCC7C71A557E2DB966C3E9FA91746039"},
    {kFips896, Algorithm::SHA512, "8E959B75DAE313DA8CF4F72814FC143F8F7779C6EB9F7FA17299AEADB6889018"
     "501D289E4900F7E4331B99DEC4B5433AC7D329EEB6DD26545E96E55B874BE909"},
    {kMillionA, Algorithm::MD5, "7707D6AE4E027C70EEA2A935C2296F21"},
    {kMillionA, Algorithm::MD4, "BBCE80CC6BB65E5C6745E30D4EECA9A4"},
    {kMillionA, Algorithm::MD2, "8C0A09FF1216ECAF95C8130953C62EFD"},
    {kMillionA, Algorithm::SHA1, "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
    {kMillionA, Algorithm::SHA256, "CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0"},
    {kMillionA, Algorithm::SHA384, "9D0E1809716474CB086E834E310A4A1CED149E9C00F248527972CEC5704C2A5B"
     "07B8B3DC38ECC4EBAE97DDD87F3D8985"},
    {kMillionA, Algorithm::SHA512, "E718483D0CE769644E2E42C7BC15B4638E1F98B13B2044285632A803AFA973EB"
     "DE0FF244877EA60A4CB0432CE577C31BEB009C5C2C49AA2E4EADB217AD8CC09B"},
};

class Vectors : public ::testing::TestWithParam<Vector> {};

TEST_P(Vectors, HashStringAnsi) {
    const Vector& v = GetParam();
    // The inputs are plain ASCII, so going through QString in the non-Unicode mode yields the same
    // bytes that the file test writes.
    const QString text = QString::fromLatin1(InputBytes(v.input));
    EXPECT_EQ(digests::HashString(text, v.algorithm, false).hex.toStdString(), v.hex);
}

// The file path gives the same digest of the same bytes, in either case, and the CRC-32
// that zlib gives.
TEST_P(Vectors, OneReadOfAFileWithTheSameBytes) {
    const Vector& v = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("msg");
    const QByteArray bytes = InputBytes(v.input);
    // An ASSERT ends the test here, as the digests below mean nothing without the file.
    ASSERT_TRUE(testfiles::WriteFile(path, bytes));
    const Algorithm a = v.algorithm;
    const bool md = InMdSlot(a);
    // The file is opened and read afresh for each letter case, and the trace names the case in a
    // failure message.
    for (bool lower : {false, true}) {
        SCOPED_TRACE(lower ? "lower" : "upper");
        // The row's algorithm goes into its own slot, the other digest slot is switched off and
        // the CRC is requested as well. A SHA256 row asks for {false, true, true} with SHA256 in
        // the SHA slot; the MD5 passed beside it just fills the unused parameter.
        const dt::OnePassRun run = dt::RunOnePass(
            QFile::encodeName(path),
            dt::Wanting(md, !md, true, md ? a : Algorithm::MD5, md ? Algorithm::SHA1 : a, lower));
        // The table holds upper case only, so the expected text is lowered to match the request.
        const std::string want = lower ? QString::fromLatin1(v.hex).toLower().toStdString() : v.hex;
        EXPECT_EQ(md ? run.md : run.sha, want);
        // The expected CRC is computed from the bytes by zlib, since the table has no CRC column.
        const std::string crc = dt::ZlibCrcHex(bytes);
        // The lower-case request is expected to reach the CRC text too, not just the digest.
        EXPECT_EQ(run.crc, lower ? QString::fromStdString(crc).toLower().toStdString() : crc);
    }
}

// GoogleTest needs unique parameter names made of letters, digits and underscores. The index
// supplies the uniqueness, because each algorithm appears in many rows: rows 0 and 7 are both MD5.
std::string VectorName(const ::testing::TestParamInfo<Vector>& p) {
    return std::string(AlgorithmName(p.param.algorithm)) + "_" +
           std::to_string(p.index);
}

// Ten inputs by seven algorithms make 70 rows, and each row runs through both TEST_P bodies,
// giving 140 tests. Inserting a row shifts the index in the names of those after it.
INSTANTIATE_TEST_SUITE_P(Published, Vectors, ::testing::ValuesIn(kVectors), VectorName);

// The text is held as UTF-8 and decoded before hashing; unicode then chooses UTF-16 or CP936 bytes
// for the digest. The name becomes the test's name, so it must be unique within the table.
struct TextCase {
    const char* name;
    const char* utf8;
    bool unicode;
    Algorithm algorithm;
    const char* hex;
};

// The same Chinese text appears in both modes with MD5. It takes four bytes either way, so a
// mix-up of the modes would show in the digest though not in the length.
const TextCase kTextCases[] = {
    // 61 00 62 00 63 00, not the three ANSI bytes.
    {"AbcUnicodeMd5", "abc", true, Algorithm::MD5, "CE1473CF80C6B3FDA8E3DFC006ADC315"},
    {"AbcUnicodeSha1", "abc", true, Algorithm::SHA1, "9F04F41A848514162050E3D68C1A7ABB441DC2B5"},
    // CP936: D6 D0 CE C4.
    {"ChineseAnsiMd5", "中文", false, Algorithm::MD5, "BCCE109775E8E1972E9F5FCDA3E12895"},
    {"ChineseAnsiSha256", "中文", false, Algorithm::SHA256, "9485702C85D23D7480E5B7D215E75D3A4CB0196265A5959C718288255553EB23"},
    // 2D 4E 87 65.
    {"ChineseUnicodeMd5", "中文", true, Algorithm::MD5, "73C6C8CD2F94355EF015E5265D5E65B1"},
    // The empty text is the table entry in either mode.
    {"EmptyUnicodeMd4", "", true, Algorithm::MD4, "31D6CFE0D16AE931B73C59D7E0C089C0"},
    {"EmptyUnicodeSha384", "", true, Algorithm::SHA384, "38B060A751AC96384CD9327EB1B1E36A21FDB71114BE07434C0CC7BF63F6E1DA"
     "274EDEBFE76F65FBD51AD2F14898B95B"},
};

class TextModes : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextModes, HashString) {
    const TextCase& c = GetParam();
    // Decoding as UTF-8 matters here: fromLatin1, as used for the ASCII vectors, would turn the
    // two Chinese characters into six.
    EXPECT_EQ(digests::HashString(QString::fromUtf8(c.utf8), c.algorithm, c.unicode).hex.toStdString(), c.hex);
}

INSTANTIATE_TEST_SUITE_P(Bytes, TextModes, ::testing::ValuesIn(kTextCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(EmptyTextDigest, MatchesEveryAlgorithmOfEmptyInput) {
    // Walks the enum by value from 0 to SHA512, so enumerators that come after SHA512 are not
    // covered.
    for (int a = 0; a <= int(Algorithm::SHA512); ++a) {
        const auto algorithm = Algorithm(a);
        SCOPED_TRACE(AlgorithmName(algorithm));
        // The reference is computed from zero bytes, not copied from a table. For MD2 it comes
        // from the code in support.cpp, where empty input still compresses one full block of
        // padding and then the checksum block.
        EXPECT_EQ(EmptyTextDigest(algorithm), dt::SslHex(algorithm, "", 0));
        // Two hex digits stand for one byte, so MD5's 32 digits must match a digest length of 16.
        EXPECT_EQ(int(std::strlen(EmptyTextDigest(algorithm))), DigestLength(algorithm) * 2);
    }
}

} // namespace
