// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// File-manager context-menu entries. One description per entry; SetShellMenu writes or
// removes it in every per-user store of the Linux file managers we know.
struct ShellMenuEntry {
    enum class Command { Plain, Copy, Check }; // "prog" "file", "prog" /Copy "file", "prog" /Check "file"
    QString verb;                               // file name stem of the entry, e.g. "Kestrune"
    QString caption;                            // menu text; "&" marks the access key
    Command command = Command::Plain;
    // The file names the entry is offered for, case ignored: "*.md5" is every name ending in
    // ".md5", "MD5SUMS" that whole name (letters, digits, ".", "_" and "-" only). Empty: every
    // file. A store whose file manager cannot pick files by name leaves such an entry out.
    QStringList nameFilters;
};

// The four entries that exist.
ShellMenuEntry KestruneMenuEntry();
ShellMenuEntry PindlowMenuEntry(int number); // 0: CalcMD5, 1: CopyMD5, 2: CheckMD5
// The entries behind one box of Pindlow's options dialog: 0 (计算 MD5) adds and removes
// CalcMD5 and CheckMD5 together, 1 (复制 MD5到剪贴板) CopyMD5.
QList<ShellMenuEntry> PindlowMenuEntries(int box);

// Real path of the running executable.
QString GetExePath();

// add: write (or rewrite) the entry in every store that can carry it; true when all were
// written. A store that cannot carry it loses any file of ours the entry left there before.
// remove: true when at least one store held it and every one that held it is gone.
bool SetShellMenu(const ShellMenuEntry& entry, bool add);
// The same for several entries: add is true when every entry was added; remove when at least
// one store held one of them and nothing of theirs is left.
bool SetShellMenu(const QList<ShellMenuEntry>& entries, bool add);

// Base folders of the per-user stores: $XDG_DATA_HOME and $XDG_CONFIG_HOME, or their
// defaults under $HOME when unset or not absolute.
struct ShellMenuRoots {
    QString dataHome;
    QString configHome;
};
ShellMenuRoots DefaultShellMenuRoots();

// The same for an explicit program path and store roots. Add also fails when the program
// path is not absolute or a store's format cannot carry it unchanged; that store is then
// left as it was.
bool SetShellMenu(const ShellMenuEntry& entry, bool add, const QString& programPath, const ShellMenuRoots& roots);
bool SetShellMenu(const QList<ShellMenuEntry>& entries, bool add, const QString& programPath, const ShellMenuRoots& roots);

enum class ShellMenuStore { Dolphin, Nemo, FileManagerActions, Nautilus, Caja, Thunar };
inline constexpr ShellMenuStore kShellMenuStores[] = {ShellMenuStore::Dolphin,  ShellMenuStore::Nemo,
                                                      ShellMenuStore::FileManagerActions, ShellMenuStore::Nautilus,
                                                      ShellMenuStore::Caja,     ShellMenuStore::Thunar};

// Where the entry's file lives in one store (empty when the caption cannot name a file).
// For a store that does not carry the entry, where a file of ours would be removed from.
QString ShellMenuFilePath(ShellMenuStore store, const ShellMenuEntry& entry, const ShellMenuRoots& roots);

// Whether adding writes the entry to that store: always for an entry without name filters;
// with them, only where the file manager picks files by name (Nemo, the file-manager
// actions). Dolphin and Thunar pick by MIME type alone, and the shared MIME database has no
// type for checksum lists; the scripts of Nautilus and Caja are offered for every file.
bool ShellMenuStoreCarries(ShellMenuStore store, const ShellMenuEntry& entry);

// The menu text as the file managers show it: access-key "&" dropped, "&&" kept as "&".
QString MenuCaptionText(const QString& caption);

// One Exec argument quoted as the Desktop Entry Specification asks (double quotes with
// backslash escapes when needed, "%%" for "%"), before the string-value escaping.
QString DesktopExecArg(const QString& arg, bool alwaysQuote = false);
// A desktop-entry string value: "\\", "\n", "\t", "\r" escapes, "\s" for a leading space.
QString DesktopStringValue(const QString& text);
// A POSIX shell word in single quotes.
QString ShellSingleQuote(const QString& text);
