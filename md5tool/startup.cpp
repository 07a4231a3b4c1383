// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup.h"

#include "batch_window.h"
#include "clipboard_mode.h"
#include "cmdargs.h"
#include "display_check.h"
#include "filesys.h"
#include "paths.h"
#include "settings.h"
#include "termination.h"

#include <QApplication>

namespace {
QString TrimBlanks(const QString& text) {
    qsizetype from = 0, to = text.size();
    while (from < to && text.at(from) == u' ') ++from;
    while (to > from && text.at(to - 1) == u' ') --to;
    return text.mid(from, to - from);
}
} // namespace

QString JoinArguments(const QStringList& arguments) { return arguments.join(u' '); }

StartRequest ParseStartLine(const QString& argumentText) {
    QString text = TrimBlanks(argumentText);
    if (text.isEmpty()) return {};
    text.remove(u'"');
    if (text.startsWith(u"/COPY ", Qt::CaseInsensitive)) return {StartRequest::Mode::Copy, text.mid(6)};
    return {StartRequest::Mode::File, text};
}

StartRequest ResolveStartRequest(const QByteArrayList& arguments, const QByteArray& workingDir) {
    if (arguments.size() == 2 && arguments.first().compare("/COPY", Qt::CaseInsensitive) == 0) {
        const QByteArray exact = ExistingEntry(arguments.at(1), workingDir);
        if (!exact.isEmpty()) return {StartRequest::Mode::Copy, PathFromNative(exact)};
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
}

int RunPindlow(int argc, char** argv) {
    // Taken before QApplication strips the options it knows, so no path is lost.
    const StartRequest request = ResolveStartRequest(RawArguments(argc, argv), WorkingFolder());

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
