// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// PINDLOW_VERSION_STR comes from the build ("major.minor.revision").
namespace pindlow_version {

inline QString Part(int index) {
    const QStringList parts = QStringLiteral(PINDLOW_VERSION_STR).split(u'.');
    return index < parts.size() ? parts.at(index) : QStringLiteral("0");
}
inline QString Major() { return Part(0); }
inline QString Minor() { return Part(1); }
inline QString Revision() { return Part(2); }

} // namespace pindlow_version
