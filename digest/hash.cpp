// SPDX-License-Identifier: GPL-3.0-or-later
#include "hash.h"

#include "hex.h"
#include "textbytes.h"

namespace digests {

// Encodes the text to bytes, then drives one provider state through create, update and finish, in
// that order. Empty text returns before any provider is touched.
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
        // An exception gives this word, whereas a step that reports failure gives an empty string.
        return QStringLiteral("None");
    }
}

} // namespace digests
