#include "getmd5.h"

#include "filesys.h"
#include "hex.h"
#include "provider.h"

#include <cstring>

namespace mod_GetMD5 {

QString BytesToHex(const QByteArray& bytes) { return HexUpper(bytes); }

std::array<uint8_t, 16> GetMD5Digest(const QByteArray& bytes) {
    std::array<uint8_t, 16> out{};
    const QByteArray d = DigestBytes(Algorithm::MD5, bytes.constData(), std::size_t(bytes.size()));
    if (d.size() == 16) std::memcpy(out.data(), d.constData(), 16);
    return out;
}

QString GetBytesMD5(const QByteArray& bytes) {
    const auto d = GetMD5Digest(bytes);
    return HexUpper(d.data(), qsizetype(d.size()));
}

QString GetFileMD5(const QByteArray& nativePath) { return GetFileMD5(nativePath, nullptr); }

QString GetFileMD5(const QByteArray& nativePath, const std::atomic<bool>* stop) {
    try {
        const qint64 n = SafeFileLength(nativePath);
        if (n < 0) return QString();
        if (n == 0) return kEmptyMD5; // never opened
        ReadOnlyFile file;
        if (!file.open(nativePath)) return QString();
        // Streamed rather than read whole into one buffer: the same digest of the same
        // n bytes, in constant memory, and a file that ends early is a failure.
        auto state = DefaultDigestProvider().create(Algorithm::MD5);
        if (!state) return QString();
        auto feed = [&](const char* data, std::size_t len, qint64) {
            return !(stop && stop->load(std::memory_order_relaxed)) && state->update(data, len);
        };
        if (!ReadInChunks(file, n, feed))
            return QString();
        QByteArray digest;
        if (!state->finish(digest) || digest.size() != 16) return QString();
        return HexUpper(digest);
    } catch (...) {
        return QString();
    }
}

QString GetFileMD5(const QString& path) { return GetFileMD5(NativePath(path)); }

} // namespace mod_GetMD5
