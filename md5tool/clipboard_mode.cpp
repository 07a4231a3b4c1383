// SPDX-License-Identifier: GPL-3.0-or-later

#include "clipboard_mode.h"

#include "dialogs.h"
#include "getmd5.h"
#include "mod_main.h"

#include <QApplication>
#include <QClipboard>

bool CopyFileMD5ToClipboard(const QString& path) {
    const QString digest = mod_GetMD5::GetFileMD5(path); // upper case whatever LowerMD5 says
    if (digest.isEmpty()) {
        mod_Dialog::ShowMessage(nullptr, QStringLiteral("计算MD5时出错。"), kProgramTitle, mod_Dialog::MsgIcon::Warning);
        return false;
    }
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(digest);
    return true;
}

ClipboardHold::ClipboardHold(int timeoutMs, QObject* parent) : QObject(parent) {
    connect(QGuiApplication::clipboard(), &QClipboard::changed, this,
            [this](QClipboard::Mode mode) { onChanged(int(mode)); });
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (!done_) {
            done_ = true;
            emit released();
        }
    });
    timer_.start(timeoutMs);
}

void ClipboardHold::onChanged(int mode) {
    if (done_ || mode != int(QClipboard::Clipboard)) return;
    // Our own setText was announced before the hold began; any later change that leaves
    // us without ownership means another program (or a clipboard manager) holds it now.
    if (QGuiApplication::clipboard()->ownsClipboard()) return;
    done_ = true;
    timer_.stop();
    emit released();
}

int RunClipboardMode(QApplication& app, const QString& path) {
    if (!CopyFileMD5ToClipboard(path)) return 1;
    app.setQuitOnLastWindowClosed(false);
    ClipboardHold hold;
    QObject::connect(&hold, &ClipboardHold::released, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    return app.exec();
}
