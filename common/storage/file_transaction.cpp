// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_transaction.h"

#include "atomic_file.h"
#include "filesys.h"


#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether path names a regular file (exists) or nothing; false for anything else.
bool IsRegularOrAbsent(const QByteArray& path, bool& exists) {
    // lstat looks at the name itself, so a symbolic link is refused even when it leads to a
    // regular file.
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) {
        exists = false;
        // Only ENOENT means absent; any other error makes the caller give up.
        return errno == ENOENT;
    }
    exists = true;
    return S_ISREG(st.st_mode);
}

} // namespace

FileTransaction::~FileTransaction() {
    if (!committed_) rollback();
}

bool FileTransaction::makeFolders(const QByteArray& folder) {
    struct stat st {};
    if (::stat(folder.constData(), &st) == 0) return S_ISDIR(st.st_mode);
    if (errno != ENOENT) return false;
    const QByteArray parent = ParentFolder(folder);
    // The parent comes first, so steps_ lists outer folders before inner ones and undoing removes
    // them from the inside out. The root is its own parent, which ends the recursion.
    if (parent != folder && !makeFolders(parent)) return false;
    if (::mkdir(folder.constData(), 0777) == 0) {
        steps_.push_back({Kind::MadeFolder, folder, {}});
        return true;
    }
    // Made by someone else in the meantime: theirs, and fine.
    return errno == EEXIST && ::stat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileTransaction::moveAside(const QByteArray& path, Kind kind) {
    // Without a slash lastIndexOf gives -1, so folder is empty and base is the whole path;
    // "a/b.ini" splits into "a/" and "b.ini".
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = path.left(slash + 1), base = path.mid(slash + 1);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray aside = folder + HiddenSiblingName(base, ".undo");
        struct stat st {};
        // rename would silently replace a file already holding this name, so a taken name only
        // costs an attempt.
        if (::lstat(aside.constData(), &st) == 0) continue;
        if (errno != ENOENT || ::rename(path.constData(), aside.constData()) != 0) return false;
        steps_.push_back({kind, path, aside});
        return true;
    }
    return false;
}

bool FileTransaction::write(const QString& path, QByteArrayView bytes, mode_t mode) {
    const QByteArray native = NativePath(path);
    if (native.isEmpty() || native.contains('\0') || !makeFolders(ParentFolder(native))) return false;
    bool exists = false;
    if (!IsRegularOrAbsent(native, exists)) return false;
    if (exists) {
        if (!moveAside(native, Kind::ReplacedFile)) return false;
    } else {
        // Recorded first: a write that fails after its rename has still made the file.
        steps_.push_back({Kind::NewFile, native, {}});
    }
    // The old file has been moved aside by now, so its permission bits cannot be picked up here
    // and mode is passed explicitly.
    return WriteFileAtomically(path, bytes, mode);
}

bool FileTransaction::remove(const QString& path) {
    const QByteArray native = NativePath(path);
    if (native.isEmpty() || native.contains('\0')) return false;
    bool exists = false;
    if (!IsRegularOrAbsent(native, exists)) return false;
    return !exists || moveAside(native, Kind::RemovedFile);
}

void FileTransaction::commit() {
    // NewFile and MadeFolder steps have no aside, so nothing of theirs is deleted.
    for (const Step& step : steps_)
        if (!step.aside.isEmpty()) ::unlink(step.aside.constData());
    steps_.clear();
    committed_ = true;
}

void FileTransaction::rollback() {
    // Going backwards matters when a file was written twice: the second aside returns first, then
    // the first aside replaces it, which leaves the original.
    for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
        switch (step->kind) {
        // rmdir fails on a folder that is not empty, so files put there by others survive.
        case Kind::MadeFolder: ::rmdir(step->path.constData()); break;
        case Kind::NewFile: ::unlink(step->path.constData()); break;
        case Kind::ReplacedFile:
        case Kind::RemovedFile: ::rename(step->aside.constData(), step->path.constData()); break;
        }
    }
    steps_.clear();
}
