// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>

// Two upper-case hexadecimal digits per byte, first byte first.
QString HexUpper(const void* bytes, qsizetype len);
inline QString HexUpper(const QByteArray& bytes) { return HexUpper(bytes.constData(), bytes.size()); }

// What the checker shows, and its engines give, in place of a digest or time that
// cannot be had. Exactly this text: "none" or " None" would be a digest box's text.
inline constexpr QLatin1StringView kNoneMarker("None");
