#pragma once

#include <QString>

// The checker's six options. One process-wide record; every field is off or 0 until
// LoadConfig has run.
struct CheckerSettingsData {
    bool AlwaysOnTop = false;
    bool AddMenu = false;
    bool CalcString = false;
    bool LowerHash = false;
    int MDHashType = 0;  // 0 MD5, 1 MD4, 2 MD2
    int SHAHashType = 0; // 0 SHA1, 1 SHA256, 2 SHA384, 3 SHA512
};

extern CheckerSettingsData CheckerSettings;

// Fill / write CheckerSettings from / to Set.ini (see ConfigPath for where it lies).
void LoadConfig();
void SaveConfig();
