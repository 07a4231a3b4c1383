// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QString>
#include <QTimer>

class QApplication;

// Clipboard mode. Puts the upper-case MD5 of the file on the clipboard, or shows the
// warning; true when the clipboard now holds the digest.
bool CopyFileMD5ToClipboard(const QString& path);

// X11 and Wayland drop a clipboard's text when the program that set it exits, so the
// clipboard mode stays in the background while the clipboard still serves the digest
// that CopyFileMD5ToClipboard put there last. It ends (released()) as soon as another
// program has taken the clipboard over (which a clipboard manager does once it has its
// copy), when ours never got it, or when the safety time is up.
class ClipboardHold : public QObject, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    static constexpr int kSafetyMs = 12 * 60 * 60 * 1000;
    explicit ClipboardHold(int timeoutMs = kSafetyMs, QObject* parent = nullptr);
signals:
    void released();

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void checkStillHeld();
    void release();
    QTimer timer_;
    bool done_ = false;
};

// The whole clipboard mode: digest, hold, and the exit code once the hold ends.
int RunClipboardMode(QApplication& app, const QString& path);
