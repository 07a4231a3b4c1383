// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "checksum_list.h"
#include "list_lookup.h"
#include "list_signature.h"
#include "hex.h"
#include "onepass.h"
#include "progress.h"
#include "provider.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <array>
#include <cstddef>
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
std::optional<onepass::Slot> ShownSlotFor(Algorithm algorithm, Algorithm md, Algorithm sha);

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
    Algorithm algorithm = Algorithm::MD5;
    QString algorithmName; // "MD5", "SHA256", "CRC32", ...
    QString expected;      // the listed digest, in the case of the shown digests (lowerHash)
    QString computed;      // the file's digest of that algorithm, same case; "None" when not had
    Verdict verdict = Verdict::NotComputed;
    // The box of this job that shows `computed`; none when it was computed on the side (no
    // box shows that algorithm). After an algorithm change, ShownSlotFor tells it anew.
    std::optional<onepass::Slot> shownIn;
    ChecksumEntry entry;   // as the look-up read it
    // The list's OpenPGP signature (status None when it has none), checked beside the read.
    // Still being checked when the digests were done: pendingSignature, to be waited for
    // (at most listsig::kSignatureWait from its start) and given to SettleSignature.
    // signatureHoldsEntry: the verified text itself gives this entry (not so for a line
    // outside the clear-signed text, or a list changed between the two reads).
    listsig::ListSignature signature;
    bool signatureHoldsEntry = true;
    std::shared_ptr<listsig::Check> pendingSignature;
};
void SettleSignature(ListCheck& check, listsig::ListSignature signature);

// Everything the window shows of one file, all taken from one open descriptor, so the
// size, the times and the digests always belong to the same file.
struct FileJobResult {
    bool folder = false;                    // a folder: nothing else was done or shown
    bool cancelled = false;                 // ended by cancel(); show nothing of it
    qint64 size = -1;                       // -1: cannot be had; a reported 0: the bytes read
    QString created{kNoneMarker};
    QString modified{kNoneMarker};
    std::array<QString, onepass::kSlots> digests; // the wanted ones; "None" on failure
    // With checkList, for a regular file that could be opened and that a list in its folder
    // names with an algorithm we have (best list first, see FindListEntryFor); never set
    // for a cancelled job. A list entry of an algorithm we lack gives no outcome.
    std::optional<ListCheck> list;
    // The folder's listing had not ended with the read (a big folder), or it found a list
    // whose digest this read did not compute: `list` is what the lists found by name said,
    // and listSettled() brings the outcome of the whole look-up later.
    bool listPending = false;
};

// Hashes one file on worker threads. The strip (any ProgressSink, may be null) is driven
// from the GUI thread as the read goes on; finished() comes once, after the last strip
// call, also after cancel() and also when the file cannot even be opened. Destroying a
// running job cancels it and returns once the read in flight has come back: at once on a
// local disk, a second or two on a slow medium (cancel() first, and destroy it later,
// where that must not wait).
//
// The list look-up (checkList) runs beside the read: the names a list beside the file
// usually has are looked up directly, and the folder is listed for the others, up to
// kEntriesBeforeAnswer entries before the answer that chooses the list's digest. So the
// job of a file in a big folder ends with its read, whatever the folder's size, and a
// listing still going on by then ends on its own thread: listSettled() comes once after
// a finished() with listPending, with the outcome of every list the listing found (the
// same as finished()'s when it found nothing better). Its digest, when the read did not
// compute it, is computed then, by a second read of the same descriptor: a file's outcome
// does not depend on the size of its folder. Destroying the job drops what is pending.
class FileJob : public QObject {
    Q_OBJECT
public:
    explicit FileJob(FileJobRequest request, ProgressSink* strip = nullptr, QObject* parent = nullptr);
    ~FileJob() override;

    void start();
    void cancel();
    bool isRunning() const;

    // Folder entries listed before the look-up's answer: a folder of up to this many
    // entries has its whole outcome in finished().
    static constexpr std::size_t kEntriesBeforeAnswer = 4096;

signals:
    void finished(const FileJobResult& result);
    void listSettled(const std::optional<ListCheck>& list);

private:
    Q_INVOKABLE void takeStep(); // the queued step of the strip, the end and what comes after
    struct Impl;
    FileJobRequest request_;
    std::unique_ptr<Impl> impl_;
};

// Test seam: while one lives, the listing of a big folder that jobs go on with after
// their answer waits before it goes on, until release() or the hold's end.
class LateListingHold {
public:
    LateListingHold();
    ~LateListingHold();
    LateListingHold(const LateListingHold&) = delete;
    LateListingHold& operator=(const LateListingHold&) = delete;
    void release();
};

Q_DECLARE_METATYPE(FileJobResult)
Q_DECLARE_METATYPE(std::optional<ListCheck>)
