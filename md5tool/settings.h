// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

class QSettings;

// The tool's five options. One process-wide record; every field is off until loaded.
struct ToolSettingsData {
    bool alwaysOnTop = false;
    bool easyMode = false;     // the brief one-line block
    bool lowerMd5 = false;     // lower-case digests in the window
    bool calcMd5Entry = false; // file managers offer "计算MD5"
    bool copyMd5Entry = false; // file managers offer "复制MD5到剪贴板"
};

extern ToolSettingsData ToolSettings;

inline const QString kProgramTitle = QStringLiteral("Pindlow");

// A stored text as a truth value: a number is on when non-zero, True/False in any case;
// nothing for anything else (the field then keeps its value).
std::optional<bool> ParseTruth(const QString& text);

// The per-user store: ~/.config/Pindlow/Pindlow.conf, group "Set", keys AlwaysOnTop,
// EasyMode, LowerMD5, CalcMD5 and CopyMD5.
void LoadSettings();
void SaveSettings();
void LoadSettings(QSettings& store);
void SaveSettings(QSettings& store);
