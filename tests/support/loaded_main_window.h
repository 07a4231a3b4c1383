// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Kestrune's main window as the program opens it from PROGRAM_FOLDER, on FILE or in the
// string view, with default settings and nothing saved or quit; load() has run and its
// first job has ended (or 30 s have gone).
#include "main_window.h"
#include "settings.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QString>
#include <QTest>

#include <memory>

inline std::unique_ptr<MainWindow> OpenLoadedMainWindow(const QString& programFolder, bool stringView,
                                                        const QString& file) {
    MainWindowSetup setup;
    setup.programFolder = programFolder;
    if (!stringView) setup.arguments = {QFile::encodeName(file)};
    setup.loadConfig = [stringView] {
        CheckerSettings = {};
        CheckerSettings.startInStringView = stringView;
    };
    setup.saveConfig = [] {};
    setup.quit = [] {};
    auto w = std::make_unique<MainWindow>(std::move(setup));
    w->load();
    QDeadlineTimer deadline(30000);
    while (w->isBusy() && !deadline.hasExpired()) QTest::qWait(2);
    return w;
}
