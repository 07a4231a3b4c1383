// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "algorithms.h"

#include <QByteArray>
#include <cstddef>
#include <memory>

// One running digest computation.
class DigestState {
public:
    virtual ~DigestState() = default;
    virtual bool update(const void* data, std::size_t len) = 0;
    // Finishes the computation; false when the digest cannot be had.
    virtual bool finish(QByteArray& digest) = 0;
};

// Where digests come from. The default computes each row of the algorithm table with its
// engine: OpenSSL (MD4 through its "legacy" provider), Nettle for MD2, libdeflate for
// CRC-32, libb2 for the shorter BLAKE2b lengths, libxxhash for xxHash. Tests put a
// failing one in its place to reach the "provider unavailable" paths.
class DigestProvider {
public:
    virtual ~DigestProvider() = default;
    // Null when the provider cannot be had or does not offer the algorithm.
    virtual std::unique_ptr<DigestState> create(Algorithm algorithm) const = 0;
};

const DigestProvider& DefaultDigestProvider();

// Digest of a whole buffer; empty on failure.
QByteArray DigestBytes(Algorithm algorithm, const void* data, std::size_t len,
                       const DigestProvider& provider = DefaultDigestProvider());
