#include "config.h"

CheckerSettingsData CheckerSettings;

// Placeholder until the Set.ini reader and writer land.
void LoadConfig() {}
void SaveConfig() {}
