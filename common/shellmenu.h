#pragma once

#include <QList>
#include <QString>

// File-manager context-menu entries. One description per entry; SetShellMenu writes or
// removes it in every per-user store of the Linux file managers we know.
struct ShellMenuEntry {
    enum class Command { Plain, Copy }; // "prog" "file"  or  "prog" /Copy "file"
    QString verb;                        // file name stem of the entry, e.g. "Kestrune"
    QString caption;                     // menu text; "&" marks the access key
    Command command = Command::Plain;
};

// The three entries that exist.
ShellMenuEntry KestruneMenuEntry();
ShellMenuEntry PindlowMenuEntry(int number); // 0: CalcMD5, 1: CopyMD5

// Real path of the running executable.
QString GetExePath();

// add: write (or rewrite) the entry in every store; true when all were written.
// remove: true when at least one store held it and every one that held it is gone.
bool SetShellMenu(const ShellMenuEntry& entry, bool add);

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

enum class ShellMenuStore { Dolphin, Nemo, FileManagerActions, Nautilus, Caja, Thunar };
inline constexpr ShellMenuStore kShellMenuStores[] = {ShellMenuStore::Dolphin,  ShellMenuStore::Nemo,
                                                      ShellMenuStore::FileManagerActions, ShellMenuStore::Nautilus,
                                                      ShellMenuStore::Caja,     ShellMenuStore::Thunar};

// Where the entry's file lives in one store (empty when the caption cannot name a file).
QString ShellMenuFilePath(ShellMenuStore store, const ShellMenuEntry& entry, const ShellMenuRoots& roots);

// The menu text as the file managers show it: access-key "&" dropped, "&&" kept as "&".
QString MenuCaptionText(const QString& caption);

// One Exec argument quoted as the Desktop Entry Specification asks (double quotes with
// backslash escapes when needed, "%%" for "%"), before the string-value escaping.
QString DesktopExecArg(const QString& arg, bool alwaysQuote = false);
// A desktop-entry string value: "\\", "\n", "\t", "\r" escapes, "\s" for a leading space.
QString DesktopStringValue(const QString& text);
// A POSIX shell word in single quotes.
QString ShellSingleQuote(const QString& text);
