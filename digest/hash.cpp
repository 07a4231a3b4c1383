#include "hash.h"

#include "filesys.h"
#include "hex.h"
#include "textbytes.h"

namespace mod_Hash {

QString StageCaption(bool mdFamily, const QString& mdLabel) {
    return mdFamily ? QStringLiteral("计算") + mdLabel : QStringLiteral("计算SHA");
}

QString HashString(const QString& text, bool mdFamily, int typeIndex, bool unicode, const DigestProvider* provider) {
    const Algorithm algorithm = AlgorithmFor(mdFamily, typeIndex);
    if (text.isEmpty()) return EmptyTextDigest(algorithm);
    try {
        const QByteArray bytes = TextBytes(text, unicode);
        auto state = (provider ? *provider : DefaultDigestProvider()).create(algorithm);
        QByteArray digest;
        if (!state || !state->update(bytes.constData(), std::size_t(bytes.size())) || !state->finish(digest))
            return QString();
        return HexUpper(digest);
    } catch (...) {
        return QStringLiteral("None");
    }
}

namespace {

enum class Outcome { Ok, FilledFailure, ClearedFailure };

Outcome DigestFile(const QByteArray& path, Algorithm algorithm, const FileHashContext& ctx, QByteArray& digest) {
    const ProgressRef progress(ctx.progress);
    auto state = (ctx.provider ? *ctx.provider : DefaultDigestProvider()).create(algorithm);
    if (!state) return Outcome::FilledFailure;
    ReadOnlyFile file;
    if (!file.open(path)) return Outcome::FilledFailure;
    const qint64 n = SafeFileLength(path);
    if (n < 0) return Outcome::ClearedFailure;

    bool fedOk = true;
    const bool readOk = ReadInChunks(file, n, [&](const char* data, std::size_t len, qint64 doneAfter) {
        if (!state->update(data, len)) {
            fedOk = false;
            return false;
        }
        progress.drawPassed(kSchedule, n, doneAfter - qint64(len), doneAfter);
        return true;
    });
    if (!fedOk) return Outcome::FilledFailure;
    if (!readOk) return Outcome::ClearedFailure;
    file.close();
    if (!state->finish(digest) || digest.isEmpty()) return Outcome::FilledFailure;
    return Outcome::Ok;
}

} // namespace

QString HashFile(const QByteArray& nativePath, bool mdFamily, int typeIndex, const FileHashContext& ctx) {
    const ProgressRef progress(ctx.progress);
    progress.start(StageCaption(mdFamily, ctx.mdLabel));
    QByteArray digest;
    Outcome outcome;
    try {
        outcome = DigestFile(nativePath, AlgorithmFor(mdFamily, typeIndex), ctx, digest);
    } catch (...) {
        outcome = Outcome::ClearedFailure;
    }
    if (outcome == Outcome::ClearedFailure) {
        progress.clear();
        return QStringLiteral("None");
    }
    QString text = outcome == Outcome::Ok ? HexUpper(digest) : QString();
    if (ctx.lowerHash) text = text.toLower();
    if (text.isEmpty()) text = QStringLiteral("None");
    progress.fill();
    return text;
}

QString HashFile(const QString& path, bool mdFamily, int typeIndex, const FileHashContext& ctx) {
    return HashFile(NativePath(path), mdFamily, typeIndex, ctx);
}

} // namespace mod_Hash
