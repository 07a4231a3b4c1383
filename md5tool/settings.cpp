// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings.h"

#include <QSettings>

#include <cmath>

// Copies the options between the global record and a QSettings store, with one key table driving
// both directions so loading and saving use the same names. Loading passes each text through
// ParseTruth; saving writes "1" or "0", which ParseTruth reads back as the same value.
ToolSettingsData ToolSettings;

namespace {
struct SettingKey {
    const char* name;
    bool ToolSettingsData::*field;
    // Parsed when the key is missing, so a first load turns alwaysOnTop and easyMode on although
    // the record starts with them off.
    const char* absent;
};
// Read and written in this order.
constexpr SettingKey kKeys[] = {
    {"AlwaysOnTop", &ToolSettingsData::alwaysOnTop, "1"},
    {"EasyMode", &ToolSettingsData::easyMode, "1"},
    {"LowerMD5", &ToolSettingsData::lowerMd5, "0"},
    {"CalcMD5", &ToolSettingsData::calcMd5Entry, "0"},
    {"CopyMD5", &ToolSettingsData::copyMd5Entry, "0"},
};
} // namespace

std::optional<bool> ParseTruth(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(u"true", Qt::CaseInsensitive) == 0) return true;
    if (t.compare(u"false", Qt::CaseInsensitive) == 0) return false;
    bool ok = false;
    const double number = t.toDouble(&ok);
    if (!ok || !std::isfinite(number)) return std::nullopt;
    return number != 0.0;
}

void LoadSettings(QSettings& store) {
    store.beginGroup(QStringLiteral("Set"));
    for (const SettingKey& key : kKeys) {
        const QString name = QLatin1String(key.name);
        const QString text = store.contains(name) ? store.value(name).toString() : QLatin1String(key.absent);
        // A present but unparsable text does not fall back to key.absent.
        if (const auto value = ParseTruth(text)) ToolSettings.*key.field = *value;
    }
    store.endGroup();
}

void SaveSettings(QSettings& store) {
    store.beginGroup(QStringLiteral("Set"));
    for (const SettingKey& key : kKeys)
        store.setValue(QLatin1String(key.name), ToolSettings.*key.field ? QStringLiteral("1") : QStringLiteral("0"));
    store.endGroup();
    // Writes pending changes out now, even if the caller keeps the store open.
    store.sync();
}

void LoadSettings() {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, kProgramTitle, kProgramTitle);
    LoadSettings(store);
}

void SaveSettings() {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, kProgramTitle, kProgramTitle);
    SaveSettings(store);
}
