// SPDX-License-Identifier: GPL-3.0-or-later
#include "hash.h"

#include "hex.h"
#include "textbytes.h"

namespace digests {

TextDigest HashString(const QString& text, Algorithm algorithm, bool unicode, const DigestProvider* provider) {
    if (text.isEmpty()) return {QString::fromLatin1(EmptyTextDigest(algorithm)), std::nullopt};
    try {
        const QByteArray bytes = TextBytes(text, unicode);
        auto state = (provider ? *provider : DefaultDigestProvider()).create(algorithm);
        QByteArray digest;
        // The chain stops at the first step that fails, so a null state is never used and finish
        // runs only after a successful update.
        if (!state || !state->update(bytes.constData(), std::size_t(bytes.size())) || !state->finish(digest))
            return {QString(), TextFailure::Provider};
        return {HexUpper(digest), std::nullopt};
    } catch (...) {
        // Reached by whatever throws, be it TextBytes or the provider itself, so an exception in a
        // digest step counts as Other, not Provider.
        return {QString(), TextFailure::Other};
    }
}

QString ShownText(const TextDigest& digest) {
    if (!digest.failure) return digest.hex;
    return *digest.failure == TextFailure::Provider ? QString() : QString(kNoneMarker);
}

} // namespace digests
