// SPDX-License-Identifier: GPL-3.0-or-later
#include "cmdargs.h"
#include "display_check.h"
#include "info_options.h"
#include "main_window.h"
#include "qt_texts.h"
#include "termination.h"

#include <QApplication>

namespace {
InfoTexts KestruneInfo() {
    return {QStringLiteral(
                "用法: kestrune [文件]\n"
                "显示文件或所输入文字的 MD5 (或 MD4、MD2)、SHA1 (或 SHA256、SHA384、SHA512) 和 CRC32。\n"
                "\n"
                "  kestrune            打开窗口 (计算字符串或打开文件)\n"
                "  kestrune 文件       计算该文件的哈希值; 文件名按原样使用\n"
                "  kestrune --help     显示本说明\n"
                "  kestrune --version  显示版本号\n"
                "\n"
                "设置: 程序目录中的 Set.ini (若存在), 否则 $XDG_CONFIG_HOME/Kestrune/Set.ini\n"
                "(默认 ~/.config/Kestrune/Set.ini)。详见 man kestrune。\n"),
            QStringLiteral("kestrune " KESTRUNE_VERSION_STR "\n")};
}
} // namespace

int main(int argc, char** argv) {
    // A bare name is also looked for in the program's folder, so a file called --help
    // there is a file, not the option.
    if (const auto status = AnswerInfoOption(RawArguments(argc, argv), {WorkingFolder(), ProgramFolder()}, KestruneInfo()))
        return *status;
    // Everything before the QApplication runs without a display.
    DisplayCheck displayCheck("kestrune");
    QApplication app(argc, argv); // takes out the options Qt itself understands
    displayCheck.passed();
    LoadQtChineseTexts(); // before the first window: its file dialog and menus read Chinese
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
