#pragma once

class QWidget;

// The checker's three secondary windows, opened from the main window's buttons. They
// find what they read and change in the main window by object name (txtMd5, lblMain_0, ...).
void OpenOptionsDialog(QWidget* mainWindow);    // cmdSet
void CompareButtonClicked(QWidget* mainWindow); // cmdCompare: the compare dialog, or a message
void OpenAboutBox(QWidget* mainWindow);         // cmdAbout
