#include "appicon.h"

#include <QString>

// The PNGs are rendered from packaging/icons/*.svg at build time and compiled into
// common_gui as the "app_icons" resource; Qt picks the nearest size when drawing.
QIcon AppIcon(AppIconId id) {
    static constexpr int kSizes[] = {16, 32, 48, 128, 256};
    const QString name = id == AppIconId::Kestrune ? QStringLiteral("org.kestrune.Kestrune")
                                                   : QStringLiteral("org.kestrune.Pindlow");
    QIcon icon;
    for (int size : kSizes)
        icon.addFile(QStringLiteral(":/icons/%1x%1/%2.png").arg(size).arg(name), QSize(size, size));
    return icon;
}
