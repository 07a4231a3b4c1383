// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "hex.h"
#include "provider.h"

#include <QString>
#include <optional>

namespace digests {

// Why a text's digest could not be had.
enum class TextFailure {
    Provider, // unavailable, lacking the algorithm, or one of its steps failed
    Other     // anything else, such as memory for the text's bytes
};

struct TextDigest {
    QString hex; // upper case; empty on failure
    std::optional<TextFailure> failure;
};

// The digest of the text's bytes (CP936, or UTF-16LE with unicode). The empty text gets
// its published digest without a provider.
TextDigest HashString(const QString& text, Algorithm algorithm, bool unicode,
                      const DigestProvider* provider = nullptr);

// What the string view shows for it: the digest; nothing when the provider failed, so
// the box stays empty; kNoneMarker on any other failure.
QString ShownText(const TextDigest& digest);

} // namespace digests
