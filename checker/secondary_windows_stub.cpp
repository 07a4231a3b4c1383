#include "secondary_windows.h"

// Placeholders until the dialogs land.
void OpenOptionsDialog(QWidget*) {}
void CompareButtonClicked(QWidget*) {}
void OpenAboutBox(QWidget*) {}
