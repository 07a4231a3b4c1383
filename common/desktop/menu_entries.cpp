// SPDX-License-Identifier: GPL-3.0-or-later
#include "menu_entries.h"

#include "file_transaction.h"
#include "menu_formats.h"
#include "paths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <optional>

#include <cerrno>
#include <sys/stat.h>

namespace {

enum class Holder { Nobody, Us, Stranger };

// Ours only when it is a regular file carrying our marker line; anything else at that
// name belongs to someone else and is never replaced or deleted.
Holder WhoHolds(const QString& path, const QString& marker) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return errno == ENOENT ? Holder::Nobody : Holder::Stranger;
    if (!S_ISREG(st.st_mode) || st.st_size > 1 << 20) return Holder::Stranger;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return Holder::Stranger;
    const QByteArray want = marker.toUtf8();
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line == want || line == want + '\r') return Holder::Us;
    return Holder::Stranger;
}

// One file to write (text set) or one of ours to remove.
struct Change {
    QString path;
    std::optional<QByteArray> text;
    mode_t mode = 0;
};

// Everything is checked and built before the first file is touched, so a refusal never
// starts a change; a step that then fails takes the ones before it back.
bool Apply(const QList<Change>& changes) {
    FileTransaction transaction;
    for (const Change& c : changes)
        if (!(c.text ? transaction.write(c.path, *c.text, c.mode) : transaction.remove(c.path))) return false;
    transaction.commit();
    return true;
}

} // namespace

bool AddMenuEntries(const QList<MenuEntry>& entries, const QString& programPath, const MenuRoots& roots) {
    if (roots.dataHome.isEmpty() || roots.configHome.isEmpty()) return false;
    if (!QDir::isAbsolutePath(programPath) || programPath.contains(QChar(0))) return false;
    QList<Change> changes;
    for (const MenuEntry& entry : entries) {
        for (MenuStore store : kMenuStores) {
            const QString path = MenuFilePath(store, entry, roots);
            const Holder holder = path.isEmpty() ? Holder::Nobody : WhoHolds(path, MenuFileMarker(store, entry));
            // Where the entry would be offered for every file, an older file of ours must not stay.
            if (!MenuStoreCarries(store, entry)) {
                if (holder == Holder::Us) changes.append({path, std::nullopt});
                continue;
            }
            const auto text = MenuFileText(store, entry, programPath);
            if (path.isEmpty() || !text || holder == Holder::Stranger) return false;
            changes.append({path, text->toUtf8(), MenuFileMode(store)});
        }
    }
    return Apply(changes);
}

bool RemoveMenuEntries(const QList<MenuEntry>& entries, const MenuRoots& roots) {
    if (roots.dataHome.isEmpty() || roots.configHome.isEmpty()) return false;
    QList<Change> changes;
    for (const MenuEntry& entry : entries)
        for (MenuStore store : kMenuStores) {
            const QString path = MenuFilePath(store, entry, roots);
            if (!path.isEmpty() && WhoHolds(path, MenuFileMarker(store, entry)) == Holder::Us)
                changes.append({path, std::nullopt});
        }
    return !changes.isEmpty() && Apply(changes);
}

bool AddMenuEntries(const QList<MenuEntry>& entries) { return AddMenuEntries(entries, ProgramPath(), DefaultMenuRoots()); }

bool RemoveMenuEntries(const QList<MenuEntry>& entries) { return RemoveMenuEntries(entries, DefaultMenuRoots()); }
