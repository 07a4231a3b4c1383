// SPDX-License-Identifier: GPL-3.0-or-later
#include "menu_stores.h"

#include "menu_text.h"

#include <QDir>

namespace {

QString XdgHome(const char* variable, const char* fallback) {
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
    return QDir::homePath() + QLatin1Char('/') + QLatin1String(fallback);
}

bool IsPlainVerb(const QString& verb) {
    if (verb.isEmpty()) return false;
    for (QChar c : verb)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'_' && c != u'-') return false;
    return true;
}

} // namespace

MenuRoots DefaultMenuRoots() { return {XdgHome("XDG_DATA_HOME", ".local/share"), XdgHome("XDG_CONFIG_HOME", ".config")}; }

QString MenuFilePath(MenuStore store, const MenuEntry& entry, const MenuRoots& roots) {
    if (IsScriptStore(store)) {
        // The script's file name is what the menu shows.
        const QString name = MenuCaptionText(entry.caption);
        if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') || name.contains(QChar(0)))
            return {};
        return store == MenuStore::Nautilus ? roots.dataHome + QStringLiteral("/nautilus/scripts/") + name
                                            : roots.configHome + QStringLiteral("/caja/scripts/") + name;
    }
    if (!IsPlainVerb(entry.verb)) return {};
    switch (store) {
    case MenuStore::Dolphin: return roots.dataHome + QStringLiteral("/kio/servicemenus/") + entry.verb + QStringLiteral(".desktop");
    case MenuStore::Nemo: return roots.dataHome + QStringLiteral("/nemo/actions/") + entry.verb + QStringLiteral(".nemo_action");
    case MenuStore::FileManagerActions:
        return roots.dataHome + QStringLiteral("/file-manager/actions/") + entry.verb + QStringLiteral(".desktop");
    case MenuStore::Thunar: return roots.dataHome + QStringLiteral("/Thunar/sendto/") + entry.verb + QStringLiteral(".desktop");
    default: return {};
    }
}

bool MenuStoreCarries(MenuStore store, const MenuEntry& entry) {
    return entry.nameFilters.isEmpty() || store == MenuStore::Nemo || store == MenuStore::FileManagerActions;
}
