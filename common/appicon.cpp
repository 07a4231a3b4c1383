#include "appicon.h"

// Placeholder until the icons are drawn.
QIcon AppIcon(AppIconId) { return QIcon(); }
