// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayList>
#include <QString>
#include <QStringList>

// What the command line asks for. The argument text is the arguments joined by single
// blanks, so a file manager's  pindlow /Copy "/path/a b"  arrives whole.
struct StartRequest {
    enum class Mode { Window, File, Copy, Check };
    Mode mode = Mode::Window;
    QString path; // File: the text to look up; Copy: the file to digest; Check: the list
};
QString JoinArguments(const QStringList& arguments);
StartRequest ParseStartLine(const QString& argumentText);

// What argv[1..] (raw bytes) asks for. A file manager hands each name over whole, and
// quotes, blanks at either end, line breaks and bytes that are not UTF-8 are all part of
// it, so names are taken byte for byte where they name an existing entry (relative ones
// from workingDir, which then goes in front): "/COPY" in any case followed by one such
// argument is the clipboard mode for it, "/CHECK" the same way the list to verify, and
// one such argument on its own is the file for the window. Anything else is
// ParseStartLine of the joined arguments, so "/COPY file" or "/CHECK list" as one
// argument and paths quoted by hand keep working.
StartRequest ResolveStartRequest(const QByteArrayList& arguments, const QByteArray& workingDir);

class BatchWindow;
// The window part of the start: loads the window and, when the request names an existing
// file, appends its block; a list to check is verified there.
void StartWindow(BatchWindow& window, const StartRequest& request);

// The whole program; returns the exit code. SIGTERM, SIGINT and SIGHUP end it as closing
// its window does.
int RunPindlow(int argc, char** argv);
