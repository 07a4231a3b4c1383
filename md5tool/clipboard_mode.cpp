// SPDX-License-Identifier: GPL-3.0-or-later

#include "clipboard_mode.h"

#include "dialogs.h"
#include "getmd5.h"
#include "settings.h"
#include "termination.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPointer>

#include <xcb/xcb.h>

namespace {
// The data CopyFileMD5ToClipboard handed to the clipboard; the clipboard owns it and
// deletes it once it lets the digest go, which clears this pointer.
QPointer<QMimeData> placedData;
} // namespace

bool CopyFileMD5ToClipboard(const QString& path) {
    const QString digest = filemd5::GetFileMD5(path); // upper case whatever LowerMD5 says
    if (digest.isEmpty()) {
        dialogs::ShowMessage(nullptr, QStringLiteral("计算MD5时出错。"), kProgramTitle, dialogs::MsgIcon::Warning);
        return false;
    }
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        auto* data = new QMimeData;
        data->setText(digest);
        placedData = data;
        clipboard->setMimeData(data);
    }
    return true;
}

// Neither QClipboard::changed nor ownsClipboard() can tell on X11 that we lost the
// clipboard. Qt stamps its SetSelectionOwner with the last server time it saw, often
// that of another program's copy a moment before, so two copies made together often
// carry the same time. Qt then drops the SelectionClear that tells the first one it
// lost (not later than its own time), sends no changed() either, and keeps saying it
// owns the clipboard for good; a program whose request the server refused because it
// was older than the selection's last change is not told at all. So the hold asks
// again, on changed(), on every SelectionClear and once the event loop runs, whether
// the clipboard still serves our data: QClipboard::mimeData() gives back our own
// object only while the window server names us as the owner.
ClipboardHold::ClipboardHold(int timeoutMs, QObject* parent) : QObject(parent) {
    connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard) checkStillHeld();
    });
    QCoreApplication::instance()->installNativeEventFilter(this);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &ClipboardHold::release);
    timer_.start(timeoutMs);
    // The clipboard may have gone before this hold existed, or never have been ours.
    QMetaObject::invokeMethod(this, &ClipboardHold::checkStillHeld, Qt::QueuedConnection);
}

bool ClipboardHold::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType == "xcb_generic_event_t" &&
        (static_cast<const xcb_generic_event_t*>(message)->response_type & 0x7f) == XCB_SELECTION_CLEAR) {
        // After Qt has seen the event too; the answer comes from the server either way.
        QMetaObject::invokeMethod(this, &ClipboardHold::checkStillHeld, Qt::QueuedConnection);
    }
    return false;
}

void ClipboardHold::checkStillHeld() {
    if (done_) return;
    if (placedData && QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard) == placedData.data()) return;
    release();
}

void ClipboardHold::release() {
    if (done_) return;
    done_ = true;
    timer_.stop();
    emit released();
}

int RunClipboardMode(QApplication& app, const QString& path) {
    if (!CopyFileMD5ToClipboard(path)) return 1;
    app.setQuitOnLastWindowClosed(false);
    // A signal while the digest is held ends the hold as losing the clipboard does.
    const TerminationWatcher watcher([&app](int) { app.quit(); });
    ClipboardHold hold;
    QObject::connect(&hold, &ClipboardHold::released, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    return app.exec();
}
