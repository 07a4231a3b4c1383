/*
 * Spot-checks known digest, CRC-32 and CP936 results through the string entry points, one short
 * call per feature, with nothing read from disk.
 */
#include "crc32.h"
#include "getmd5.h"
#include "hash.h"
#include "textbytes.h"

#include <gtest/gtest.h>

TEST(Smoke, Vectors) {
    EXPECT_EQ(mod_Hash::HashString("abc", true, 0, false).toStdString(), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(mod_Hash::HashString("abc", true, 1, false).toStdString(), "A448017AAF21D8525FC10AE87AA6729D");
    EXPECT_EQ(mod_Hash::HashString("abc", true, 2, false).toStdString(), "DA853B0D3F88D99B30283A69E6DED6BB");
    cls_CRC32 crc;
    // CBF43926 is the standard CRC-32 check value for these nine ASCII digits.
    EXPECT_EQ(crc.GetCRC32Hash_String("123456789", false).toStdString(), "CBF43926");
    // The ASCII bytes would give 352441C2; the flag changes the bytes being summed.
    EXPECT_EQ(crc.GetCRC32Hash_String("abc", true).toStdString(), "AD957AB0");
    EXPECT_EQ(AnsiBytes(QString::fromUtf8("中文")).size(), 4);
    EXPECT_EQ(AnsiBytes(QString::fromUtf8("a😀b")).toStdString(), "a?b");
    EXPECT_EQ(AnsiBytes(QString::fromUtf8("ä€")).toStdString(), "?\x80"); // CP936 has the euro sign at 0x80
}
