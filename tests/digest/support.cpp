// SPDX-License-Identifier: GPL-3.0-or-later
#include "support.h"

#include <grp.h>
#include <nettle/md2.h>
#include <nettle/md4.h>
#include <nettle/md5.h>
#include <nettle/sha1.h>
#include <nettle/sha2.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xxhash.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

namespace dt {

// Supplies the digest tests with repeatable input bytes, reference digests computed apart from the
// engines, and helpers that run a one-read hash or a function in a child process. ReferenceHex
// picks a reference by the engine in an algorithm's row and hands over to ZlibCrcHex, XxhHex,
// B2sumHex or SslHex. The digest helpers return upper-case hex, so their results compare directly
// as strings. SslDigest takes input in pieces, and asking for its hex ends the computation. Its
// objects share one OpenSSL library context that is created on first use and kept for the process.
QByteArray PatternBytes(qint64 n) {
    // Built once, on the first call; C++ makes this initialisation thread-safe. The fixed seed
    // gives the same bytes in every run, because the standard specifies the output of
    // std::mt19937.
    static const QByteArray period = [] {
        constexpr int kPeriod = 65521;
        QByteArray p(kPeriod, Qt::Uninitialized);
        std::mt19937 rng(20260101u);
        for (int i = 0; i < kPeriod; ++i) p[i] = char(rng() >> 24);
        return p;
    }();
    QByteArray out(n, Qt::Uninitialized);
    qint64 filled = std::min<qint64>(n, period.size());
    std::memcpy(out.data(), period.constData(), std::size_t(filled));
    while (filled < n) { // doubling copy: a few memcpy calls for any size
        // The source starts at offset 0 and filled is a multiple of the period here, so the
        // pattern stays in phase, and step <= filled keeps the two ranges apart. For n = 200000,
        // filled goes 65521, 131042, then 200000 with a last step of 68958.
        const qint64 step = std::min(filled, n - filled);
        std::memcpy(out.data() + filled, out.constData(), std::size_t(step));
        filled += step;
    }
    return out;
}

std::string Upper(const std::string& s) {
    std::string out = s;
    // The lambda takes unsigned char because std::toupper is undefined for negative values, which
    // a plain char above 0x7F may be.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return out;
}

namespace {

std::string Hex(const uint8_t* p, std::size_t n) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += kDigits[p[i] >> 4];
        out += kDigits[p[i] & 15];
    }
    return out;
}

// RFC 1319, written from the document's pseudo-code.
class Md2 {
public:
    // A block is compressed as soon as its sixteenth byte arrives, so fill_ is 0 to 15 between
    // calls and the input may be split at any point.
    void update(const uint8_t* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            block_[fill_++] = p[i];
            if (fill_ == 16) compress();
        }
    }
    std::string hex() {
        // The pad is 1 to 16 bytes, each holding the pad length: fill_ = 15 adds a single 1, while
        // fill_ = 0 adds a whole block of sixteen 16s. Either way the block completes and fill_
        // returns to 0.
        const uint8_t pad = uint8_t(16 - fill_);
        std::array<uint8_t, 16> padding;
        padding.fill(pad);
        update(padding.data(), pad);
        // The checksum now covers the padding too, and it goes through as the final block. This
        // changes state_ and checksum_, so hex() gives the digest once per object.
        std::array<uint8_t, 16> check = checksum_;
        update(check.data(), 16);
        return Hex(state_.data(), 16);
    }

private:
    void compress() {
        static const uint8_t S[256] = {
            41, 46, 67, 201, 162, 216, 124, 1, 61, 54, 84, 161, 236, 240, 6, 19, 98, 167, 5, 243, 192, 199, 115, 140,
            152, 147, 43, 217, 188, 76, 130, 202, 30, 155, 87, 60, 253, 212, 224, 22, 103, 66, 111, 24, 138, 23, 229,
            18, 190, 78, 196, 214, 218, 158, 222, 73, 160, 251, 245, 142, 187, 47, 238, 122, 169, 104, 121, 145, 21,
            178, 7, 63, 148, 194, 16, 137, 11, 34, 95, 33, 128, 127, 93, 154, 90, 144, 50, 39, 53, 62, 204, 231, 191,
            247, 151, 3, 255, 25, 48, 179, 72, 165, 181, 209, 215, 94, 146, 42, 172, 86, 170, 198, 79, 184, 56, 210,
            150, 164, 125, 182, 118, 252, 107, 226, 156, 116, 4, 241, 69, 157, 112, 89, 100, 113, 135, 32, 134, 91,
            207, 101, 230, 45, 168, 2, 27, 96, 37, 173, 174, 176, 185, 246, 28, 70, 97, 105, 52, 64, 126, 15, 85, 71,
            163, 35, 221, 81, 175, 58, 195, 92, 249, 206, 186, 197, 234, 38, 44, 83, 13, 110, 133, 40, 132, 9, 211,
            223, 205, 244, 65, 129, 77, 82, 106, 220, 55, 200, 108, 193, 171, 250, 36, 225, 123, 8, 12, 189, 177, 74,
            120, 136, 149, 139, 227, 99, 232, 109, 233, 203, 213, 254, 59, 0, 29, 57, 242, 239, 183, 14, 102, 88, 208,
            228, 166, 119, 114, 248, 235, 117, 75, 10, 49, 68, 80, 180, 143, 237, 31, 26, 219, 153, 141, 51, 159, 17,
            131, 20};
        uint8_t x[48];
        for (int j = 0; j < 16; ++j) {
            x[j] = state_[j];
            x[16 + j] = block_[j];
            x[32 + j] = uint8_t(state_[j] ^ block_[j]);
        }
        unsigned t = 0;
        for (int round = 0; round < 18; ++round) {
            // t carries over from byte to byte and from round to round, so each new byte selects
            // the table entry for the next. With t = 0 and x[0] = 0, x[0] becomes S[0] = 41 and
            // x[1] is then XORed with S[41].
            for (int k = 0; k < 48; ++k) t = x[k] ^= S[t];
            // The mask keeps t within the 256 entries of S after the round number is added.
            t = (t + unsigned(round)) & 0xFF;
        }
        std::memcpy(state_.data(), x, 16);
        // The chain starts from the last checksum byte of the previous block, and each updated
        // byte feeds the next lookup.
        uint8_t l = checksum_[15];
        for (int j = 0; j < 16; ++j) l = checksum_[j] ^= S[block_[j] ^ l];
        fill_ = 0;
    }

    std::array<uint8_t, 16> state_{}, checksum_{}, block_{};
    std::size_t fill_ = 0;
};

class SslLib {
public:
    SslLib() {
        ctx_ = OSSL_LIB_CTX_new();
        // Loading a provider explicitly turns off OpenSSL's automatic loading of the default one,
        // so both are named. MD4 lives in the legacy provider.
        OSSL_PROVIDER_load(ctx_, "default");
        OSSL_PROVIDER_load(ctx_, "legacy");
    }
    // Returns a reference that the caller must release with EVP_MD_free, or nullptr when the
    // algorithm has no name here or no loaded provider offers it.
    EVP_MD* fetch(Algorithm a) const {
        static constexpr const char* kNames[] = {"MD5", "MD4", "MD2", "SHA1", "SHA256", "SHA384", "SHA512"};
        // The enum value is the index, so kNames must keep the enum's order; values past its end
        // are searched by pair below.
        if (std::size_t(a) < std::size(kNames)) return EVP_MD_fetch(ctx_, kNames[int(a)], nullptr);
        // OpenSSL's own spellings, written apart from the table's engine names.
        static const std::pair<Algorithm, const char*> kMore[] = {
            {Algorithm::SHA224, "SHA2-224"},     {Algorithm::SHA512_224, "SHA2-512/224"},
            {Algorithm::SHA512_256, "SHA2-512/256"}, {Algorithm::SHA3_224, "SHA3-224"},
            {Algorithm::SHA3_256, "SHA3-256"},   {Algorithm::SHA3_384, "SHA3-384"},
            {Algorithm::SHA3_512, "SHA3-512"},   {Algorithm::BLAKE2s256, "BLAKE2s256"},
            {Algorithm::SM3, "SM3"},             {Algorithm::BLAKE2b512, "BLAKE2b512"}};
        for (const auto& [algorithm, name] : kMore)
            if (algorithm == a) return EVP_MD_fetch(ctx_, name, nullptr);
        return nullptr;
    }

private:
    OSSL_LIB_CTX* ctx_;
};

const SslLib& Lib() {
    static const SslLib lib;
    return lib;
}

} // namespace

// For MD2 useMd2 is set, md2 does the work and ctx stays null; otherwise ctx holds the running
// OpenSSL computation.
struct SslDigest::Impl {
    EVP_MD_CTX* ctx = nullptr;
    Md2 md2;
    bool useMd2 = false;
};

SslDigest::SslDigest(Algorithm algorithm) : impl_(new Impl) {
    if (algorithm == Algorithm::MD2) {
        impl_->useMd2 = true;
        return;
    }
    EVP_MD* md = Lib().fetch(algorithm);
    impl_->ctx = EVP_MD_CTX_new();
    if (!md || EVP_DigestInit_ex2(impl_->ctx, md, nullptr) != 1) throw std::runtime_error("reference digest unavailable");
    // The initialised context keeps its own reference to the fetched digest, so this one can be
    // released.
    EVP_MD_free(md);
}

SslDigest::~SslDigest() {
    // EVP_MD_CTX_free accepts the null ctx of an MD2 object.
    EVP_MD_CTX_free(impl_->ctx);
    delete impl_;
}

void SslDigest::update(const void* data, std::size_t len) {
    if (impl_->useMd2)
        impl_->md2.update(static_cast<const uint8_t*>(data), len);
    else
        EVP_DigestUpdate(impl_->ctx, data, len);
}

std::string SslDigest::hex() {
    if (impl_->useMd2) return impl_->md2.hex();
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestFinal_ex(impl_->ctx, out, &n);
    return Hex(out, n);
}

std::string SslHex(Algorithm algorithm, const void* data, std::size_t len) {
    SslDigest d(algorithm);
    d.update(data, len);
    return d.hex();
}

// The canonical form is big-endian, so the hex reads the same on any machine; the native integer's
// bytes would come out reversed on a little-endian one. The 16-byte buffer fits the largest
// result, XXH128.
std::string XxhHex(Algorithm a, const void* data, std::size_t len) {
    unsigned char out[16];
    std::size_t n = 0;
    switch (a) {
    case Algorithm::XXH32: {
        XXH32_canonical_t c;
        XXH32_canonicalFromHash(&c, XXH32(data, len, 0));
        n = sizeof c.digest, std::memcpy(out, c.digest, n);
        break;
    }
    case Algorithm::XXH64:
    case Algorithm::XXH3: {
        XXH64_canonical_t c;
        XXH64_canonicalFromHash(&c, a == Algorithm::XXH64 ? XXH64(data, len, 0) : XXH3_64bits(data, len));
        n = sizeof c.digest, std::memcpy(out, c.digest, n);
        break;
    }
    case Algorithm::XXH128: {
        XXH128_canonical_t c;
        XXH128_canonicalFromHash(&c, XXH3_128bits(data, len));
        n = sizeof c.digest, std::memcpy(out, c.digest, n);
        break;
    }
    default: throw std::runtime_error("not an xxHash");
    }
    return Hex(out, n);
}

std::string B2sumHex(int bits, const void* data, std::size_t len) {
    char path[] = "/tmp/b2ref.XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) throw std::runtime_error("mkstemp");
    // A short write counts as failure: b2sum is then not run, out stays empty and the length check
    // below throws, after the temporary file has been removed.
    const bool written = ::write(fd, data, len) == ssize_t(len);
    ::close(fd);
    std::string out;
    if (written) {
        const std::string command = "b2sum -l " + std::to_string(bits) + " " + path;
        if (FILE* p = ::popen(command.c_str(), "r")) {
            char buf[256];
            while (std::fgets(buf, sizeof buf, p)) out += buf;
            ::pclose(p);
        }
    }
    ::unlink(path);
    // The line is the digest, a space and the file name, so the text before the first space is
    // kept.
    out = out.substr(0, out.find(' '));
    // Four bits make one digit, so 256 bits must give 64. The check also catches a missing b2sum,
    // since popen starts a shell and succeeds regardless.
    if (out.empty() || out.size() != std::size_t(bits / 4)) throw std::runtime_error("b2sum gave nothing");
    return Upper(out);
}

std::string ReferenceHex(Algorithm a, const void* data, std::size_t len) {
    const AlgorithmRow& row = AlgorithmInfo(a);
    switch (row.engine) {
    case DigestEngine::Libdeflate: return ZlibCrcHex(data, len);
    case DigestEngine::Xxhash: return XxhHex(a, data, len);
    // The row counts bytes while b2sum's -l takes bits: 32 bytes become 256.
    case DigestEngine::Libb2: return B2sumHex(8 * row.digestBytes, data, len);
    default: return SslHex(a, data, len);
    }
}

std::string Md2Rfc1319Hex(const void* data, std::size_t len) {
    Md2 m;
    m.update(static_cast<const uint8_t*>(data), len);
    return m.hex();
}

namespace {
// Ctx must be spelled out by the caller because no argument carries its type; the three functions
// are deduced. Nettle's update takes the length before the data.
template <class Ctx, class Init, class Update, class Digest>
std::string NettleRun(std::size_t size, Init init, Update update, Digest digest, const void* data, std::size_t len) {
    Ctx ctx;
    init(&ctx);
    update(&ctx, len, static_cast<const uint8_t*>(data));
    std::vector<uint8_t> out(size);
    digest(&ctx, size, out.data());
    return Hex(out.data(), size);
}
} // namespace

std::string NettleHex(Algorithm a, const void* data, std::size_t len) {
    switch (a) {
    case Algorithm::MD5: return NettleRun<md5_ctx>(MD5_DIGEST_SIZE, md5_init, md5_update, md5_digest, data, len);
    case Algorithm::MD4: return NettleRun<md4_ctx>(MD4_DIGEST_SIZE, md4_init, md4_update, md4_digest, data, len);
    case Algorithm::MD2: return NettleRun<md2_ctx>(MD2_DIGEST_SIZE, md2_init, md2_update, md2_digest, data, len);
    case Algorithm::SHA1: return NettleRun<sha1_ctx>(SHA1_DIGEST_SIZE, sha1_init, sha1_update, sha1_digest, data, len);
    case Algorithm::SHA256:
        return NettleRun<sha256_ctx>(SHA256_DIGEST_SIZE, sha256_init, sha256_update, sha256_digest, data, len);
    case Algorithm::SHA384:
        // SHA-384 is SHA-512 with other starting values and a shorter output, so it shares the
        // SHA-512 context and update function.
        return NettleRun<sha512_ctx>(SHA384_DIGEST_SIZE, sha384_init, sha512_update, sha384_digest, data, len);
    case Algorithm::SHA512:
        return NettleRun<sha512_ctx>(SHA512_DIGEST_SIZE, sha512_init, sha512_update, sha512_digest, data, len);
    default: break;
    }
    // Algorithms without a case give an empty string, not an exception.
    return {};
}

uint32_t BitwiseCrc32(const uint8_t* data, std::size_t len) {
    uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < len; ++i) {
        crc ^= data[i];
        // The mask is all ones when the low bit is set and zero otherwise, which applies the
        // polynomial without a branch: crc = 3 becomes 1 ^ 0xEDB88320 = 0xEDB88321, crc = 2
        // becomes 1.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string ZlibCrcHex(const void* data, std::size_t len) {
    uLong crc = crc32(0, nullptr, 0);
    const auto* p = static_cast<const Bytef*>(data);
    while (len > 0) { // zlib takes at most 4 GiB - 1 per call
        // Pieces of at most 1 GiB fit uInt, and crc carries over between them: 2.5 GiB takes three
        // calls. Empty input skips the loop and gives "00000000".
        const uInt n = uInt(std::min<std::size_t>(len, 1u << 30));
        crc = crc32(crc, p, n);
        p += n;
        len -= n;
    }
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08lX", static_cast<unsigned long>(crc));
    return buf;
}

onepass::Request Wanting(bool md, bool sha, bool crc, Algorithm mdAlgorithm, Algorithm shaAlgorithm, bool lower) {
    onepass::Request r;
    // RunOnePass reads want by slot, so this order has to match the MD, SHA and CRC slots.
    r.want = {md, sha, crc};
    r.md = mdAlgorithm;
    r.sha = shaAlgorithm;
    r.lowerHash = lower;
    return r;
}

OnePassRun RunOnePass(const QByteArray& path, const onepass::Request& request, const QString& mdCaption,
                      const std::function<void()>& between) {
    onepass::Source source(path);
    if (between) between();
    RecordingSink sink;
    onepass::StageReplay replay(&sink, request.want,
                                mdCaption.isEmpty() ? QString::fromLatin1(AlgorithmName(request.md)) : mdCaption);
    onepass::Hasher hasher(request, source);
    hasher.start();
    hasher.wait();
    // The hasher has been waited for, so this one step sees its finished state.
    replay.step(hasher);
    auto text = [&](onepass::Slot s) {
        // The marker keeps a slot that was not requested distinct from a requested one whose text
        // is empty.
        return request.want[s] ? hasher.outcome(s).text.toStdString() : std::string("<not wanted>");
    };
    return {text(onepass::MD), text(onepass::SHA), text(onepass::CRC), sink.text()};
}

std::string RunUnprivileged(const std::function<std::string()>& fn) {
    int fds[2];
    if (::pipe(fds) != 0) return "child failed";
    const pid_t pid = ::fork();
    if (pid < 0) return "child failed";
    // The child leaves through _exit, so exit handlers and stdio buffers inherited from the parent
    // do not run or flush a second time.
    if (pid == 0) {
        ::close(fds[0]);
        // Groups go first, because after setuid the process no longer has the right to change
        // them.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        const std::string out = fn();
        std::size_t done = 0;
        // A pipe write may take fewer bytes than asked, so it repeats until the whole result is
        // sent.
        while (done < out.size()) {
            const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) ::_exit(4);
            done += std::size_t(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    // The pipe is drained before waitpid; a child with more output than the pipe holds would
    // otherwise block in write while the parent waits for it. End of file arrives because the
    // parent has closed its own write end.
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, std::size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Death by a signal and a nonzero exit code both discard whatever was read.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
    return out;
}

} // namespace dt
