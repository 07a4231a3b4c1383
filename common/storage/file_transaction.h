// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <sys/types.h>
#include <vector>

// Changes to several files that stand or fall together. Each step takes effect at once
// (a reader sees the files change one by one), but until commit() every step can be
// taken back: a file that is replaced or removed is first renamed to a hidden name
// beside it (".NAME.<random>.undo"), and every folder made on the way is remembered.
// Undoing needs no free space and works on any file system: it only renames, unlinks
// and removes empty folders. A transaction destroyed without commit() undoes its steps,
// the last first, so after a failed step the caller just gives up.
//
// A process killed half way leaves the steps done so far, and any hidden old file,
// behind.
class FileTransaction {
public:
    FileTransaction() = default;
    ~FileTransaction();
    FileTransaction(const FileTransaction&) = delete;
    FileTransaction& operator=(const FileTransaction&) = delete;

    // Writes the file with WriteFileAtomically (atomic_file.h), making missing folders
    // first. Something at path that is not a regular file is refused.
    bool write(const QString& path, QByteArrayView bytes, mode_t mode);
    // Takes the file away; nothing there is no failure. Something that is not a regular
    // file is refused.
    bool remove(const QString& path);

    // Keeps every step: deletes the hidden old files.
    void commit();

private:
    enum class Kind { MadeFolder, NewFile, ReplacedFile, RemovedFile };
    struct Step {
        Kind kind;
        QByteArray path;
        QByteArray aside; // where the old file waits, or empty
    };
    bool makeFolders(const QByteArray& folder);
    bool moveAside(const QByteArray& path, Kind kind);
    void rollback();

    std::vector<Step> steps_;
    bool committed_ = false;
};
