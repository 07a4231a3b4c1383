// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

// CRC-32 as zip, gzip and PNG use it (IEEE 802.3, reflected, inverted before and after),
// fed piece by piece. libdeflate does the work with its folding kernels.
class Crc32 {
public:
    void add(const void* data, std::size_t len);
    uint32_t value() const { return value_; }
    QString hex() const; // eight upper-case digits

private:
    uint32_t value_ = 0;
};

// Upper-case CRC-32 (8 hex digits) of the text's bytes: CP936 ("ANSI") or, with
// unicode, UTF-16LE. The empty text gives "00000000".
QString Crc32OfText(const QString& text, bool unicode);
