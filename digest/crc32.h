#pragma once

#include "hash.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

// Table-driven CRC accumulator with a CRC-32 (IEEE 802.3, reflected) and a CRC-16
// (polynomial 0x1021, MSB first, i.e. CRC-16/XMODEM) mode. Both registers live side by
// side; the mode only selects which one the operations use.
class cls_CRC32 {
public:
    using Table = std::array<uint32_t, 256>;

    // Progress is drawn once per whole block of this size.
    static constexpr qint64 kFileBlock = 33554432;
    static constexpr DrawSchedule kSchedule{kFileBlock, 1, 0.5}; // after each block, (i / B) x 0.5

    cls_CRC32(); // CRC-32 mode, registers cleared

    // 0 in CRC-16 mode, -1 in CRC-32 mode.
    int16_t Algorithm() const { return crc32Mode_ ? -1 : 0; }
    // 0 selects CRC-16, anything else CRC-32; builds the mode on first use, then Clear.
    void setAlgorithm(int32_t newValue);

    void Clear();
    // CRC-16: register & 0xFFFF; CRC-32: the register inverted.
    int32_t Value() const;
    // Loads the selected register as is: no inversion, no masking.
    void setValue(int32_t newValue);

    int32_t AddBytes(const void* data, std::size_t len);
    int32_t AddBytes(const QByteArray& bytes) { return AddBytes(bytes.constData(), std::size_t(bytes.size())); }
    int32_t AddString(const QString& text); // ANSI bytes
    int32_t CalculateBytes(const QByteArray& bytes);

    QString GetCRC32Hash_String(const QString& strSrcString, bool bUnicode);
    // ctx.lowerHash and ctx.progress apply; the other fields are not used.
    QString GetCRC32Hash_File(const QByteArray& nativePath, const FileHashContext& ctx);
    QString GetCRC32Hash_File(const QString& fileName, const FileHashContext& ctx);

    static QString CRCToHex(int32_t value);

    // The CRC-32 lookup table of polynomial 0xEDB88320, kept as constant data.
    static const Table& Table32();
    // The CRC-16 table as built (null until the mode was first selected).
    const Table* Table16() const { return crc16Built_ ? &table16_ : nullptr; }
    // How many times a table was built, for tests of "built at most once".
    int TableBuilds() const { return builds_; }

    // The update steps: register in, register out, over len >= 1 bytes.
    static void UpdateCRC32(uint32_t& reg, const uint8_t* data, const Table& table, std::size_t len);
    static void UpdateCRC16(uint32_t& reg, const uint8_t* data, const Table& table, std::size_t len);

private:
    void InitializeCRC16();
    void InitializeCRC32();

    bool crc32Mode_ = true;
    uint32_t crc16_ = 0;
    bool crc16Built_ = false;
    Table table16_{};
    uint32_t crc32_ = 0xFFFFFFFFu;
    bool crc32Built_ = false;
    int builds_ = 0;
};
