// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup.h"

#include "batch_window.h"
#include "clipboard_mode.h"
#include "cmdargs.h"
#include "display_check.h"
#include "info_options.h"
#include "filesys.h"
#include "paths.h"
#include "qt_texts.h"
#include "session_platform.h"
#include "settings.h"
#include "termination.h"

#include <QApplication>

#include <cstdio>

namespace {
// "/CREATE" or "/CREATE:ALG" in any letter case; false for anything else. An ALG that
// names no algorithm sets *known false.
bool CreateSwitch(QStringView word, Algorithm* algorithm, bool* known) {
    if (!word.startsWith(u"/CREATE", Qt::CaseInsensitive)) return false;
    const QStringView rest = word.mid(7);
    *algorithm = Algorithm::MD5;
    *known = true;
    if (rest.isEmpty()) return true;
    if (!rest.startsWith(u':')) return false;
    if (const std::optional<Algorithm> named = AlgorithmByName(rest.mid(1).toLatin1().toStdString()))
        *algorithm = *named;
    else
        *known = false;
    return true;
}

StartRequest Made(StartRequest::Mode mode, const QString& path, const QStringList& paths = {},
                  Algorithm algorithm = Algorithm::MD5) {
    StartRequest request;
    request.mode = mode;
    request.path = path;
    request.paths = paths;
    request.algorithm = algorithm;
    return request;
}

StartRequest UnknownAlgorithm(QStringView word) {
    StartRequest request;
    request.error = QStringLiteral("pindlow: %1: unknown algorithm (MD5, MD4, MD2, SHA1, SHA256, SHA384, SHA512, CRC32)")
                        .arg(word);
    return request;
}

QString TrimBlanks(const QString& text) {
    qsizetype from = 0, to = text.size();
    while (from < to && text.at(from) == u' ') ++from;
    while (to > from && text.at(to - 1) == u' ') --to;
    return text.mid(from, to - from);
}
InfoTexts PindlowInfo() {
    return {QStringLiteral(
                "用法: pindlow [文件... | /COPY 文件 | /CHECK 校验列表 | /CREATE[:算法] 文件或文件夹...]\n"
                "计算文件的 MD5: 在窗口中逐个追加结果, 或不显示窗口而把 MD5 放到剪贴板;\n"
                "也可按校验列表逐个校验文件, 或为文件和文件夹生成校验列表。\n"
                "\n"
                "  pindlow              打开窗口 (打开文件或拖入文件和文件夹)\n"
                "  pindlow 文件         打开窗口并计算该文件的 MD5; 文件名按原样使用;\n"
                "                       给出多个文件或文件夹时, 如同一起拖入窗口\n"
                "  pindlow /COPY 文件   不显示窗口, 把该文件的 MD5 (大写) 放到剪贴板;\n"
                "                       也可写成一个参数 \"/COPY 文件\", 开关不分大小写\n"
                "  pindlow /CHECK 校验列表\n"
                "                       打开窗口, 按列表 (md5sum/sha256sum 等的输出, --tag 格式,\n"
                "                       .sfv) 校验其中每个文件: 正确、错误或无法读取, 最后一行汇总;\n"
                "                       同样可写成一个参数, 开关不分大小写\n"
                "  pindlow /CREATE 文件或文件夹...\n"
                "                       打开窗口, 计算其中每个文件 (含所有子文件夹) 的 MD5, 写成\n"
                "                       md5sum 格式的校验列表: 一个文件夹写入其中的 MD5SUMS,\n"
                "                       一个文件写在旁边的 文件名.md5, 多个写入它们共同的文件夹;\n"
                "                       /CREATE:SHA256 (SHA1, SHA384, SHA512, MD4, MD2) 写 SHA256SUMS\n"
                "                       等, /CREATE:CRC32 写 .sfv; 原有的列表在新列表写完后才被替换\n"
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
    const qsizetype blank = text.indexOf(u' ');
    Algorithm algorithm;
    bool known;
    if (blank > 0 && CreateSwitch(QStringView(text).left(blank), &algorithm, &known)) {
        if (!known) return UnknownAlgorithm(QStringView(text).left(blank));
        return Made(StartRequest::Mode::Create, {}, {text.mid(blank + 1)}, algorithm);
    }
    if (text.startsWith(u"/COPY ", Qt::CaseInsensitive)) return Made(StartRequest::Mode::Copy, text.mid(6));
    if (text.startsWith(u"/CHECK ", Qt::CaseInsensitive)) return Made(StartRequest::Mode::Check, text.mid(7));
    return Made(StartRequest::Mode::File, text);
}

StartRequest ResolveStartRequest(const QByteArrayList& arguments, const QByteArray& workingDir) {
    // Each named exactly, or the request falls back to the joined text as below.
    const auto exactEntries = [&](qsizetype from, QStringList& out) {
        for (qsizetype i = from; i < arguments.size(); ++i) {
            const QByteArray exact = ExistingEntry(arguments.at(i), workingDir);
            if (exact.isEmpty()) return false;
            out << PathFromNative(exact);
        }
        return true;
    };
    const bool copy = arguments.size() == 2 && arguments.first().compare("/COPY", Qt::CaseInsensitive) == 0;
    const bool check = arguments.size() == 2 && arguments.first().compare("/CHECK", Qt::CaseInsensitive) == 0;
    Algorithm algorithm;
    bool known;
    if (copy || check) {
        const QByteArray exact = ExistingEntry(arguments.at(1), workingDir);
        if (!exact.isEmpty()) return Made(copy ? StartRequest::Mode::Copy : StartRequest::Mode::Check, PathFromNative(exact));
    } else if (arguments.size() >= 2 && CreateSwitch(QString::fromLatin1(arguments.first()), &algorithm, &known)) {
        if (!known) return UnknownAlgorithm(QString::fromLatin1(arguments.first()));
        QStringList paths;
        if (exactEntries(1, paths)) return Made(StartRequest::Mode::Create, {}, paths, algorithm);
    } else if (arguments.size() == 1) {
        const QByteArray exact = ExistingEntry(arguments.first(), workingDir);
        if (!exact.isEmpty()) return Made(StartRequest::Mode::File, PathFromNative(exact));
    } else if (QStringList paths; arguments.size() >= 2 && exactEntries(0, paths)) {
        return Made(StartRequest::Mode::Files, {}, paths);
    }
    QStringList texts;
    // Kept byte for byte, so a file name that is not valid UTF-8 still opens.
    for (const QByteArray& arg : arguments) texts << PathFromNative(arg);
    StartRequest request = ParseStartLine(JoinArguments(texts));
    // From the working folder, as the exact names above: a name typed wrong shows (in a
    // list's block) as the path the user typed from where they typed it.
    if (request.mode != StartRequest::Mode::Window)
        request.path = PathFromNative(FromFolder(NativePath(request.path), workingDir));
    return request;
}

std::unique_ptr<createlist::CreateJob> StartCreateJob(const StartRequest& request) {
    std::vector<std::string> paths;
    for (const QString& path : request.paths) {
        const QByteArray native = NativePath(path);
        paths.emplace_back(native.constData(), std::size_t(native.size()));
    }
    const QByteArray cwd = WorkingFolder();
    return std::make_unique<createlist::CreateJob>(std::move(paths), std::string(cwd.constData(), std::size_t(cwd.size())),
                                                   request.algorithm, std::function<void()>());
}

void StartWindow(BatchWindow& window, const StartRequest& request, std::unique_ptr<createlist::CreateJob> started) {
    window.load();
    if (request.mode == StartRequest::Mode::File && IsExistingFile(request.path)) window.addFile(request.path);
    // A list that is missing or unreadable still gets its block, which says so.
    if (request.mode == StartRequest::Mode::Check) window.addCheckList(request.path);
    if (request.mode == StartRequest::Mode::Files) window.addEntries(request.paths);
    if (request.mode == StartRequest::Mode::Create) {
        if (started) window.addCreate(std::move(started));
        else window.addCreate(request.paths, request.algorithm);
    }
}

int RunPindlow(int argc, char** argv) {
    if (const auto status = AnswerInfoOption(RawArguments(argc, argv), {WorkingFolder()}, PindlowInfo())) return *status;
    // Taken before QApplication strips the options it knows, so no path is lost.
    const StartRequest request = ResolveStartRequest(RawArguments(argc, argv), WorkingFolder());
    if (!request.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", request.error.toLocal8Bit().constData());
        return 2;
    }
    // In a Wayland session the clipboard can only be owned through Xwayland (see
    // PrepareClipboardPlatform); never report a digest that no other program can read.
    if (request.mode == StartRequest::Mode::Copy && PrepareClipboardPlatform() == ClipboardPlatform::NoXDisplay) {
        std::fputs("pindlow: cannot put the digest on the clipboard in this Wayland session: "
                   "no X display (Xwayland) is reachable\n",
                   stderr);
        return 1;
    }

    // The list's walk and hashing need no window: they start now and overlap the toolkit's
    // start. Without a display the start ends in _Exit, which takes the unfinished list
    // with it.
    std::unique_ptr<createlist::CreateJob> started;
    if (request.mode == StartRequest::Mode::Create) started = StartCreateJob(request);

    DisplayCheck displayCheck("pindlow");
    QApplication app(argc, argv);
    displayCheck.passed();
    LoadQtChineseTexts(); // before the first window: its file dialog and menus read Chinese
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kestrune.Pindlow"));
    LoadSettings();

    if (request.mode == StartRequest::Mode::Copy) return RunClipboardMode(app, request.path);

    // Nothing to save at the end: a signal leaves every loop, an open dialog's too, and
    // the window then goes as after a close, abandoning the file being hashed.
    const TerminationWatcher watcher([](int) { QCoreApplication::exit(0); });
    BatchWindow window;
    StartWindow(window, request, std::move(started));
    return app.exec();
}
