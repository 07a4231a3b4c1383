// SPDX-License-Identifier: GPL-3.0-or-later
#include "provider.h"

#include <blake2.h>
#include <libdeflate.h>
#include <nettle/md2.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <xxhash.h>

#include <array>

namespace {

// One library context for the process, with "default" and "legacy" loaded into it, and
// each algorithm fetched once: fetching is the expensive part of an EVP digest, and the
// string view hashes on every keystroke. Built on first use, thread-safe by C++ rules.
class OpenSslContext {
public:
    // A failed step leaves null pointers and doesn't throw, so a missing library or algorithm
    // shows up later as a null from md(). The early return matters because OpenSSL takes a null
    // library context to mean its global default one.
    OpenSslContext() {
        ctx_ = OSSL_LIB_CTX_new();
        if (!ctx_) return;
        // Once a provider is loaded explicitly, OpenSSL no longer falls back to "default" by
        // itself, so it has to be loaded alongside "legacy".
        defaultProv_ = OSSL_PROVIDER_load(ctx_, "default");
        legacyProv_ = OSSL_PROVIDER_load(ctx_, "legacy"); // MD4 lives here
        // Rows of the other engines keep a null slot, and so does a fetch that fails, without
        // affecting the remaining rows.
        for (const AlgorithmRow& row : AlgorithmTable())
            if (row.engine == DigestEngine::OpenSsl)
                md_[std::size_t(row.algorithm)] = EVP_MD_fetch(ctx_, row.engineName, nullptr);
    }
    // Teardown runs in reverse order of construction: the fetched digests go before the providers
    // that implement them, and the context goes last.
    ~OpenSslContext() {
        for (EVP_MD* md : md_) EVP_MD_free(md);
        if (legacyProv_) OSSL_PROVIDER_unload(legacyProv_);
        if (defaultProv_) OSSL_PROVIDER_unload(defaultProv_);
        OSSL_LIB_CTX_free(ctx_);
    }
    // The pointer is borrowed and stays owned by this object. It is null for an algorithm of
    // another engine or one that could not be fetched.
    const EVP_MD* md(Algorithm a) const { return md_[std::size_t(a)]; }

private:
    OSSL_LIB_CTX* ctx_ = nullptr;
    OSSL_PROVIDER* defaultProv_ = nullptr;
    OSSL_PROVIDER* legacyProv_ = nullptr;
    // Indexed by the enum's numeric value, so each Algorithm must lie below kAlgorithmCount.
    std::array<EVP_MD*, kAlgorithmCount> md_{};
};

const OpenSslContext& Ssl() {
    static const OpenSslContext instance;
    return instance;
}

class EvpState final : public DigestState {
public:
    // Takes ownership of a context on which the digest has already been initialised.
    explicit EvpState(EVP_MD_CTX* ctx) : ctx_(ctx) {}
    ~EvpState() override { EVP_MD_CTX_free(ctx_); }
    bool update(const void* data, std::size_t len) override {
        // An empty piece succeeds without reaching OpenSSL, so data may be null when len is 0.
        return len == 0 || EVP_DigestUpdate(ctx_, data, len) == 1;
    }
    bool finish(QByteArray& digest) override {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        // Finalising ends the context's use: no update or second finish may follow. On failure the
        // caller's digest is left as it was.
        if (EVP_DigestFinal_ex(ctx_, out, &n) != 1 || n == 0) return false;
        digest = QByteArray(reinterpret_cast<const char*>(out), int(n));
        return true;
    }

private:
    EVP_MD_CTX* ctx_;
};

class Md2State final : public DigestState {
public:
    Md2State() { md2_init(&ctx_); }
    bool update(const void* data, std::size_t len) override {
        // Nettle takes the length before the data and returns nothing, so there is no failure to
        // pass on.
        md2_update(&ctx_, len, static_cast<const uint8_t*>(data));
        return true;
    }
    bool finish(QByteArray& digest) override {
        uint8_t out[MD2_DIGEST_SIZE];
        md2_digest(&ctx_, MD2_DIGEST_SIZE, out);
        digest = QByteArray(reinterpret_cast<const char*>(out), MD2_DIGEST_SIZE);
        return true;
    }

private:
    md2_ctx ctx_;
};

class Crc32State final : public DigestState {
public:
    bool update(const void* data, std::size_t len) override {
        // libdeflate answers a null buffer with the initial value 0 instead of the running one, so
        // an empty piece must not reach it.
        if (len > 0) crc_ = libdeflate_crc32(crc_, data, len);
        return true;
    }
    bool finish(QByteArray& digest) override {
        // Most significant byte first, matching the usual hex notation: 0xCBF43926, the CRC-32 of
        // "123456789", becomes CB F4 39 26.
        const char bytes[4] = {char(crc_ >> 24), char(crc_ >> 16), char(crc_ >> 8), char(crc_)};
        digest = QByteArray(bytes, 4);
        return true;
    }

private:
    // Also the CRC-32 of empty input, so finishing without any update gives four zero bytes.
    uint32_t crc_ = 0;
};

// libb2's reference BLAKE2b, any length of 1 to 64 bytes, unkeyed as b2sum computes it.
class Blake2bState final : public DigestState {
public:
    // The length is mixed into BLAKE2b's starting state, so a 32-byte digest is not the first half
    // of the 64-byte one. A length the library refuses leaves ok_ false, and update and finish
    // then both fail.
    explicit Blake2bState(std::size_t bytes) : bytes_(bytes) { ok_ = blake2b_init(&s_, bytes) == 0; }
    bool update(const void* data, std::size_t len) override {
        return ok_ && (len == 0 || blake2b_update(&s_, static_cast<const uint8_t*>(data), len) == 0);
    }
    bool finish(QByteArray& digest) override {
        uint8_t out[BLAKE2B_OUTBYTES];
        if (!ok_ || blake2b_final(&s_, out, bytes_) != 0) return false;
        digest = QByteArray(reinterpret_cast<const char*>(out), int(bytes_));
        return true;
    }

private:
    blake2b_state s_;
    std::size_t bytes_;
    bool ok_ = false;
};

// libxxhash's streaming calls of one kind, its state behind a void pointer; digests in
// xxhsum's canonical (big-endian) byte order.
struct XxhKind {
    void* (*create)(); // reset too; null on failure
    // The functions of one kind cast the pointer back unchecked, so they may only be given a state
    // from the same kind's create.
    void (*destroy)(void*);
    bool (*update)(void*, const void*, std::size_t);
    QByteArray (*digest)(void*);
};

template <class Canonical>
QByteArray CanonicalBytes(const Canonical& c) {
    // digest is an array inside the canonical struct, so sizeof gives the hash length: 4 bytes for
    // XXH32, 8 for XXH64 and XXH3, 16 for XXH128.
    return QByteArray(reinterpret_cast<const char*>(c.digest), int(sizeof c.digest));
}

template <class State>
State* Fresh(State* s, bool reset, XXH_errorcode (*destroy)(State*)) {
    // A state whose reset failed is freed here and reported as null. When allocation itself
    // failed, the caller's "s &&" has already skipped the reset, and the null passes through.
    if (s && !reset) destroy(s), s = nullptr;
    return s;
}

using X32 = XXH32_state_t;
using X64 = XXH64_state_t;
using X3 = XXH3_state_t;

const XxhKind kXxh32{
    [] { X32* s = XXH32_createState(); return static_cast<void*>(Fresh(s, s && XXH32_reset(s, 0) == XXH_OK, XXH32_freeState)); },
    [](void* s) { XXH32_freeState(static_cast<X32*>(s)); },
    [](void* s, const void* d, std::size_t n) { return XXH32_update(static_cast<X32*>(s), d, n) == XXH_OK; },
    [](void* s) { XXH32_canonical_t c; XXH32_canonicalFromHash(&c, XXH32_digest(static_cast<X32*>(s))); return CanonicalBytes(c); }};
const XxhKind kXxh64{
    [] { X64* s = XXH64_createState(); return static_cast<void*>(Fresh(s, s && XXH64_reset(s, 0) == XXH_OK, XXH64_freeState)); },
    [](void* s) { XXH64_freeState(static_cast<X64*>(s)); },
    [](void* s, const void* d, std::size_t n) { return XXH64_update(static_cast<X64*>(s), d, n) == XXH_OK; },
    [](void* s) { XXH64_canonical_t c; XXH64_canonicalFromHash(&c, XXH64_digest(static_cast<X64*>(s))); return CanonicalBytes(c); }};
// The 64-bit XXH3 result has the same type as an XXH64 hash, hence the XXH64 canonical form.
const XxhKind kXxh3{
    [] { X3* s = XXH3_createState(); return static_cast<void*>(Fresh(s, s && XXH3_64bits_reset(s) == XXH_OK, XXH3_freeState)); },
    [](void* s) { XXH3_freeState(static_cast<X3*>(s)); },
    [](void* s, const void* d, std::size_t n) { return XXH3_64bits_update(static_cast<X3*>(s), d, n) == XXH_OK; },
    [](void* s) { XXH64_canonical_t c; XXH64_canonicalFromHash(&c, XXH3_64bits_digest(static_cast<X3*>(s))); return CanonicalBytes(c); }};
// Shares its state type with kXxh3, but reset, update and digest must all be the 128-bit variants.
const XxhKind kXxh128{
    [] { X3* s = XXH3_createState(); return static_cast<void*>(Fresh(s, s && XXH3_128bits_reset(s) == XXH_OK, XXH3_freeState)); },
    [](void* s) { XXH3_freeState(static_cast<X3*>(s)); },
    [](void* s, const void* d, std::size_t n) { return XXH3_128bits_update(static_cast<X3*>(s), d, n) == XXH_OK; },
    [](void* s) { XXH128_canonical_t c; XXH128_canonicalFromHash(&c, XXH3_128bits_digest(static_cast<X3*>(s))); return CanonicalBytes(c); }};

class XxhState final : public DigestState {
public:
    // Only a reference to the kind is kept, so it must outlive the state; the namespace-level
    // constants do.
    explicit XxhState(const XxhKind& kind) : kind_(kind), s_(kind.create()) {}
    ~XxhState() override {
        if (s_) kind_.destroy(s_);
    }
    bool update(const void* data, std::size_t len) override { return s_ && (len == 0 || kind_.update(s_, data, len)); }
    bool finish(QByteArray& digest) override {
        if (!s_) return false;
        digest = kind_.digest(s_);
        return true;
    }

private:
    const XxhKind& kind_;
    void* s_;
};

std::unique_ptr<DigestState> XxhashState(Algorithm a) {
    switch (a) {
    case Algorithm::XXH32: return std::make_unique<XxhState>(kXxh32);
    case Algorithm::XXH64: return std::make_unique<XxhState>(kXxh64);
    case Algorithm::XXH3: return std::make_unique<XxhState>(kXxh3);
    case Algorithm::XXH128: return std::make_unique<XxhState>(kXxh128);
    default: return nullptr;
    }
}

class SystemProvider final : public DigestProvider {
public:
    // Null is not the only sign of failure: the BLAKE2b and xxHash states are returned even when
    // their setup failed, and then refuse update and finish.
    std::unique_ptr<DigestState> create(Algorithm a) const override {
        switch (AlgorithmInfo(a).engine) {
        case DigestEngine::NettleMd2: return std::make_unique<Md2State>();
        case DigestEngine::Libdeflate: return std::make_unique<Crc32State>();
        case DigestEngine::Libb2: return std::make_unique<Blake2bState>(std::size_t(DigestLength(a)));
        case DigestEngine::Xxhash: return XxhashState(a);
        case DigestEngine::OpenSsl: break;
        }
        const EVP_MD* md = Ssl().md(a);
        if (!md) return nullptr;
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        if (!ctx) return nullptr;
        // No EvpState owns the context yet, so this path must free it by hand.
        if (EVP_DigestInit_ex2(ctx, md, nullptr) != 1) {
            EVP_MD_CTX_free(ctx);
            return nullptr;
        }
        return std::make_unique<EvpState>(ctx);
    }
};

} // namespace

const DigestProvider& DefaultDigestProvider() {
    static const SystemProvider provider;
    return provider;
}

QByteArray DigestBytes(Algorithm algorithm, const void* data, std::size_t len, const DigestProvider& provider) {
    auto state = provider.create(algorithm);
    QByteArray digest;
    // The checks stop at the first failure, so finish never runs after a refused update. A
    // zero-length buffer is not a failure: CRC-32 still returns its four bytes.
    if (!state || !state->update(data, len) || !state->finish(digest)) return {};
    return digest;
}
