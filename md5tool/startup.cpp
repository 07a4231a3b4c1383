// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup.h"

#include "batch_window.h"
#include "clipboard_mode.h"
#include "cmdargs.h"
#include "display_check.h"
#include "info_options.h"
#include "filesys.h"
#include "paths.h"
#include "session_platform.h"
#include "settings.h"
#include "termination.h"

#include <QApplication>

#include <cstdio>

namespace {
QString TrimBlanks(const QString& text) {
    qsizetype from = 0, to = text.size();
    while (from < to && text.at(from) == u' ') ++from;
    while (to > from && text.at(to - 1) == u' ') --to;
    return text.mid(from, to - from);
}
InfoTexts PindlowInfo() {
    return {QStringLiteral(
                "用法: pindlow [文件 | /COPY 文件 | /CHECK 校验列表]\n"
                "计算文件的 MD5: 在窗口中逐个追加结果, 或不显示窗口而把 MD5 放到剪贴板;\n"
                "也可按校验列表逐个校验文件。\n"
                "\n"
                "  pindlow              打开窗口 (打开文件或拖入文件和文件夹)\n"
                "  pindlow 文件         打开窗口并计算该文件的 MD5; 文件名按原样使用\n"
                "  pindlow /COPY 文件   不显示窗口, 把该文件的 MD5 (大写) 放到剪贴板;\n"
                "                       也可写成一个参数 \"/COPY 文件\", 开关不分大小写\n"
                "  pindlow /CHECK 校验列表\n"
                "                       打开窗口, 按列表 (md5sum/sha256sum 等的输出, --tag 格式,\n"
                "                       .sfv) 校验其中每个文件: 正确、错误或无法读取, 最后一行汇总;\n"
                "                       同样可写成一个参数, 开关不分大小写\n"
                "  pindlow --help       显示本说明\n"
                "  pindlow --version    显示版本号\n"
                "\n"
                "设置: $XDG_CONFIG_HOME/Pindlow/Pindlow.conf (默认 ~/.config/Pindlow/Pindlow.conf)。\n"
                "详见 man pindlow。\n"),
            QStringLiteral("pindlow " PINDLOW_VERSION_STR "\n")};
}
} // namespace

QString JoinArguments(const QStringList& arguments) { return arguments.join(u' '); }

StartRequest ParseStartLine(const QString& argumentText) {
    QString text = TrimBlanks(argumentText);
    if (text.isEmpty()) return {};
    text.remove(u'"');
    if (text.startsWith(u"/COPY ", Qt::CaseInsensitive)) return {StartRequest::Mode::Copy, text.mid(6)};
    if (text.startsWith(u"/CHECK ", Qt::CaseInsensitive)) return {StartRequest::Mode::Check, text.mid(7)};
    return {StartRequest::Mode::File, text};
}

StartRequest ResolveStartRequest(const QByteArrayList& arguments, const QByteArray& workingDir) {
    const bool copy = arguments.size() == 2 && arguments.first().compare("/COPY", Qt::CaseInsensitive) == 0;
    const bool check = arguments.size() == 2 && arguments.first().compare("/CHECK", Qt::CaseInsensitive) == 0;
    if (copy || check) {
        const QByteArray exact = ExistingEntry(arguments.at(1), workingDir);
        if (!exact.isEmpty()) return {copy ? StartRequest::Mode::Copy : StartRequest::Mode::Check, PathFromNative(exact)};
    } else if (arguments.size() == 1) {
        const QByteArray exact = ExistingEntry(arguments.first(), workingDir);
        if (!exact.isEmpty()) return {StartRequest::Mode::File, PathFromNative(exact)};
    }
    QStringList texts;
    // Kept byte for byte, so a file name that is not valid UTF-8 still opens.
    for (const QByteArray& arg : arguments) texts << PathFromNative(arg);
    return ParseStartLine(JoinArguments(texts));
}

void StartWindow(BatchWindow& window, const StartRequest& request) {
    window.load();
    if (request.mode == StartRequest::Mode::File && IsExistingFile(request.path)) window.addFile(request.path);
    // A list that is missing or unreadable still gets its block, which says so.
    if (request.mode == StartRequest::Mode::Check) window.addCheckList(request.path);
}

int RunPindlow(int argc, char** argv) {
    if (const auto status = AnswerInfoOption(RawArguments(argc, argv), {WorkingFolder()}, PindlowInfo())) return *status;
    // Taken before QApplication strips the options it knows, so no path is lost.
    const StartRequest request = ResolveStartRequest(RawArguments(argc, argv), WorkingFolder());
    // In a Wayland session the clipboard can only be owned through Xwayland (see
    // PrepareClipboardPlatform); never report a digest that no other program can read.
    if (request.mode == StartRequest::Mode::Copy && PrepareClipboardPlatform() == ClipboardPlatform::NoXDisplay) {
        std::fputs("pindlow: cannot put the digest on the clipboard in this Wayland session: "
                   "no X display (Xwayland) is reachable\n",
                   stderr);
        return 1;
    }

    DisplayCheck displayCheck("pindlow");
    QApplication app(argc, argv);
    displayCheck.passed();
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kestrune.Pindlow"));
    LoadSettings();

    if (request.mode == StartRequest::Mode::Copy) return RunClipboardMode(app, request.path);

    // Nothing to save at the end: a signal leaves every loop, an open dialog's too, and
    // the window then goes as after a close, abandoning the file being hashed.
    const TerminationWatcher watcher([](int) { QCoreApplication::exit(0); });
    BatchWindow window;
    StartWindow(window, request);
    return app.exec();
}
