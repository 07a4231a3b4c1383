#pragma once

#include "progress.h"
#include "provider.h"

#include <QByteArray>
#include <QString>

// What the file routines need from their caller: where to draw, the case of the
// result, and the current caption of the MD row label (the MD stage is named after it).
struct FileHashContext {
    ProgressSink* progress = nullptr;
    bool lowerHash = false;
    QString mdLabel = QStringLiteral("MD5");
    const DigestProvider* provider = nullptr; // null: DefaultDigestProvider()
};

namespace mod_Hash {

// Progress is counted in blocks of this size; the strip is drawn every kDrawEvery blocks.
inline constexpr qint64 kBlock = 32768;
inline constexpr qint64 kDrawEvery = 512;
inline constexpr DrawSchedule kSchedule{kBlock, kDrawEvery, 1.0}; // every 16 MiB, i / B

// Upper-case digest of the text's bytes (CP936 or UTF-16LE); the empty text gets its
// table entry without a provider; "" when a provider step fails.
QString HashString(const QString& text, bool mdFamily, int typeIndex, bool unicode,
                   const DigestProvider* provider = nullptr);

// Digest of the file's content, lower case when ctx.lowerHash; "None" on every failure.
QString HashFile(const QByteArray& nativePath, bool mdFamily, int typeIndex, const FileHashContext& ctx);
QString HashFile(const QString& path, bool mdFamily, int typeIndex, const FileHashContext& ctx);

// The caption HashFile starts its stage with.
QString StageCaption(bool mdFamily, const QString& mdLabel);

} // namespace mod_Hash
