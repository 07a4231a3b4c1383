// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "provider.h"

#include <QString>

namespace digests {

// Upper-case digest of the text's bytes (CP936 or UTF-16LE); the empty text gets its
// published digest without a provider; "" when a provider step fails.
QString HashString(const QString& text, bool mdFamily, int typeIndex, bool unicode,
                   const DigestProvider* provider = nullptr);

} // namespace digests
