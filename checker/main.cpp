// SPDX-License-Identifier: GPL-3.0-or-later
#include "cmdargs.h"
#include "display_check.h"
#include "main_window.h"
#include "termination.h"

#include <QApplication>

int main(int argc, char** argv) {
    // Everything before the QApplication runs without a display.
    DisplayCheck displayCheck("kestrune");
    QApplication app(argc, argv); // takes out the options Qt itself understands
    displayCheck.passed();
    QApplication::setApplicationName(QStringLiteral("Kestrune"));
    // Lets taskbars match the window to its launcher and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kestrune.Kestrune"));
    MainWindowSetup setup;
    setup.arguments = RawArguments(argc, argv); // raw bytes: any name opens
    setup.programFolder = QCoreApplication::applicationDirPath();
    MainWindow window(std::move(setup));
    // SIGTERM, SIGINT and SIGHUP end the program as a session end does: even during a
    // read, with the settings saved.
    TerminationWatcher termination([&window](int) { window.endSession(); });
    window.load();
    return app.exec();
}
