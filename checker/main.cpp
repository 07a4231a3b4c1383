#include "cmdargs.h"
#include "display_check.h"
#include "frm_main.h"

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
    frm_Main window(std::move(setup));
    window.Form_Load();
    return app.exec();
}
