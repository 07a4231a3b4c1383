// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The checker's six options. One process-wide record; every field is off or 0 until
// LoadConfig has run. Set.ini keeps them, in this order, under the keys AlwaysOnTop,
// AddMenu, CalcString, LowerHash, MDHashType and SHAHashType.
struct CheckerSettingsData {
    bool alwaysOnTop = false;
    bool menuEntry = false;         // file managers offer Kestrune for a file
    bool startInStringView = false; // the window opens on 计算字符串 when no file is given
    bool lowerHash = false;         // digests shown in lower case
    int mdAlgorithm = 0;            // 0 MD5, 1 MD4, 2 MD2
    int shaAlgorithm = 0;           // 0 SHA1, 1 SHA256, 2 SHA384, 3 SHA512
};

extern CheckerSettingsData CheckerSettings;

// Where Set.ini lies, worked out afresh on every call: beside the program when a file of
// that name is there (portable use), else $XDG_CONFIG_HOME/Kestrune/Set.ini
// (~/.config/Kestrune/Set.ini). Empty when neither exists nor can be had (no home).
QString ConfigPath();

// Fill / write CheckerSettings from / to ConfigPath(). Neither reports anything.
void LoadConfig();
void SaveConfig();

// The same on an explicit file. Loading never fails: what is missing or unreadable
// reads as the defaults, and the two indexes are brought into range. Saving writes the
// six keys of section "Set" in one atomic replacement of the file, creating it and its
// folder when needed; false, with the file as it was, when it cannot be read or written.
void LoadConfigFrom(const QString& path);
bool SaveConfigTo(const QString& path);
