// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "onepass.h"
#include "progress.h"
#include "provider.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <array>
#include <memory>

// What one file job is asked for.
struct FileJobRequest {
    QByteArray path;                        // native bytes, as given
    Algorithm md = Algorithm::MD5;
    Algorithm sha = Algorithm::SHA1;
    std::array<bool, onepass::kSlots> want{true, true, true};
    bool lowerHash = false;
    QString mdCaption = QStringLiteral("MD5"); // the MD row's label names the MD stage
    const DigestProvider* provider = nullptr;  // null: the default one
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
