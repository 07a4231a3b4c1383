// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QByteArrayList>

// argv[1..] byte for byte: on Linux each argument is one whole name as the caller meant
// it, whatever bytes it holds.
QByteArrayList RawArguments(int argc, char** argv);

// The process's working folder as bytes; empty when it cannot be had.
QByteArray WorkingFolder();

// A relative name as seen from folder: folder, one "/", the name. An absolute name, an
// empty one or an unknown (empty) folder leave it as it is.
QByteArray FromFolder(const QByteArray& name, const QByteArray& folder);

// Whether the path names an entry of any kind, a link that leads nowhere included.
bool NamesEntry(const QByteArray& path);

// The entry that an argument names exactly as given: a relative name is taken from
// workingDir and comes back with workingDir in front, so the result no longer depends
// on the working folder. Anything counts (file, folder, FIFO, a link that leads
// nowhere). Empty when the argument names nothing.
QByteArray ExistingEntry(const QByteArray& argument, const QByteArray& workingDir);
