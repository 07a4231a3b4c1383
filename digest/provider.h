// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <memory>

// The seven algorithms of the two families, in menu order within each family.
enum class Algorithm { MD5, MD4, MD2, SHA1, SHA256, SHA384, SHA512 };

// Family flag on: MD family (0 MD5, 1 MD4, anything else MD2); off: SHA family
// (0 SHA1, 1 SHA256, 2 SHA384, anything else SHA512).
Algorithm AlgorithmFor(bool mdFamily, int typeIndex);
QString AlgorithmName(Algorithm algorithm);   // "MD5", "SHA256", ...
int DigestLength(Algorithm algorithm);        // bytes
QString EmptyTextDigest(Algorithm algorithm); // published digest of empty input, upper case

// One running digest computation.
class DigestState {
public:
    virtual ~DigestState() = default;
    virtual bool update(const void* data, std::size_t len) = 0;
    // Finishes the computation; false when the digest cannot be had.
    virtual bool finish(QByteArray& digest) = 0;
};

// Where digests come from. The default is OpenSSL (MD4 through its "legacy" provider)
// with Nettle for MD2, which OpenSSL 3 no longer offers; tests put a failing one in its
// place to reach the "provider unavailable" paths.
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
