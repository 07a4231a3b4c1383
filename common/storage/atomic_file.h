// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <optional>
#include <sys/types.h>

// Replaces the file at path with bytes so that a crash, a full disk or any other failure
// leaves either the old file or the whole new one, never a mix, and no stray file.
//
// The bytes go to an unnamed file (O_TMPFILE) in the target's folder, are flushed to
// disk, get a hidden name for an instant and are renamed over the target. Where the file
// system has no unnamed files, a named temporary ".NAME.<random>.tmp" is used instead.
// A process killed in that window leaves its temporary behind; the next save of the same
// file removes it. A writer holds a lock on its temporary while it lives, so a save
// running at the same moment in another process is never disturbed.
//
// mode: the new file's permission bits. Without it an existing file keeps its mode (and,
// where allowed, its owner) and a new one gets 0666 less the umask.
//
// A symbolic link is written through to its target (a dangling one is replaced by the
// file). Refuses, changing nothing, when the existing file is not a regular file or is
// not writable for us. True only once the rename and the folder are on disk; false on
// any failure before the rename, with the old file untouched (and false too when the
// folder cannot be flushed after it).
bool WriteFileAtomically(const QString& path, QByteArrayView bytes,
                         std::optional<mode_t> mode = std::nullopt);

// The same for a file written piece by piece, so that a big one never has to be held
// whole: open() prepares the temporary, write() adds bytes, commit() flushes it, renames
// it over the target and flushes the folder. Destroyed without a successful commit, it
// leaves the old file untouched and no temporary behind (a process killed meanwhile
// leaves at most a named temporary, which the next save removes). Writes are not
// buffered here. After a failure, error() gives its errno (EISDIR: the target is a
// folder, EACCES: not writable for us, EINVAL: a path that names no file).
class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    bool open(const QByteArray& nativePath, std::optional<mode_t> mode = std::nullopt);
    bool write(const char* data, std::size_t len);
    bool commit();

    int error() const { return error_; }
    // A file stood at the target when open() looked.
    bool replacing() const { return exists_; }

private:
    bool fail();
    void discard();

    struct State;
    State* state_ = nullptr;
    int error_ = 0;
    bool exists_ = false;
};

// The folder part of a native path: "." for a bare name, "/" for a name in the root.
QByteArray ParentFolder(const QByteArray& path);
// ".BASE.<random>SUFFIX", the hidden name a file's stand-in gets beside it, BASE cut so
// that the whole fits in NAME_MAX.
QByteArray HiddenSiblingName(const QByteArray& base, const char* suffix);

// Whether name is a temporary a save of a file named base uses or leaves behind
// (".base.<random>.tmp"): what a listing of the target's folder should pass over.
bool IsAtomicTemporaryName(QByteArrayView name, QByteArrayView base);

// For tests: false makes every write take the named-temporary path, as on a file system
// without unnamed files.
void SetUnnamedTemporariesAllowed(bool allowed);
