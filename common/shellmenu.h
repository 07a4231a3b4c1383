#pragma once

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
