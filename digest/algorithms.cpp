// SPDX-License-Identifier: GPL-3.0-or-later
#include "algorithms.h"

namespace {

using E = DigestEngine;

// Folds one character for AlgorithmByName by shifting the range a to z onto A to Z, so 'b' becomes
// 'B', while digits, '-', '/', '_' and bytes outside ASCII come back as they are. It works on the
// character value alone and so gives the same answer in every locale, which toupper does not
// promise. The arithmetic is done in int, hence the cast back to char.
constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Strength: eight per bit of second-preimage resistance, the rest telling apart digests
// of equal length (SHA-2, SHA-512/t, SHA3, BLAKE2b, BLAKE2s, SM3). The best known preimage
// attacks cost about 2^73 for MD2, 2^102 for MD4 and 2^123 for MD5; the others count by
// length. CRC-32 and xxHash guard against accidents only, so they come below every
// cryptographic digest, the longer above the shorter.
constexpr AlgorithmRow kRows[] = {
    {Algorithm::MD5, "MD5", 16, {"MD5"}, {"md5"}, E::OpenSsl, "MD5", nullptr, true, 123 * 8, "D41D8CD98F00B204E9800998ECF8427E"},
    {Algorithm::MD4, "MD4", 16, {"MD4"}, {"md4"}, E::OpenSsl, "MD4", nullptr, false, 102 * 8, "31D6CFE0D16AE931B73C59D7E0C089C0"},
    {Algorithm::MD2, "MD2", 16, {"MD2"}, {"md2"}, E::NettleMd2, nullptr, nullptr, false, 73 * 8, "8350E5A3E24C153DF2275C9F80692773"},
    {Algorithm::SHA1, "SHA1", 20, {"SHA1", "SHA-1"}, {"sha1"}, E::OpenSsl, "SHA1", nullptr, true, 160 * 8,
     "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
    {Algorithm::SHA256, "SHA256", 32, {"SHA256", "SHA-256", "SHA2-256"}, {"sha256"}, E::OpenSsl, "SHA256", nullptr, true, 256 * 8,
     "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
    {Algorithm::SHA384, "SHA384", 48, {"SHA384", "SHA-384", "SHA2-384"}, {"sha384"}, E::OpenSsl, "SHA384", nullptr, true, 384 * 8,
     "38B060A751AC96384CD9327EB1B1E36A21FDB71114BE07434C0CC7BF63F6E1DA274EDEBFE76F65FBD51AD2F14898B95B"},
    {Algorithm::SHA512, "SHA512", 64, {"SHA512", "SHA-512", "SHA2-512"}, {"sha512"}, E::OpenSsl, "SHA512", nullptr, true, 512 * 8,
     "CF83E1357EEFB8BDF1542850D66D8007D620E4050B5715DC83F4A921D36CE9CE"
     "47D0D13C5D85F2B0FF8318D2877EEC2F63B931BD47417A81A538327AF927DA3E"},
    // An .sfv list is a line format of its own, not a suffix of this row.
    {Algorithm::CRC32, "CRC32", 4, {"CRC32"}, {}, E::Libdeflate, nullptr, nullptr, true, 0, "00000000"},
    {Algorithm::SHA224, "SHA224", 28, {"SHA224", "SHA-224", "SHA2-224"}, {"sha224"}, E::OpenSsl, "SHA224", nullptr, false, 1792,
     "D14A028C2A3A2BC9476102BB288234C415A2B01F828EA62AC5B3E42F"},
    {Algorithm::SHA512_224, "SHA512/224", 28, {"SHA512/224", "SHA2-512/224", "SHA512-224"}, {"sha512-224"}, E::OpenSsl, "SHA512-224", nullptr, false, 1793,
     "6ED0DD02806FA89E25DE060C19D3AC86CABB87D6A0DDD05C333B84F4"},
    {Algorithm::SHA512_256, "SHA512/256", 32, {"SHA512/256", "SHA2-512/256", "SHA512-256"}, {"sha512-256"}, E::OpenSsl, "SHA512-256", nullptr, false, 2049,
     "C672B8D1EF56ED28AB87C3622C5114069BDD3AD7B8F9737498D0C01ECEF0967A"},
    {Algorithm::SHA3_224, "SHA3-224", 28, {"SHA3-224"}, {"sha3-224"}, E::OpenSsl, "SHA3-224", "SHA3", false, 1794,
     "6B4E03423667DBB73B6E15454F0EB1ABD4597F9A1B078E3F5B5A6BC7"},
    {Algorithm::SHA3_256, "SHA3-256", 32, {"SHA3-256"}, {"sha3-256", "sha3"}, E::OpenSsl, "SHA3-256", "SHA3", false, 2050,
     "A7FFC6F8BF1ED76651C14756A061D662F580FF4DE43B49FA82D80A4B80F8434A"},
    {Algorithm::SHA3_384, "SHA3-384", 48, {"SHA3-384"}, {"sha3-384"}, E::OpenSsl, "SHA3-384", "SHA3", false, 3074,
     "0C63A75B845E4F7D01107D852E4C2485C51A50AAAA94FC61995E71BBEE983A2A"
     "C3713831264ADB47FB6BD1E058D5F004"},
    {Algorithm::SHA3_512, "SHA3-512", 64, {"SHA3-512"}, {"sha3-512"}, E::OpenSsl, "SHA3-512", "SHA3", false, 4098,
     "A69F73CCA23A9AC5C8B567DC185A756E97C982164FE25859E0D1DCC1475C80A6"
     "15B2123AF1F5F94C11E3E9402C3AC558F500199D95B6D3E301758586281DCD26"},
    {Algorithm::BLAKE2s256, "BLAKE2s-256", 32, {"BLAKE2s-256", "BLAKE2s"}, {"blake2s"}, E::OpenSsl, "BLAKE2S-256", nullptr, false, 2052,
     "69217A3079908094E11121D042354A7C1F55B6482CA1A51E1B250DFD1ED0EEF9"},
    {Algorithm::SM3, "SM3", 32, {"SM3"}, {"sm3"}, E::OpenSsl, "SM3", nullptr, false, 2053,
     "1AB21D8355CFA17F8E61194831E81A8F22BEC8C728FEFB747ED035EB5082AA2B"},
    {Algorithm::XXH32, "XXH32", 4, {"XXH32"}, {"xxh32"}, E::Xxhash, nullptr, nullptr, false, 1,
     "02CC5D05"},
    {Algorithm::XXH64, "XXH64", 8, {"XXH64"}, {"xxh64"}, E::Xxhash, nullptr, nullptr, false, 2,
     "EF46DB3751D8E999"},
    {Algorithm::XXH3, "XXH3", 8, {"XXH3", "XXH3-64", "XXH3_64"}, {"xxh3"}, E::Xxhash, nullptr, nullptr, false, 3,
     "2D06800538D394C2"},
    {Algorithm::XXH128, "XXH128", 16, {"XXH128"}, {"xxh128"}, E::Xxhash, nullptr, nullptr, false, 4,
     "99AA06D3014798D86001C324468D497F"},
    {Algorithm::BLAKE2b8, "BLAKE2b-8", 1, {"BLAKE2b-8"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 67,
     "2E"},
    {Algorithm::BLAKE2b16, "BLAKE2b-16", 2, {"BLAKE2b-16"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 131,
     "B1FE"},
    {Algorithm::BLAKE2b24, "BLAKE2b-24", 3, {"BLAKE2b-24"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 195,
     "CEC7EA"},
    {Algorithm::BLAKE2b32, "BLAKE2b-32", 4, {"BLAKE2b-32"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 259,
     "1271CF25"},
    {Algorithm::BLAKE2b40, "BLAKE2b-40", 5, {"BLAKE2b-40"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 323,
     "7D64C5272E"},
    {Algorithm::BLAKE2b48, "BLAKE2b-48", 6, {"BLAKE2b-48"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 387,
     "DDD9C40767F9"},
    {Algorithm::BLAKE2b56, "BLAKE2b-56", 7, {"BLAKE2b-56"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 451,
     "4E9B03474EDA9A"},
    {Algorithm::BLAKE2b64, "BLAKE2b-64", 8, {"BLAKE2b-64"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 515,
     "E4A6A0577479B2B4"},
    {Algorithm::BLAKE2b72, "BLAKE2b-72", 9, {"BLAKE2b-72"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 579,
     "D6BD6FC9A3324E5F32"},
    {Algorithm::BLAKE2b80, "BLAKE2b-80", 10, {"BLAKE2b-80"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 643,
     "6FA1D8FCFD719046D762"},
    {Algorithm::BLAKE2b88, "BLAKE2b-88", 11, {"BLAKE2b-88"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 707,
     "EB6EC15DAF9546254F0809"},
    {Algorithm::BLAKE2b96, "BLAKE2b-96", 12, {"BLAKE2b-96"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 771,
     "B8E1DDA3AC0AA3820AD2990B"},
    {Algorithm::BLAKE2b104, "BLAKE2b-104", 13, {"BLAKE2b-104"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 835,
     "50B4DC6F148A3F25B974E5C829"},
    {Algorithm::BLAKE2b112, "BLAKE2b-112", 14, {"BLAKE2b-112"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 899,
     "4B1F3C22056A5CF9A3300407D264"},
    {Algorithm::BLAKE2b120, "BLAKE2b-120", 15, {"BLAKE2b-120"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 963,
     "B7DB87196C483405E40F8401FA1FC9"},
    {Algorithm::BLAKE2b128, "BLAKE2b-128", 16, {"BLAKE2b-128"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 1027,
     "CAE66941D9EFBD404E4D88758EA67670"},
    {Algorithm::BLAKE2b136, "BLAKE2b-136", 17, {"BLAKE2b-136"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 1091,
     "246C0442CD564ACED8145B8B60F1370AA7"},
    {Algorithm::BLAKE2b144, "BLAKE2b-144", 18, {"BLAKE2b-144"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 1155,
     "91A1A481A82EB3F3E6262DE11F142D234945"},
    {Algorithm::BLAKE2b152, "BLAKE2b-152", 19, {"BLAKE2b-152"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 1219,
     "35BD4214446FDA5CE2E05015F1BA43E26F1B96"},
    {Algorithm::BLAKE2b160, "BLAKE2b-160", 20, {"BLAKE2b-160"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 1283,
     "3345524ABF6BBE1809449224B5972C41790B6CF2"},
    {Algorithm::BLAKE2b168, "BLAKE2b-168", 21, {"BLAKE2b-168"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 1347,
     "077D8272052A6EDFFF4047461C3A2B3D9D330DBBF0"},
    {Algorithm::BLAKE2b176, "BLAKE2b-176", 22, {"BLAKE2b-176"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 1411,
     "1065C75A5AB372ACFF0B521808A4766C70B12B10AD8C"},
    {Algorithm::BLAKE2b184, "BLAKE2b-184", 23, {"BLAKE2b-184"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 1475,
     "E30B37BB45AD2F1954A0AB31666F909DF8D4EABD6933E9"},
    {Algorithm::BLAKE2b192, "BLAKE2b-192", 24, {"BLAKE2b-192"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 1539,
     "AB3B5331A7135ED50D0F182D026E60ABDB3646FD51BCF8A3"},
    {Algorithm::BLAKE2b200, "BLAKE2b-200", 25, {"BLAKE2b-200"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 1603,
     "94165BBE7A8A0F49FAD8C1B39C40B7DD613409378DCC47681F"},
    {Algorithm::BLAKE2b208, "BLAKE2b-208", 26, {"BLAKE2b-208"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 1667,
     "7895F50FEE886D460F321601DA8D2DB483A08C0264CD8FF3617E"},
    {Algorithm::BLAKE2b216, "BLAKE2b-216", 27, {"BLAKE2b-216"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 1731,
     "B41793F77A58236EE36D36570BCD14CF00BA6A443C6C5BD4BB9EAF"},
    {Algorithm::BLAKE2b224, "BLAKE2b-224", 28, {"BLAKE2b-224"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 1795,
     "836CC68931C2E4E3E838602ECA1902591D216837BAFDDFE6F0C8CB07"},
    {Algorithm::BLAKE2b232, "BLAKE2b-232", 29, {"BLAKE2b-232"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 1859,
     "A10EAE68C06D70C597699D656D6AE213430569F9C62E04CD2FC3A0C1BF"},
    {Algorithm::BLAKE2b240, "BLAKE2b-240", 30, {"BLAKE2b-240"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 1923,
     "A5D6D5975D09C76462B3F9C74F9568D9F9FD46DFBDCBF3F14BC835298B22"},
    {Algorithm::BLAKE2b248, "BLAKE2b-248", 31, {"BLAKE2b-248"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 1987,
     "B4D7D8F500D546E71FE03F080B6BFEFD567A0AA97E84BDB2CF8B15D1867C00"},
    {Algorithm::BLAKE2b256, "BLAKE2b-256", 32, {"BLAKE2b-256"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 2051,
     "0E5751C026E543B2E8AB2EB06099DAA1D1E5DF47778F7787FAAB45CDF12FE3A8"},
    {Algorithm::BLAKE2b264, "BLAKE2b-264", 33, {"BLAKE2b-264"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 2115,
     "DDCA500C4D28F7F2816DE1574F840E4878C1C5AA30C149745E0149273B214C35"
     "9D"},
    {Algorithm::BLAKE2b272, "BLAKE2b-272", 34, {"BLAKE2b-272"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 2179,
     "90933AB63C7665E2BD6431E496EC60D38839FBEC78E33AAE2C152C073F64264B"
     "DAB9"},
    {Algorithm::BLAKE2b280, "BLAKE2b-280", 35, {"BLAKE2b-280"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 2243,
     "148833BB2BFCC18B9E90024EAEECC0A96027A777761E0B9C93D6642937BB4B87"
     "05E218"},
    {Algorithm::BLAKE2b288, "BLAKE2b-288", 36, {"BLAKE2b-288"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 2307,
     "92F3592C601FE36AA32C62E305F965905A2982DEE6A45C09011DDF05F9CF9B7B"
     "5609414F"},
    {Algorithm::BLAKE2b296, "BLAKE2b-296", 37, {"BLAKE2b-296"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 2371,
     "6D82C523A958C2B00E42701BE980963438D5F40572C70D3D723C03DDEBDB7457"
     "5866F3ADBB"},
    {Algorithm::BLAKE2b304, "BLAKE2b-304", 38, {"BLAKE2b-304"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 2435,
     "DC5ABBC8C533139BA5873C9562868914E501B13AADC59C143D1BFE97CBCB5FAB"
     "5B65ED488158"},
    {Algorithm::BLAKE2b312, "BLAKE2b-312", 39, {"BLAKE2b-312"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 2499,
     "61A54C550005791E4726043FBFC347BB8952E520818157AEAF0D0F877C51950E"
     "06FF3157D02A6F"},
    {Algorithm::BLAKE2b320, "BLAKE2b-320", 40, {"BLAKE2b-320"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 2563,
     "2E316D2C76C9760DF1E604E4FFD1AA5AC6C6AC50AAA8071F7313EA931E205DA0"
     "84BBAE9A2019F6AA"},
    {Algorithm::BLAKE2b328, "BLAKE2b-328", 41, {"BLAKE2b-328"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 2627,
     "592C90E91F3187C352649476B86BBA76C128433E6F3AC8C75710042F4B310E1C"
     "7AEA39B0AFF9B51BD3"},
    {Algorithm::BLAKE2b336, "BLAKE2b-336", 42, {"BLAKE2b-336"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 2691,
     "F564703984EFB278DFB04536D0BF4B86A17E8A9847104F773B81835FFC60B343"
     "A364E224E36552728DD6"},
    {Algorithm::BLAKE2b344, "BLAKE2b-344", 43, {"BLAKE2b-344"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 2755,
     "5112353EFD2617941CAF7DE611F152AC7B6FBACFB682AA43ECB707C8977AE8F3"
     "07E50DA1942C6EED777082"},
    {Algorithm::BLAKE2b352, "BLAKE2b-352", 44, {"BLAKE2b-352"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 2819,
     "B2E01F2639B7E74ABAB0BB7E88F7AB7AE94BA6292C3A42537CA288635259A50E"
     "DD9C7D7A1C7B8D2E2F86848E"},
    {Algorithm::BLAKE2b360, "BLAKE2b-360", 45, {"BLAKE2b-360"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 2883,
     "FA9D9E37D6FE09EB8116510FADB9C61CC59E332D46CC4A365E72EDC733188F08"
     "BE9C0894B6DBB06023FF312506"},
    {Algorithm::BLAKE2b368, "BLAKE2b-368", 46, {"BLAKE2b-368"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 2947,
     "D47DEB78C6D8DB06E3B38D8FAA368D22CBAB03CBFB2B3AD201BE5729AB454278"
     "007F76DCDB14DE4EB38958745F77"},
    {Algorithm::BLAKE2b376, "BLAKE2b-376", 47, {"BLAKE2b-376"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 3011,
     "E4AC268B5BE19D515B8DDD90BC7E89100F875FA994517409907CB6F3C6EEFACC"
     "3890C84DD3E91CD2886EB57033C749"},
    {Algorithm::BLAKE2b384, "BLAKE2b-384", 48, {"BLAKE2b-384"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 3075,
     "B32811423377F52D7862286EE1A72EE540524380FDA1724A6F25D7978C6FD324"
     "4A6CAF0498812673C5E05EF583825100"},
    {Algorithm::BLAKE2b392, "BLAKE2b-392", 49, {"BLAKE2b-392"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 3139,
     "A993B7C6DBD66F7A45487707D7E3EDA19201F7FEC9DCF1AE3C0A66EB4BE4D21E"
     "D8AF10490CEF0C3168E9FF0DCFB5DCD651"},
    {Algorithm::BLAKE2b400, "BLAKE2b-400", 50, {"BLAKE2b-400"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 3203,
     "3189E5764C09A2F5D1D9F5CB1967EBD3DFEADE9C62AF8BB0DC032BB3E90DD1E7"
     "60FBABA8956F97C7602D0A2EC162169EF219"},
    {Algorithm::BLAKE2b408, "BLAKE2b-408", 51, {"BLAKE2b-408"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 3267,
     "31635ED8064B99E056ED7009905673C986944A718C6E5935E7EEB67652550D56"
     "FE7EC110A383EF94EF7977BE456A44503434AD"},
    {Algorithm::BLAKE2b416, "BLAKE2b-416", 52, {"BLAKE2b-416"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 3331,
     "F4E2DE2BE49787B13E0B38C0D02578B78A76F6C8FC48948C00F67812BD6C9CEA"
     "FF17B04617532862BE3CB251524B93D83A266E35"},
    {Algorithm::BLAKE2b424, "BLAKE2b-424", 53, {"BLAKE2b-424"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 3395,
     "E3AF5D079BCE8FBBAD6F5047D77025B8E100D91ECC066FA525D290EF6A867F93"
     "B2798769067F8790DF954682011617A68D7169EF15"},
    {Algorithm::BLAKE2b432, "BLAKE2b-432", 54, {"BLAKE2b-432"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 3459,
     "0668149330F455FE58C70D209CFF452742CC1125EEE5E1D67AF18E9B2A67B5CA"
     "6973940135341C2807C9237295EC0A0D173DBC28F687"},
    {Algorithm::BLAKE2b440, "BLAKE2b-440", 55, {"BLAKE2b-440"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 3523,
     "89C4F154FDDB635864729C086C40FF2E574EF4FA1AB592D9BEE584693852CFEE"
     "E57C743B9A8771443E522F454218B260838C0A913D29E5"},
    {Algorithm::BLAKE2b448, "BLAKE2b-448", 56, {"BLAKE2b-448"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 3587,
     "E7D2CB731E704AB61A3FA0DDD3BB3A6BFE3C3BC03B2C80A7545A0C9CEDB575DF"
     "AA6821BE9879E9ECD24350297F14470AD3D1CD2D19F27FBF"},
    {Algorithm::BLAKE2b456, "BLAKE2b-456", 57, {"BLAKE2b-456"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 3651,
     "A6E2604D330FA35F9F97CB89A4160928704E058F1AA0BADC51B6E16AFA943362"
     "FC1B32A4D79138B8103DFCAD3239DE59C17A267E72F7A0693E"},
    {Algorithm::BLAKE2b464, "BLAKE2b-464", 58, {"BLAKE2b-464"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 3715,
     "F3CC91641A39F6ACADA71544227505AE109B8C86C2F5FC3C4B7265C64CA6E999"
     "67824CEA78F6FFB9A0851C86AA52B28BA3352164EEDFEFC80DDD"},
    {Algorithm::BLAKE2b472, "BLAKE2b-472", 59, {"BLAKE2b-472"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 3779,
     "CF1335FF92A6710C3CFA3DD8AC8C7A435AECE775997BDAA1AC57276B0FA16B9A"
     "5F1F78A334EEFAFD0BC9D9CAFA6633BA7ABED8F67CE8D287AF1822"},
    {Algorithm::BLAKE2b480, "BLAKE2b-480", 60, {"BLAKE2b-480"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 3843,
     "22F194F655EA58D7FEFE35B09C91C91CF5E1A4047181EA7CD7674E597BE65F65"
     "41FA1FDDDF404E7851B1D471478048D550546D14D88345FB422C19F6"},
    {Algorithm::BLAKE2b488, "BLAKE2b-488", 61, {"BLAKE2b-488"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 3907,
     "D10C86444347B9BBB839717BC3161A10412C52FD2EB52C0A08FCD4C1F091801C"
     "0B2B09C74D716F4874761EC1B11AFD66BE0E13B129B6BC877720F2C7FD"},
    {Algorithm::BLAKE2b496, "BLAKE2b-496", 62, {"BLAKE2b-496"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 3971,
     "50E5578CDBE722B76B9B7D629AEC8FB4926B4073DA62774E64CAFA1B33627C24"
     "D70009660E784558B3DAA7A65B6841976C41CF3D6891EA1CCDD10894E64D"},
    {Algorithm::BLAKE2b504, "BLAKE2b-504", 63, {"BLAKE2b-504"}, {}, E::Libb2, nullptr, "BLAKE2b", false, 4035,
     "4DED8C5FC8B12F3273F877CA585A44AD6503249A2B345D6D9C0E67D85BCB700D"
     "B4178C0303E93B8F4AD758B8E2C9FD8B3D0C28E585F1928334BB77D36782E8"},
    {Algorithm::BLAKE2b512, "BLAKE2b-512", 64, {"BLAKE2b", "BLAKE2b-512"}, {"b2", "blake2b", "blake2"}, E::OpenSsl, "BLAKE2B-512", "BLAKE2b", false, 4099,
     "786A02F742015903C6C6FD852552D272912F4740E15847618A86E217F71F5419"
     "D25E1031AFEE585313896444934EB04B903A685B1448B755D56F701AFE9BE2CE"},
};

// Walks the table at compile time and tells whether each row sits at the index that equals its
// enum value. AlgorithmInfo depends on this, since it uses the enum value as an index and does not
// look at the row it gets. Only the algorithm column is compared: lengths, tags and empty digests
// in a new row have to be right by themselves.
constexpr bool RowsInEnumOrder() {
    // The size is compared first because the loop below only sees rows that exist: a table that
    // lacks its last rows would pass the loop, and AlgorithmInfo would then read past the end.
    // kAlgorithmCount is taken from BLAKE2b512 as the last enumerator, which makes it 85 now; an
    // enumerator added after that one needs the count to be based on it instead.
    if (std::size(kRows) != std::size_t(kAlgorithmCount)) return false;
    // Index 0 must hold MD5, index 21 BLAKE2b8 and index 84 BLAKE2b512. Two swapped rows leave the
    // size right and are caught only here.
    for (std::size_t i = 0; i < std::size(kRows); ++i)
        if (kRows[i].algorithm != Algorithm(i)) return false;
    // Reached only when the sizes agree and no index differs, so each Algorithm has exactly one
    // row.
    return true;
}
// A row put in the wrong place stops the build here. Without this the program would still compile,
// and a lookup for one algorithm would hand out the name, length and engine of another.
static_assert(RowsInEnumOrder(), "one row per Algorithm, in enum order");

} // namespace

// The span refers to the constant table itself, which lives as long as the program, so callers may
// keep it or pointers into it. Position i holds the row of Algorithm(i).
std::span<const AlgorithmRow> AlgorithmTable() { return kRows; }

// Finds the row by indexing, without a search: SHA256 has the enum value 4 and so gets the fifth
// row. There is no range check, so a value cast from an integer must be at least 0 and below
// kAlgorithmCount before it comes here. The reference stays valid for the whole run, and the small
// inline getters of the header all go through this function.
const AlgorithmRow& AlgorithmInfo(Algorithm algorithm) { return kRows[std::size_t(algorithm)]; }

// Looks only at rows marked lengthDefault and compares twice their byte count with the digits, as
// a byte is written as two hex digits. With 64 digits SHA256 matches (2 * 32), while SHA512/256,
// SHA3-256, SM3 and the other 32-byte rows are passed over because they lack the mark. An odd
// count or 0 matches nothing.
std::optional<Algorithm> AlgorithmFromHexLength(std::size_t digits) {
    // The marked rows have six different lengths (16, 20, 32, 48, 64 and 4 bytes), so at most one
    // can match and the table order does not matter. Marking a second row of the same length would
    // make the earlier one win: MD4 and MD2 share MD5's 16 bytes and are left unmarked.
    for (const AlgorithmRow& row : kRows)
        if (row.lengthDefault && std::size_t(2 * row.digestBytes) == digits) return row.algorithm;
    // No default for this length; the caller gets an empty optional and not a guess. 56 digits end
    // here although several rows are 28 bytes long.
    return std::nullopt;
}

// Settles which row fits when a name is known but the digest may have another length than that
// name implies. It tries the named row first, then the rows with the same family text. SHA3-256
// with 96 digits does not fit its own 64, so the scan goes through the SHA3 rows and stops at
// SHA3-384 (2 * 48).
std::optional<Algorithm> AlgorithmOfLength(Algorithm named, std::size_t digits) {
    // The named algorithm must be a valid enumerator, as AlgorithmInfo indexes with it unchecked.
    const AlgorithmRow& own = AlgorithmInfo(named);
    // This has to come before the family test: MD5 has no family, and with 32 digits it would
    // otherwise be turned away by the next line.
    if (std::size_t(2 * own.digestBytes) == digits) return named;
    // A row without a family stands for one length only. SHA256 with 96 digits gives nothing here
    // and does not turn into SHA384, which is a different algorithm and not a longer form of the
    // same one. Past this line own.family is not null, which the comparison below needs.
    if (!own.family) return std::nullopt;
    // The null test on row.family must stay in front, since a string_view must not be built from a
    // null pointer. Wrapping it in a string_view also makes == compare the characters and not the
    // two addresses. Lengths do not repeat within a family (28, 32, 48 and 64 bytes for SHA3, each
    // of 1 to 64 for BLAKE2b), so the first match is the only one: BLAKE2b-512 with 10 digits
    // gives BLAKE2b-40.
    for (const AlgorithmRow& row : kRows)
        if (row.family && std::string_view(row.family) == own.family && std::size_t(2 * row.digestBytes) == digits)
            return row.algorithm;
    // The family has no row of this length: an odd number of digits, 0, or 130 digits for BLAKE2b,
    // whose longest row has 128.
    return std::nullopt;
}

// Compares the whole text with each row's name and then its tags, in table order. "sha-1" finds
// SHA1 by a tag, and "blake2b" finds BLAKE2b-512, the one row that carries the bare word. Spaces
// are not trimmed and a part of a name does not count, so "SHA256 " with a trailing space finds
// nothing. The words in listSuffixes are not consulted: "b2" is a file name ending and no name
// here.
std::optional<Algorithm> AlgorithmByName(std::string_view name) {
    // Equality without regard to ASCII case. Taking string_view lets it accept both the C string
    // of row.name and the tags.
    auto same = [](std::string_view a, std::string_view b) {
        // Besides being quick, the length test keeps b[i] within bounds in the loop, which counts
        // by a's size. It also keeps "SHA3-25" from matching "SHA3-256".
        if (a.size() != b.size()) return false;
        // Both sides are folded because the table has mixed case as well: the small b in "BLAKE2b"
        // must equal both "BLAKE2B" and "blake2b".
        for (std::size_t i = 0; i < a.size(); ++i)
            if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
        // Two empty texts also arrive here and count as equal, which is why empty names and empty
        // tags are kept out below.
        return true;
    };
    // An empty name would equal the unused tag places, and the first row, MD5, already has two of
    // them. Together with the test in the tag loop this keeps "no name" from being answered with
    // MD5.
    if (name.empty()) return std::nullopt;
    // The first row that matches wins. No name or tag stands in two rows at present, and a new row
    // should keep it so, or its place in the table would decide the answer.
    for (const AlgorithmRow& row : kRows) {
        // The displayed name is tried apart from the tags, so a row is found by it even if its
        // tags do not repeat it.
        if (same(name, row.name)) return row.algorithm;
        // There are three places per row whether used or not; those the table leaves out are empty
        // string views and are skipped.
        for (std::string_view tag : row.tags)
            if (!tag.empty() && same(name, tag)) return row.algorithm;
    }
    // An unknown name is reported as an empty optional, so the caller must test the result before
    // using it.
    return std::nullopt;
}
