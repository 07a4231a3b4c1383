// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QString>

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

// For tests: false makes every write take the named-temporary path, as on a file system
// without unnamed files.
void SetUnnamedTemporariesAllowed(bool allowed);
