// SPDX-License-Identifier: GPL-3.0-or-later
#include "provider.h"

#include <nettle/md2.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <array>

// Maps menu choices to algorithms, gives each algorithm's name, digest length and empty-input
// digest, and computes digests through two libraries behind one interface. A caller asks a
// provider for a state, feeds it any number of updates and finishes it once; DigestBytes runs that
// whole sequence for a single buffer. MD2 goes to Nettle, while the others use EVP_MD objects
// fetched once into a process-wide context that the running states share read-only. Failure
// travels as a null state or a false result.
Algorithm AlgorithmFor(bool mdFamily, int typeIndex) {
    if (mdFamily) {
        switch (typeIndex) {
        case 0: return Algorithm::MD5;
        case 1: return Algorithm::MD4;
        default: return Algorithm::MD2;
        }
    }
    switch (typeIndex) {
    case 0: return Algorithm::SHA1;
    case 1: return Algorithm::SHA256;
    case 2: return Algorithm::SHA384;
    default: return Algorithm::SHA512;
    }
}

QString AlgorithmName(Algorithm a) {
    switch (a) {
    case Algorithm::MD5: return QStringLiteral("MD5");
    case Algorithm::MD4: return QStringLiteral("MD4");
    case Algorithm::MD2: return QStringLiteral("MD2");
    case Algorithm::SHA1: return QStringLiteral("SHA1");
    case Algorithm::SHA256: return QStringLiteral("SHA256");
    case Algorithm::SHA384: return QStringLiteral("SHA384");
    case Algorithm::SHA512: return QStringLiteral("SHA512");
    }
    return {};
}

// Counts raw bytes, so the hex text is twice as long: 20 for SHA1 means 40 characters. A value
// outside the enum gives 0.
int DigestLength(Algorithm a) {
    switch (a) {
    case Algorithm::MD5:
    case Algorithm::MD4:
    case Algorithm::MD2: return 16;
    case Algorithm::SHA1: return 20;
    case Algorithm::SHA256: return 32;
    case Algorithm::SHA384: return 48;
    case Algorithm::SHA512: return 64;
    }
    return 0;
}

// These are constants, so the answer needs no provider and is there even when OpenSSL cannot
// supply the algorithm.
QString EmptyTextDigest(Algorithm a) {
    switch (a) {
    case Algorithm::MD5: return QStringLiteral("D41D8CD98F00B204E9800998ECF8427E");
    case Algorithm::MD4: return QStringLiteral("31D6CFE0D16AE931B73C59D7E0C089C0");
    case Algorithm::MD2: return QStringLiteral("8350E5A3E24C153DF2275C9F80692773");
    case Algorithm::SHA1: return QStringLiteral("DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
    case Algorithm::SHA256:
        return QStringLiteral("E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855");
    case Algorithm::SHA384:
        return QStringLiteral("38B060A751AC96384CD9327EB1B1E36A21FDB71114BE07434C0CC7BF63F6E1DA"
                              "274EDEBFE76F65FBD51AD2F14898B95B");
    case Algorithm::SHA512:
        return QStringLiteral("CF83E1357EEFB8BDF1542850D66D8007D620E4050B5715DC83F4A921D36CE9CE"
                              "47D0D13C5D85F2B0FF8318D2877EEC2F63B931BD47417A81A538327AF927DA3E");
    }
    return {};
}

namespace {

// One library context for the process, with "default" and "legacy" loaded into it, and
// each algorithm fetched once: fetching is the expensive part of an EVP digest, and the
// string view hashes on every keystroke. Built on first use, thread-safe by C++ rules.
class OpenSslContext {
public:
    OpenSslContext() {
        ctx_ = OSSL_LIB_CTX_new();
        // Every entry of md_ stays null here, so create() returns null for each algorithm except
        // MD2.
        if (!ctx_) return;
        // Loading a provider explicitly turns off OpenSSL's automatic fallback to "default", so it
        // has to be loaded by name beside "legacy". If "legacy" fails to load, only the MD4 fetch
        // comes back null.
        defaultProv_ = OSSL_PROVIDER_load(ctx_, "default");
        legacyProv_ = OSSL_PROVIDER_load(ctx_, "legacy"); // MD4 lives here
        // The order must match enum Algorithm, because md() indexes by the enum's value: SHA256 is
        // 4 and finds the fifth name. The null entry holds MD2's place.
        static constexpr const char* kNames[] = {"MD5", "MD4", nullptr, "SHA1", "SHA256", "SHA384", "SHA512"};
        for (std::size_t i = 0; i < md_.size(); ++i)
            md_[i] = kNames[i] ? EVP_MD_fetch(ctx_, kNames[i], nullptr) : nullptr;
    }
    // Releases in reverse order of creation: the fetched digests, then their providers, then the
    // context they were loaded into. The two OpenSSL free calls accept null, so a half-built
    // context is released too.
    ~OpenSslContext() {
        for (EVP_MD* md : md_) EVP_MD_free(md);
        if (legacyProv_) OSSL_PROVIDER_unload(legacyProv_);
        if (defaultProv_) OSSL_PROVIDER_unload(defaultProv_);
        OSSL_LIB_CTX_free(ctx_);
    }
    const EVP_MD* md(Algorithm a) const { return md_[std::size_t(a)]; }

private:
    OSSL_LIB_CTX* ctx_ = nullptr;
    OSSL_PROVIDER* defaultProv_ = nullptr;
    OSSL_PROVIDER* legacyProv_ = nullptr;
    std::array<EVP_MD*, 7> md_{};
};

const OpenSslContext& Ssl() {
    static const OpenSslContext instance;
    return instance;
}

class EvpState final : public DigestState {
public:
    // Takes ownership of ctx, which must already be initialised for its algorithm.
    explicit EvpState(EVP_MD_CTX* ctx) : ctx_(ctx) {}
    ~EvpState() override { EVP_MD_CTX_free(ctx_); }
    bool update(const void* data, std::size_t len) override {
        // An empty piece succeeds without reaching OpenSSL, so data may be null when len is 0.
        return len == 0 || EVP_DigestUpdate(ctx_, data, len) == 1;
    }
    bool finish(QByteArray& digest) override {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        // The final call closes the computation; the context would need a new init before more
        // data.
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

class SystemProvider final : public DigestProvider {
public:
    std::unique_ptr<DigestState> create(Algorithm a) const override {
        // Handled before Ssl() is touched, so MD2 alone never builds the OpenSSL context.
        if (a == Algorithm::MD2) return std::make_unique<Md2State>();
        const EVP_MD* md = Ssl().md(a);
        if (!md) return nullptr;
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        if (!ctx) return nullptr;
        if (EVP_DigestInit_ex2(ctx, md, nullptr) != 1) {
            // No EvpState owns ctx yet, so it must be freed by hand on this path.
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
    // Stops at the first failing step. A successful digest is never empty, even for len 0 (MD5
    // still gives 16 bytes), so an empty result always means failure.
    if (!state || !state->update(data, len) || !state->finish(digest)) return {};
    return digest;
}
