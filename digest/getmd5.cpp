// SPDX-License-Identifier: GPL-3.0-or-later
#include "getmd5.h"

#include "file_reader.h"
#include "filesys.h"
#include "hex.h"

#include <openssl/evp.h>

namespace filemd5 {
namespace {

// Fetched once: an implicit fetch per file takes a process-wide lock in OpenSSL 3, which
// a batch of small files on many cores would queue on.
const EVP_MD* Md5() {
    static EVP_MD* const md = EVP_MD_fetch(nullptr, "MD5", nullptr);
    return md;
}

// One context per thread, initialised again for every file instead of made anew.
struct ThreadContext {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~ThreadContext() { EVP_MD_CTX_free(ctx); }
};
thread_local ThreadContext tlsContext;

} // namespace

FileDigest HashFile(const QByteArray& nativePath, bool listedRegular, const std::atomic<bool>* stop) {
    FileDigest out;
    if (nativePath.isEmpty()) return out;
    // Only a name that leads to a regular file is opened: a device's open may do things
    // of its own. What the name said goes no further than that; the opened file's own
    // type and size are the ones that count.
    const qint64 listedSize = listedRegular ? -1 : SafeFileLength(nativePath);
    if (!listedRegular && listedSize < 0) return out;
    InputFile file;
    if (!file.open(nativePath)) {
        // An unreadable file still has the size its folder entry tells.
        out.size = listedRegular ? SafeFileLength(nativePath) : listedSize;
        return out;
    }
    if (!file.isRegular()) return out;
    out.size = file.size();
    EVP_MD_CTX* ctx = tlsContext.ctx;
    const EVP_MD* md = Md5();
    if (!ctx || !md || EVP_DigestInit_ex2(ctx, md, nullptr) != 1) return out;
    const qint64 read = ReadInChunks(
        file, [ctx](const char* data, std::size_t len, qint64) { return EVP_DigestUpdate(ctx, data, len) == 1; }, stop);
    if (read < 0) return out;
    unsigned int got = 0;
    if (EVP_DigestFinal_ex(ctx, out.digest.data(), &got) != 1 || got != out.digest.size()) return out;
    out.size = read; // a reported 0 was read to the end
    out.ok = true;
    return out;
}

QString GetFileMD5(const QByteArray& nativePath) {
    const FileDigest d = HashFile(nativePath);
    return d.ok ? HexUpper(d.digest.data(), qsizetype(d.digest.size())) : QString();
}

QString GetFileMD5(const QString& path) { return GetFileMD5(NativePath(path)); }

} // namespace filemd5
