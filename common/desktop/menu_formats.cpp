// SPDX-License-Identifier: GPL-3.0-or-later
#include "menu_formats.h"

#include "menu_script.h"
#include "menu_text.h"

namespace {

QString KeyMarker(const MenuEntry& entry) { return QStringLiteral("X-Kestrune-Entry=") + entry.verb; }

// The field code for the clicked items: all of them in one run, or one run each.
const char* FileCode(const MenuEntry& entry) { return entry.wholeSelection ? "%F" : "%f"; }

// "prog" [/Copy|/Check|/Create] <fileCode>, escaped as a desktop-entry string value.
std::optional<QString> DesktopExec(const MenuEntry& entry, const QString& program, const char* fileCode) {
    if (HasBareControl(program)) return std::nullopt;
    QString exec = DesktopExecArg(program, true);
    if (const QString commandSwitch = CommandSwitch(entry.command); !commandSwitch.isEmpty()) exec += u' ' + commandSwitch;
    return DesktopStringValue(exec + QLatin1Char(' ') + QLatin1String(fileCode));
}

// Name filters go into key-file lists and glob patterns as they are: only characters that
// need no escape in either and mean nothing to a glob are accepted.
bool IsPlainNameFilter(const QString& filter) {
    const QStringView name = filter.startsWith(u'*') ? QStringView(filter).mid(1) : QStringView(filter);
    if (name.isEmpty()) return false;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'.' && c != u'_' && c != u'-') return false;
    return true;
}

std::optional<QString> JoinedFilters(const MenuEntry& entry, QString (*form)(const QString&)) {
    QString out;
    for (const QString& filter : entry.nameFilters) {
        if (!IsPlainNameFilter(filter)) return std::nullopt;
        const QString item = form(filter);
        if (item.isEmpty()) return std::nullopt;
        out += item + u';';
    }
    return out;
}

// Nemo's Extensions: each item matches every name that ends in it, ASCII case ignored, so
// "*.md5" becomes ".md5". A whole name cannot be anchored: "MD5SUMS" also matches
// "debian-MD5SUMS". Items that Nemo reads as its own words are refused.
QString NemoExtension(const QString& filter) {
    const QString item = filter.startsWith(u'*') ? filter.mid(1) : filter;
    static const QStringList words = {QStringLiteral("any"), QStringLiteral("dir"), QStringLiteral("none"),
                                      QStringLiteral("nodirs")};
    return words.contains(item, Qt::CaseInsensitive) ? QString() : item;
}

QString FmaBasename(const QString& filter) { return filter; }

std::optional<QString> DolphinText(const MenuEntry& entry, const QString& program, const QString& name) {
    const auto exec = DesktopExec(entry, program, FileCode(entry));
    if (!exec) return std::nullopt;
    // Every file's type derives from application/octet-stream; folders have their own.
    const QString types = entry.folders ? QStringLiteral("application/octet-stream;inode/directory;")
                                        : QStringLiteral("application/octet-stream;");
    return QStringLiteral("[Desktop Entry]\nType=Service\nMimeType=") + types +
           QStringLiteral("\nX-KDE-ServiceTypes=KonqPopupMenu/Plugin\nX-KDE-Priority=TopLevel\nActions=") +
           entry.verb + QStringLiteral(";\n") + KeyMarker(entry) + QStringLiteral("\n\n[Desktop Action ") + entry.verb +
           QStringLiteral("]\nName=") + name + QStringLiteral("\nExec=") + *exec + QLatin1Char('\n');
}

std::optional<QString> NemoText(const MenuEntry& entry, const QString& program, const QString& name) {
    // Nemo expands its own "%" codes without any escape for a literal "%", so such a
    // path cannot be written; Quote=double puts the clicked path in quotes for %F.
    if (program.contains(u'%')) return std::nullopt;
    // %F is every selected path, each quoted; Selection says how many may be selected.
    const auto exec = DesktopExec(entry, program, "%F");
    if (!exec) return std::nullopt;
    // Items are alternatives, so "nodirs" cannot narrow the names down: a folder whose
    // name matches is offered the entry too.
    const auto extensions = !entry.nameFilters.isEmpty() ? JoinedFilters(entry, NemoExtension)
                            : entry.folders            ? std::optional(QStringLiteral("any;"))
                                                       : std::optional(QStringLiteral("nodirs;"));
    if (!extensions) return std::nullopt;
    const QString selection = entry.wholeSelection ? QStringLiteral("notnone") : QStringLiteral("s");
    return QStringLiteral("[Nemo Action]\nName=") + name + QStringLiteral("\nExec=") + *exec +
           QStringLiteral("\nSelection=") + selection + QStringLiteral("\nExtensions=") + *extensions +
           QStringLiteral("\nQuote=double\n") + KeyMarker(entry) + QLatin1Char('\n');
}

std::optional<QString> FileManagerActionsText(const MenuEntry& entry, const QString& program, const QString& name) {
    // A singular code (%f) runs the command once per selected item, a plural one once.
    const auto exec = DesktopExec(entry, program, FileCode(entry));
    if (!exec) return std::nullopt;
    // Basenames are globs, and a file must match both them and the type, which keeps
    // folders out unless the type is all/all; Matchcase=false compares both sides in
    // lower case.
    QString names;
    if (!entry.nameFilters.isEmpty()) {
        const auto basenames = JoinedFilters(entry, FmaBasename);
        if (!basenames) return std::nullopt;
        names = QStringLiteral("Basenames=") + *basenames + QStringLiteral("\nMatchcase=false\n");
    }
    return QStringLiteral("[Desktop Entry]\nType=Action\nName=") + name + QStringLiteral("\nProfiles=main;\n") +
           KeyMarker(entry) + QStringLiteral("\n\n[X-Action-Profile main]\nMimeTypes=") +
           (entry.folders ? QStringLiteral("all/all;\n") : QStringLiteral("all/allfiles;\n")) + names +
           QStringLiteral("Exec=") + *exec + QLatin1Char('\n');
}

std::optional<QString> ThunarText(const MenuEntry& entry, const QString& program, const QString& name) {
    // Thunar offers a Send To entry for a file whose type its MimeType names exactly,
    // and for every file when there is none; there is no type that all others match.
    const auto exec = DesktopExec(entry, program, FileCode(entry));
    if (!exec) return std::nullopt;
    return QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\nName=") + name + QStringLiteral("\nExec=") +
           *exec + QLatin1Char('\n') + KeyMarker(entry) + QLatin1Char('\n');
}

} // namespace

std::optional<QString> MenuFileText(MenuStore store, const MenuEntry& entry, const QString& program) {
    const QString name = DesktopStringValue(MenuCaptionText(entry.caption));
    switch (store) {
    case MenuStore::Dolphin: return DolphinText(entry, program, name);
    case MenuStore::Nemo: return NemoText(entry, program, name);
    case MenuStore::FileManagerActions: return FileManagerActionsText(entry, program, name);
    case MenuStore::Nautilus:
        return MenuScriptText(entry, MenuFileMarker(store, entry), program, "NAUTILUS_SCRIPT_SELECTED_URIS");
    case MenuStore::Caja: return MenuScriptText(entry, MenuFileMarker(store, entry), program, "CAJA_SCRIPT_SELECTED_URIS");
    case MenuStore::Thunar: return ThunarText(entry, program, name);
    }
    return std::nullopt;
}

QString MenuFileMarker(MenuStore store, const MenuEntry& entry) {
    return IsScriptStore(store) ? QStringLiteral("# ") + KeyMarker(entry) : KeyMarker(entry);
}

mode_t MenuFileMode(MenuStore store) {
    // KDE runs service menus outside the system folders only when they are executable.
    return store == MenuStore::Dolphin || IsScriptStore(store) ? 0755 : 0644;
}
