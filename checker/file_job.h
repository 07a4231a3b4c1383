// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "checksum_list.h"
#include "onepass.h"
#include "progress.h"
#include "provider.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <array>
#include <memory>
#include <optional>

// What one file job is asked for.
struct FileJobRequest {
    QByteArray path;                        // native bytes, as given
    Algorithm md = Algorithm::MD5;
    Algorithm sha = Algorithm::SHA1;
    std::array<bool, onepass::kSlots> want{true, true, true};
    bool lowerHash = false;
    QString mdCaption = QStringLiteral("MD5"); // the MD row's label names the MD stage
    const DigestProvider* provider = nullptr;  // null: the default one
    // Look for a checksum list in the file's folder that names it, and check the file
    // against it in the same read (FileJobResult::list). A re-hash of one digest after an
    // algorithm change leaves it off: the first outcome still holds for the shown file.
    bool checkList = true;
};

// The shown box (MD, SHA or CRC) whose digest is of `algorithm` when the MD row shows
// `md` and the SHA row `sha`; none when no box shows that algorithm.
std::optional<onepass::Slot> ShownSlotFor(ChecksumAlgorithm algorithm, Algorithm md, Algorithm sha);

// A checksum list beside the file that names it, and what the file's digest says to it.
struct ListCheck {
    enum class Verdict {
        Match,       // the file's digest is the listed one
        Mismatch,    // it is another
        NotComputed, // the file's digest of that algorithm could not be had ("None")
    };
    QByteArray listPath;  // native bytes: the file's folder as given, then the list's name
    QString listName;     // the list's file name, for display (bytes that are not UTF-8 as U+FFFD)
    int line = 0;         // the entry's line in the list, from 1
    ChecksumAlgorithm algorithm = ChecksumAlgorithm::MD5;
    QString algorithmName; // "MD5", "SHA256", "CRC32", ...
    QString expected;      // the listed digest, in the case of the shown digests (lowerHash)
    QString computed;      // the file's digest of that algorithm, same case; "None" when not had
    Verdict verdict = Verdict::NotComputed;
    // The box of this job that shows `computed`; none when it was computed on the side (no
    // box shows that algorithm). After an algorithm change, ShownSlotFor tells it anew.
    std::optional<onepass::Slot> shownIn;
};

// Everything the window shows of one file, all taken from one open descriptor, so the
// size, the times and the digests always belong to the same file.
struct FileJobResult {
    bool folder = false;                    // a folder: nothing else was done or shown
    bool cancelled = false;                 // ended by cancel(); show nothing of it
    qint64 size = -1;                       // -1: cannot be had
    QString created = QStringLiteral("None");
    QString modified = QStringLiteral("None");
    std::array<QString, onepass::kSlots> digests; // the wanted ones; "None" on failure
    // With checkList, for a regular file that could be opened and that a list in its folder
    // names with an algorithm we have (best list first, see FindListEntryFor); never set
    // for a cancelled job. A list entry of an algorithm we lack gives no outcome.
    std::optional<ListCheck> list;
};

// Hashes one file on worker threads. The strip (any ProgressSink, may be null) is driven
// from the GUI thread as the read goes on; finished() comes once, after the last strip
// call, also after cancel() and also when the file cannot even be opened. Destroying a
// running job cancels it and returns promptly.
class FileJob : public QObject {
    Q_OBJECT
public:
    explicit FileJob(FileJobRequest request, ProgressSink* strip = nullptr, QObject* parent = nullptr);
    ~FileJob() override;

    void start();
    void cancel();
    bool isRunning() const;
    const FileJobRequest& request() const { return request_; }

signals:
    void finished(const FileJobResult& result);

private:
    Q_INVOKABLE void takeStep(); // the queued step of the strip and the end
    struct Impl;
    FileJobRequest request_;
    std::unique_ptr<Impl> impl_;
};

Q_DECLARE_METATYPE(FileJobResult)
