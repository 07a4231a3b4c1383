// SPDX-License-Identifier: GPL-3.0-or-later
#include "appicon.h"

#include <QString>

// The PNGs are rendered from packaging/icons/*.svg at build time and compiled into
// common_gui as the "app_icons" resource; Qt picks the nearest size when drawing.
// No 256 px here: Qt decodes every size at once and sends each to the X server as
// the window's icon, and that one alone is 256 KiB and a few ms of every start; task
// bars and switchers take the launcher's theme icon for larger sizes.
QIcon AppIcon(AppIconId id) {
    static constexpr int kSizes[] = {16, 32, 48, 128};
    const QString name = id == AppIconId::Kestrune ? QStringLiteral("org.kestrune.Kestrune")
                                                   : QStringLiteral("org.kestrune.Pindlow");
    QIcon icon;
    for (int size : kSizes)
        icon.addFile(QStringLiteral(":/icons/%1x%1/%2.png").arg(size).arg(name), QSize(size, size));
    return icon;
}
