/*
 * Turns the command line into a StartRequest, loads the options, and runs either the clipboard
 * mode or the main window. Main resolves the request first, then creates the application, then
 * fills ToolSettings, which the window reads as it loads and queues files. The same key table
 * drives loading and saving, so both use the same names and fields.
 */
#include "mod_main.h"

#include "clipboard_mode.h"

#include "cmdargs.h"
#include "dialogs.h"
#include "display_check.h"
#include "frm_main.h"
#include "filesys.h"
#include "getmd5.h"
#include "paths.h"

#include <QApplication>
#include <QSettings>

#include <cmath>

ToolSettingsData ToolSettings;

namespace {
// Ties a stored key to its ToolSettings field. The absent text stands in for a missing key and
// goes through ParseTruth like a stored one.
struct SettingKey {
    const char* name;
    bool ToolSettingsData::*field;
    const char* absent;
};
// Read and written in this order.
constexpr SettingKey kKeys[] = {
    {"AlwaysOnTop", &ToolSettingsData::AlwaysOnTop, "1"},
    {"EasyMode", &ToolSettingsData::EasyMode, "1"},
    {"LowerMD5", &ToolSettingsData::LowerMD5, "0"},
    {"CalcMD5", &ToolSettingsData::CalcMD5, "0"},
    {"CopyMD5", &ToolSettingsData::CopyMD5, "0"},
};

// Strips only U+0020, unlike QString::trimmed, so a tab or line break at either end of a name
// survives.
QString TrimBlanks(const QString& text) {
    qsizetype from = 0, to = text.size();
    while (from < to && text.at(from) == u' ') ++from;
    while (to > from && text.at(to - 1) == u' ') --to;
    return text.mid(from, to - from);
}
} // namespace

// " TRUE " and "0.5" both give true and "0" gives false. Empty text, "nan" and "inf" give nothing,
// since only finite numbers count.
std::optional<bool> ParseTruth(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(u"true", Qt::CaseInsensitive) == 0) return true;
    if (t.compare(u"false", Qt::CaseInsensitive) == 0) return false;
    bool ok = false;
    const double number = t.toDouble(&ok);
    if (!ok || !std::isfinite(number)) return std::nullopt;
    return number != 0.0;
}

void LoadSet(QSettings& store) {
    store.beginGroup(QStringLiteral("Set"));
    for (const SettingKey& key : kKeys) {
        const QString name = QLatin1String(key.name);
        const QString text = store.contains(name) ? store.value(name).toString() : QLatin1String(key.absent);
        // Text that does not parse leaves the field as it was; the absent default covers only a
        // missing key.
        if (const auto value = ParseTruth(text)) ToolSettings.*key.field = *value;
    }
    store.endGroup();
}

void SaveSet(QSettings& store) {
    store.beginGroup(QStringLiteral("Set"));
    for (const SettingKey& key : kKeys)
        store.setValue(QLatin1String(key.name), ToolSettings.*key.field ? QStringLiteral("1") : QStringLiteral("0"));
    store.endGroup();
    store.sync();
}

void LoadSet() {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, kProgramTitle, kProgramTitle);
    LoadSet(store);
}

void SaveSet() {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, kProgramTitle, kProgramTitle);
    SaveSet(store);
}

QString JoinArguments(const QStringList& arguments) { return arguments.join(u' '); }

// Blanks are trimmed before the quotes go, so blanks just inside the outer quotes stay in the
// path. For example, /copy "/tmp/a b" loses its quotes, matches the six-character prefix, and
// leaves /tmp/a b. A lone /COPY has no blank after it and becomes a File request with that text as
// its path.
StartRequest ParseStartLine(const QString& argumentText) {
    QString text = TrimBlanks(argumentText);
    if (text.isEmpty()) return {};
    text.remove(u'"');
    if (text.startsWith(u"/COPY ", Qt::CaseInsensitive)) return {StartRequest::Mode::Copy, text.mid(6)};
    return {StartRequest::Mode::File, text};
}

StartRequest ResolveStartRequest(const QByteArrayList& arguments, const QByteArray& workingDir) {
    // A name that matches no entry falls through to the joined text, where a and b given
    // separately become "a b".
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

void StartWindow(frm_Main& window, const StartRequest& request) {
    window.Load();
    // A Window request, or a path that names no existing file, just leaves the box empty.
    if (request.mode == StartRequest::Mode::File && IsExistingFile(request.path)) window.CalcFileMD5(request.path);
}

int Main(int argc, char** argv) {
    // Taken before QApplication strips the options it knows, so no path is lost.
    const StartRequest request = ResolveStartRequest(RawArguments(argc, argv), WorkingFolder());

    // Set up before QApplication is constructed, because passed() is reached only if that
    // construction returns.
    DisplayCheck displayCheck("pindlow");
    QApplication app(argc, argv);
    displayCheck.passed();
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kestrune.Pindlow"));
    // Must come before the window: Load uses AlwaysOnTop, and each queued file keeps the EasyMode
    // and LowerMD5 values of that moment.
    LoadSet();

    if (request.mode == StartRequest::Mode::Copy) {
        return RunClipboardMode(app, request.path);
    }

    frm_Main window;
    StartWindow(window, request);
    return app.exec();
}
