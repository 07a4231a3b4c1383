// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <optional>

// What a program prints for a lone --help or --version.
struct InfoTexts {
    QString usage;   // --help, ends with a line break
    QString version; // --version, ends with a line break
};

// Answers `program --help` and `program --version` on stdout before any display is
// needed, like every other command-line program. Only when that is the one argument and
// no entry of that name exists in any of lookIn (where the command line would find a
// file of that name): a file really called "--help" is still opened. Returns the exit
// status when it answered.
std::optional<int> AnswerInfoOption(const QByteArrayList& arguments, const QByteArrayList& lookIn,
                                    const InfoTexts& texts);

// The folder of the running program, as bytes, without a QCoreApplication.
QByteArray ProgramFolder();
