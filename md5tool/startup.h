// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "algorithms.h"

#include <QByteArrayList>
#include <QString>
#include <QStringList>

// What the command line asks for. The argument text is the arguments joined by single
// blanks, so a file manager's  pindlow /Copy "/path/a b"  arrives whole.
struct StartRequest {
    enum class Mode { Window, File, Copy, Check, Files, Create };
    Mode mode = Mode::Window;
    QString path;      // File: the text to look up; Copy: the file to digest; Check: the list
    QStringList paths; // Files: the entries, in order; Create: what the list is of
    Algorithm algorithm = Algorithm::MD5; // Create: the list's digest
    QString error;     // a command line that asks for nothing we can do: what to say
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
// argument and paths quoted by hand keep working; a relative path it gives is taken from
// workingDir too.
// "/CREATE" (or "/CREATE:ALG", ALG one of the algorithm table's names or tags) followed
// by arguments that each name an existing entry writes a checksum list of them; several
// arguments that each name an existing entry, with no switch, are taken as a drop of them.
StartRequest ResolveStartRequest(const QByteArrayList& arguments, const QByteArray& workingDir);

#include "create_job.h"

#include <memory>

class BatchWindow;
// The window part of the start: loads the window and, when the request names an existing
// file, appends its block; a list to check is verified there, several entries are taken
// as a drop, and a list to write is written (by started when given: the job begun before
// the window, so that hashing and the window's start overlap).
void StartWindow(BatchWindow& window, const StartRequest& request,
                 std::unique_ptr<createlist::CreateJob> started = nullptr);
// The job of a Create request, started now.
std::unique_ptr<createlist::CreateJob> StartCreateJob(const StartRequest& request);

// The whole program; returns the exit code. SIGTERM, SIGINT and SIGHUP end it as closing
// its window does.
int RunPindlow(int argc, char** argv);
