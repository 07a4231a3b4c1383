// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The files a window hashed, written out as a checksum list (保存为校验列表...). No
// window here; QtCore at most.

#include "algorithms.h"
#include "hashed_files.h"

#include <QByteArray>
#include <QString>

#include <atomic>

namespace savedlist {

struct Outcome {
    QByteArray listPath;
    Algorithm algorithm = Algorithm::MD5;
    qint64 written = 0;   // lines in the list
    qint64 failures = 0;  // files that could not be read: no digest to write
    qint64 otherAlgorithm = 0; // hashed with another algorithm than the list's
    qint64 unnamable = 0; // names the list's format cannot hold
    bool ok = false;
    bool replaced = false;
    int error = 0; // errno when not ok
};

// The list's algorithm: that of the first file, MD5 when there is none.
Algorithm ListAlgorithm(HashedFiles::Snapshot snapshot);
// MD5SUMS (or that algorithm's own name) in the folder of the first file.
QByteArray DefaultListPath(HashedFiles::Snapshot snapshot);

// Writes every record of the list's algorithm in order, each name relative to the list's
// folder where the file lies below it and absolute otherwise (both taken lexically),
// replacing an existing file only once the new one is whole. The list itself is left
// out. Gives up, writing nothing, when *stop turns true.
Outcome WriteList(HashedFiles::Snapshot snapshot, const QByteArray& nativeListPath,
                  const std::atomic<bool>* stop = nullptr);

// What the message box says afterwards: "已保存校验列表: PATH (N 个文件, ...)" or
// "无法写入校验列表: PATH (REASON)".
QString OutcomeText(const Outcome& outcome);

} // namespace savedlist
