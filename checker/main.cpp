#include "frm_main.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv); // takes out the options Qt itself understands
    // Raw bytes, so a path that is not valid UTF-8 still opens.
    QByteArrayList arguments;
    for (int i = 1; i < argc; ++i) arguments.append(QByteArray(argv[i]));
    QApplication::setApplicationName(QStringLiteral("Kestrune"));
    // Lets taskbars match the window to its launcher and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kestrune.Kestrune"));
    MainWindowSetup setup;
    setup.arguments = arguments;
    setup.programFolder = QCoreApplication::applicationDirPath();
    frm_Main window(std::move(setup));
    window.Form_Load();
    return app.exec();
}
