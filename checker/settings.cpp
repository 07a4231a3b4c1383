// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings.h"

#include "algorithm_menus.h"
#include "inifile.h"
#include "paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

// Keeps the process-wide settings record and moves it between memory and an INI file. LoadConfig
// and SaveConfig ask ConfigPath for the place and leave the work to LoadConfigFrom and
// SaveConfigTo. Loading fills a fresh record and then replaces the whole of the old one; saving
// reads the file again and sets its own keys in what it found.
CheckerSettingsData CheckerSettings;

namespace {
constexpr char kSection[] = "Set";
constexpr char kFileName[] = "Set.ini";
} // namespace

QString ConfigPath() {
    // applicationDirPath needs the application object; before that exists, a file beside the
    // program is not looked for.
    if (QCoreApplication::instance()) {
        const QString folder = QCoreApplication::applicationDirPath();
        if (!folder.isEmpty()) {
            const QString portable = QDir(folder).filePath(QLatin1String(kFileName));
            // Taken only if it is already there, so a save never starts portable use by itself.
            if (IsExistingFile(portable)) return portable;
        }
    }
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty()) return {};
    return config + QLatin1String("/Kestrune/") + QLatin1String(kFileName);
}

void LoadConfigFrom(const QString& path) {
    const IniFile ini = IniFile::load(path);
    CheckerSettingsData s;
    // The one option that is on when its key is missing, unlike the field's initial false. Any
    // number but 0 counts as on.
    s.alwaysOnTop = ini.readInt(kSection, "AlwaysOnTop", 1) != 0;
    s.menuEntry = ini.readInt(kSection, "AddMenu", 0) != 0;
    s.startInStringView = ini.readInt(kSection, "CalcString", 0) != 0;
    s.lowerHash = ini.readInt(kSection, "LowerHash", 0) != 0;
    s.mdAlgorithm = ini.readInt(kSection, "MDHashType", 0);
    s.shaAlgorithm = ini.readInt(kSection, "SHAHashType", 0);
    // Each index is reset by itself; a bad one leaves the other as read.
    if (!IsMenuIndex(AlgorithmMenu::MD, s.mdAlgorithm)) s.mdAlgorithm = 0;
    if (!IsMenuIndex(AlgorithmMenu::SHA, s.shaAlgorithm)) s.shaAlgorithm = 0;
    CheckerSettings = s;
}

bool SaveConfigTo(const QString& path) {
    if (path.isEmpty()) return false;
    IniFile::LoadStatus status;
    IniFile ini = IniFile::load(path, &status);
    // A file we could not read may hold more than our six keys; never replace it.
    if (status == IniFile::LoadStatus::Unreadable) return false;
    const QByteArray before = ini.bytes();

    const CheckerSettingsData& s = CheckerSettings;
    const auto flag = [](bool on) { return on ? QByteArrayView("1") : QByteArrayView("0"); };
    ini.writeString(kSection, "AlwaysOnTop", flag(s.alwaysOnTop));
    ini.writeString(kSection, "AddMenu", flag(s.menuEntry));
    ini.writeString(kSection, "CalcString", flag(s.startInStringView));
    ini.writeString(kSection, "LowerHash", flag(s.lowerHash));
    ini.writeString(kSection, "MDHashType", QByteArray::number(s.mdAlgorithm));
    ini.writeString(kSection, "SHAHashType", QByteArray::number(s.shaAlgorithm));

    // Only a file that was really loaded can be left alone; a missing one still has to be created.
    if (status == IniFile::LoadStatus::Loaded && ini.bytes() == before) return true; // nothing to change
    // mkpath also succeeds when the folder is already there.
    if (status == IniFile::LoadStatus::Missing && !QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    return ini.save(path);
}

void LoadConfig() { LoadConfigFrom(ConfigPath()); }

// A failed save goes unnoticed here, as does an empty path, which SaveConfigTo turns down before
// touching the disk.
void SaveConfig() { SaveConfigTo(ConfigPath()); }
