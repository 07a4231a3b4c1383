// SPDX-License-Identifier: GPL-3.0-or-later

#include "display_check.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QList>
#include <QMutex>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace {

struct HeldMessage {
    QtMsgType type;
    QByteArray file, function, category;
    int line;
    QString text;
};

QMutex lock;
QtMessageHandler previous = nullptr;
const char* programName = "";
bool holding = false; // while armed, messages wait in held
QList<HeldMessage> held;

// NAME=value for the one line (control characters shown as "?"), or "NAME unset".
QByteArray Described(const char* name) {
    if (!qEnvironmentVariableIsSet(name)) return QByteArray(name) + " unset";
    QByteArray value = qgetenv(name);
    for (char& c : value)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return QByteArray(name) + '=' + value;
}

QByteArray ReasonLine() {
    QByteArray line = QByteArray(programName) + ": no display: ";
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        line += Described("QT_QPA_PLATFORM") + " names a window system that cannot be started here";
    else
        line += "neither DISPLAY nor WAYLAND_DISPLAY names a display that can be reached";
    return line + " (" + Described("DISPLAY") + ", " + Described("WAYLAND_DISPLAY") + ")\n";
}

void Replay(const QList<HeldMessage>& messages) {
    for (const HeldMessage& m : messages) {
        const QMessageLogContext context(m.file.isNull() ? nullptr : m.file.constData(), m.line,
                                         m.function.isNull() ? nullptr : m.function.constData(),
                                         m.category.isNull() ? nullptr : m.category.constData());
        previous(m.type, context, m.text);
    }
}

void Handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        // Fatal before any platform plugin came up: the window system is missing.
        if (QGuiApplication::platformName().isEmpty()) {
            const QByteArray line = ReasonLine();
            std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
            std::fflush(stderr);
            std::_Exit(1); // instead of Qt's abort: no core dump, no half-built objects torn down
        }
        // Any other fatal error goes the usual way, after what led up to it.
        QMutexLocker guard(&lock);
        if (holding) Replay(held);
    } else {
        QMutexLocker guard(&lock);
        if (holding) {
            held.append({type, context.file, context.function, context.category, context.line, text});
            return;
        }
    }
    previous(type, context, text);
}

} // namespace

DisplayCheck::DisplayCheck(const char* program) {
    QMutexLocker guard(&lock);
    programName = program;
    holding = true;
    previous = qInstallMessageHandler(Handler);
}

DisplayCheck::~DisplayCheck() { passed(); }

void DisplayCheck::passed() {
    if (!armed_) return;
    armed_ = false;
    QList<HeldMessage> messages;
    {
        QMutexLocker guard(&lock);
        qInstallMessageHandler(previous);
        holding = false;
        messages.swap(held);
    }
    Replay(messages);
}
