// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One file-manager context-menu entry of ours. Each program lists its own entries (its
// catalogue lives beside its other sources); menu_entries.h adds and removes them.
struct MenuEntry {
    // "prog" "file", "prog" /Copy "file", "prog" /Check "file", "prog" /Create "file"...
    enum class Command { Plain, Copy, Check, Create };
    QString verb;                               // file name stem of the entry, e.g. "Kestrune"
    QString caption;                            // menu text; "&" marks the access key
    Command command = Command::Plain;
    // The file names the entry is offered for, case ignored: "*.md5" is every name ending in
    // ".md5", "MD5SUMS" that whole name (letters, digits, ".", "_" and "-" only). Empty: every
    // file. A store whose file manager cannot pick files by name leaves such an entry out.
    QStringList nameFilters;
    // One run gets every selected item, in the selection's order (%F); else each item
    // gets a run of its own.
    bool wholeSelection = false;
    // Offered for folders as well as files.
    bool folders = false;
};

// The switch that goes between the program and the file, or empty.
inline QString CommandSwitch(MenuEntry::Command command) {
    switch (command) {
    case MenuEntry::Command::Copy: return QStringLiteral("/Copy");
    case MenuEntry::Command::Check: return QStringLiteral("/Check");
    case MenuEntry::Command::Create: return QStringLiteral("/Create");
    case MenuEntry::Command::Plain: break;
    }
    return {};
}
