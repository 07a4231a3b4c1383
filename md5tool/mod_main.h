#pragma once

#include <QByteArrayList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class QSettings;

// The tool's five options. One process-wide record; every field is off until LoadSet.
struct ToolSettingsData {
    bool AlwaysOnTop = false;
    bool EasyMode = false;
    bool LowerMD5 = false;
    bool CalcMD5 = false;
    bool CopyMD5 = false;
};

extern ToolSettingsData ToolSettings;

inline const QString kProgramTitle = QStringLiteral("Pindlow");

// A stored text as a truth value: a number is on when non-zero, True/False in any case;
// nothing for anything else (the field then keeps its value).
std::optional<bool> ParseTruth(const QString& text);

// The per-user store: ~/.config/Pindlow/Pindlow.conf, group "Set".
void LoadSet();
void SaveSet();
void LoadSet(QSettings& store);
void SaveSet(QSettings& store);

// What the command line asks for. The argument text is the arguments joined by single
// blanks, so a file manager's  pindlow /Copy "/path/a b"  arrives whole.
struct StartRequest {
    enum class Mode { Window, File, Copy };
    Mode mode = Mode::Window;
    QString path; // File: the text to look up; Copy: the file to digest
};
QString JoinArguments(const QStringList& arguments);
StartRequest ParseStartLine(const QString& argumentText);

// What argv[1..] (raw bytes) asks for. A file manager hands each name over whole, and
// quotes, blanks at either end, line breaks and bytes that are not UTF-8 are all part of
// it, so names are taken byte for byte where they name an existing entry (relative ones
// from workingDir, which then goes in front): "/COPY" in any case followed by one such
// argument is the clipboard mode for it, and one such argument on its own is the file
// for the window. Anything else is ParseStartLine of the joined arguments, so
// "/COPY file" as one argument and paths quoted by hand keep working.
StartRequest ResolveStartRequest(const QByteArrayList& arguments, const QByteArray& workingDir);

class frm_Main;
// The window part of the start: loads the window and, when the request names an existing
// file, appends its block.
void StartWindow(frm_Main& window, const StartRequest& request);

// The process's start routine; returns the exit code.
int Main(int argc, char** argv);
