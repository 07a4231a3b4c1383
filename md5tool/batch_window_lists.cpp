// SPDX-License-Identifier: GPL-3.0-or-later
// The window's requests that deal in checksum lists and several entries at once: kept
// apart from the box and the buttons, which batch_window.cpp holds.
#include "batch_window.h"

#include "cmdargs.h"
#include "filesys.h"
#include "list_save.h"
#include "settings.h"

namespace {
// The form chosen now, as for the window's other requests.
blocktext::Form FormNow() { return {ToolSettings.easyMode, ToolSettings.lowerMd5}; }

QByteArrayList Natives(const QStringList& paths) {
    QByteArrayList natives;
    for (const QString& path : paths) natives << NativePath(path);
    return natives;
}
} // namespace

void BatchWindow::addEntries(const QStringList& paths) { queue_->addEntries(Natives(paths), FormNow()); }

void BatchWindow::addCreate(const QStringList& paths, Algorithm algorithm) {
    queue_->addCreate(Natives(paths), algorithm, FormNow(), WorkingFolder());
}

void BatchWindow::addCreate(std::unique_ptr<createlist::CreateJob> started) {
    queue_->addCreate(std::move(started), FormNow());
}

void BatchWindow::saveChecksumList() { SaveHashedFiles(this, queue_->hashedFiles()); }
