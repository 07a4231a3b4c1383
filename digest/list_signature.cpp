// SPDX-License-Identifier: GPL-3.0-or-later
#include "list_signature.h"

#include "file_reader.h"
#include "list_file.h"

#include "thread_start.h"

#include <QCryptographicHash>

#include <gpgme.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace listsig {
namespace {

// At most max bytes of a regular file, read as the lists themselves are (ReadListBytes:
// opened without blocking, judged by the descriptor); false with a reason otherwise.
bool ReadBounded(const std::string& path, std::int64_t max, std::string& out, std::string& why) {
    int error = 0;
    switch (ReadListBytes(path, max, out, error)) {
    case ChecksumListStatus::Ok: return true;
    case ChecksumListStatus::NotRegular: why = "not a regular file"; break;
    case ChecksumListStatus::TooLarge: why = "too large"; break;
    case ChecksumListStatus::NotFound:
    case ChecksumListStatus::NoAccess:
    // The error may still be 0 here; EIO then stands in, so that the reason never reads like a
    // success message.
    case ChecksumListStatus::ReadError: why = std::string("cannot read: ") + std::strerror(error ? error : EIO); break;
    }
    return false;
}

// Whether the file starts as a clear-signed message; its first 64 KiB are enough, as
// only a byte-order mark and blank lines may come before the armor line.
bool HeadIsClearSigned(const std::string& path) {
    // A file that cannot be opened or is not regular counts as not clear-signed.
    InputFile file;
    if (!file.open(path.c_str()) || !file.isRegular()) return false;
    ChunkReader reader(file, ChunkReader::Length::ToEnd);
    std::string head(std::size_t(64) << 10, '\0');
    std::size_t got = 0;
    while (got < head.size() && !reader.atEnd()) {
        const qint64 n = reader.next(head.data() + got, head.size() - got);
        // A failed read only ends the loop: what was read before it is still judged.
        if (n <= 0) break;
        got += std::size_t(n);
    }
    // Cuts the zero padding off. Left in, it would stick to a last line without a newline, and a
    // bare armor line would no longer compare equal.
    head.resize(got);
    return IsClearSigned(head);
}

// GpgME wants gpgme_check_version called before its other functions. Checks may run on several
// threads at once, so call_once makes the later ones wait until the set-up is done.
void InitGpgme() {
    static std::once_flag once;
    std::call_once(once, [] {
        gpgme_check_version(nullptr);
        gpgme_set_locale(nullptr, LC_CTYPE, "C");
    });
}

// Ctx and Data release their handle on every way out, so VerifyListBytes can return early at any
// step.
struct Ctx {
    gpgme_ctx_t ctx = nullptr;
    ~Ctx() {
        if (ctx) gpgme_release(ctx);
    }
};
struct Data {
    gpgme_data_t data = nullptr;
    ~Data() {
        if (data) gpgme_data_release(data);
    }
};

std::string ErrorText(gpgme_error_t err) { return std::string(gpgme_strsource(err)) + ": " + gpgme_strerror(err); }

// For a signature that is there or claimed but cannot be judged. It must stay distinct from the
// default ListSignature, which VerifyListBytes returns for a list with no signature at all.
ListSignature Unreadable(std::string why) {
    ListSignature s;
    s.status = Status::Unreadable;
    s.detail = std::move(why);
    return s;
}

} // namespace

std::string FindDetachedSignature(const std::string& listPath) {
    for (const char* suffix : {".gpg", ".sig", ".asc", ".sign"}) {
        const std::string path = listPath + suffix;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0) return path;
    }
    return {};
}

bool IsClearSigned(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    // As the list parser (and GnuPG) takes it: the first line that is not blank is the
    // armor line itself, blanks and a CR after it aside.
    while (!bytes.empty()) {
        // Without a newline end is npos, and substr then takes the whole rest as the last line.
        const std::size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
        if (!line.empty()) return line == "-----BEGIN PGP SIGNED MESSAGE-----";
        if (end == std::string_view::npos) break;
        bytes.remove_prefix(end + 1);
    }
    return false;
}

// The verdict is on the bytes handed in; the list itself is not read again, and listPath serves
// only to find the signature beside it. A detached signature goes first: the armor line is looked
// for only when there is none.
ListSignature VerifyListBytes(const std::string& listBytes, const std::string& listPath, const Options& options) {
    const std::string sigPath = FindDetachedSignature(listPath);
    const bool clear = sigPath.empty() && IsClearSigned(listBytes);
    if (sigPath.empty() && !clear) return {};

    std::string sigBytes;
    if (!sigPath.empty()) {
        std::string why;
        if (!ReadBounded(sigPath, kMaxSignatureBytes, sigBytes, why)) {
            ListSignature s = Unreadable("signature " + why);
            s.signaturePath = sigPath;
            return s;
        }
    }

    InitGpgme();
    Ctx c;
    gpgme_error_t err = gpgme_new(&c.ctx);
    if (!err) err = gpgme_set_protocol(c.ctx, GPGME_PROTOCOL_OpenPGP);
    // A null engine or home folder leaves GpgME's default for that one, so either option can be
    // set alone.
    if (!err && (!options.engine.empty() || !options.homeDir.empty()))
        err = gpgme_ctx_set_engine_info(c.ctx, GPGME_PROTOCOL_OpenPGP,
                                        options.engine.empty() ? nullptr : options.engine.c_str(),
                                        options.homeDir.empty() ? nullptr : options.homeDir.c_str());
    if (err) return Unreadable(ErrorText(err));
    // Only what the keyring holds: no keyserver, no WKD, no dirmngr at all.
    gpgme_set_offline(c.ctx, 1);
    gpgme_set_keylist_mode(c.ctx, GPGME_KEYLIST_MODE_LOCAL);
    gpgme_set_ctx_flag(c.ctx, "auto-key-retrieve", "0");

    // Declared after the context and sigBytes, so these are released first. The final 0 below
    // means GpgME does not copy the bytes: listBytes and sigBytes must stay unchanged while the
    // data objects live.
    Data list, sig, plain;
    err = gpgme_data_new_from_mem(&list.data, listBytes.data(), listBytes.size(), 0);
    if (!err && !sigPath.empty()) err = gpgme_data_new_from_mem(&sig.data, sigBytes.data(), sigBytes.size(), 0);
    if (!err && clear) err = gpgme_data_new(&plain.data);
    if (err) return Unreadable(ErrorText(err));

    // A clear-signed list is signature and text in one, and its signed text comes out in plain. A
    // detached signature is checked against the list's bytes and puts out no text.
    err = clear ? gpgme_op_verify(c.ctx, list.data, nullptr, plain.data)
                : gpgme_op_verify(c.ctx, sig.data, list.data, nullptr);
    ListSignature s;
    s.clearSigned = clear;
    s.signaturePath = sigPath;
    // The result belongs to the context, so all that is needed of it is copied into s before the
    // key is looked up.
    const gpgme_verify_result_t result = err ? nullptr : gpgme_op_verify_result(c.ctx);
    if (!result || !result->signatures) {
        ListSignature u = Unreadable(err ? ErrorText(err) : "no signature found");
        u.clearSigned = clear;
        u.signaturePath = sigPath;
        return u;
    }
    const gpgme_signature_t g = result->signatures;
    if (g->fpr) s.fingerprint = g->fpr;
    switch (gpgme_err_code(g->status)) {
    case GPG_ERR_NO_ERROR: s.status = Status::Valid; break;
    case GPG_ERR_BAD_SIGNATURE: s.status = Status::Bad; break;
    case GPG_ERR_NO_PUBKEY: s.status = Status::UnknownKey; break;
    case GPG_ERR_KEY_EXPIRED:
    case GPG_ERR_SIG_EXPIRED: s.status = Status::KeyExpired; break;
    case GPG_ERR_CERT_REVOKED: s.status = Status::KeyRevoked; break;
    default: s.status = Status::Unreadable; s.detail = ErrorText(g->status); break;
    }
    // A signature can check out and still carry these summary bits, which then lower Valid.
    // Revocation is tested first, so a key both revoked and expired ends as KeyRevoked.
    if (s.status == Status::Valid && (g->summary & GPGME_SIGSUM_KEY_REVOKED)) s.status = Status::KeyRevoked;
    if (s.status == Status::Valid && (g->summary & (GPGME_SIGSUM_KEY_EXPIRED | GPGME_SIGSUM_SIG_EXPIRED)))
        s.status = Status::KeyExpired;
    // Kept apart from the status: a Valid signature by a key the keyring does not vouch for stays
    // Valid with certified false.
    s.certified = g->validity == GPGME_VALIDITY_FULL || g->validity == GPGME_VALIDITY_ULTIMATE;
    if (s.status != Status::UnknownKey && !s.fingerprint.empty()) {
        gpgme_key_t key = nullptr;
        // A subkey may have signed; GpgME lists the primary key first, and its fingerprint
        // replaces the subkey's. If the look-up fails, the signature's own fingerprint stays and
        // signer is left empty.
        if (gpgme_get_key(c.ctx, s.fingerprint.c_str(), &key, 0) == 0 && key) {
            if (key->subkeys && key->subkeys->fpr) s.fingerprint = key->subkeys->fpr; // the primary key's
            if (key->uids && key->uids->uid) {
                s.signer = key->uids->uid;
                // Whoever made the key chose its user ID: no control character of it may
                // reach a window, a clipboard or a terminal.
                for (char& ch : s.signer)
                    if ((unsigned char)ch < 0x20 || ch == 0x7f) ch = '?';
            }
            gpgme_key_unref(key);
        }
    }
    // Only the text GpgME put out counts as signed, so lines outside the signed block are not in
    // it. The text is filled in for a Bad signature too: look at status before using it.
    if (clear) {
        std::size_t n = 0;
        char* mem = gpgme_data_release_and_get_mem(plain.data, &n);
        // The call above has already destroyed the data object; without this the destructor would
        // release it again.
        plain.data = nullptr;
        if (mem) s.text.assign(mem, n);
        gpgme_free(mem);
    } else {
        s.text = listBytes;
    }
    return s;
}

ListSignature VerifyListFile(const std::string& listPath, const Options& options) {
    std::string bytes, why;
    if (!ReadBounded(listPath, kMaxChecksumListBytes, bytes, why)) {
        // Nothing to say about a list we cannot read, unless it claims a signature: one
        // beside it, or its own head (a clear-signed list too large to take in whole
        // must not pass for an unsigned one).
        if (FindDetachedSignature(listPath).empty() && !HeadIsClearSigned(listPath)) return {};
        return Unreadable("list " + why);
    }
    return VerifyListBytes(bytes, listPath, options);
}

// Algorithm, digest and name must all be equal, byte for byte. The signature's status is not
// looked at here, so the caller has to judge that as well.
bool TextHoldsEntry(const ListSignature& signature, const std::string& listPath, const ChecksumEntry& entry) {
    const ChecksumList list = ParseChecksumList(signature.text, listPath);
    for (const ChecksumEntry& e : list.entries)
        if (e.algorithm == entry.algorithm && e.digest == entry.digest && e.name == entry.name) return true;
    return false;
}

EntriesDigester::EntriesDigester() : hash_(QCryptographicHash::Sha256) {}

// The name's length goes before the name ("a.iso" gives 5), so bytes cannot move between a name
// and the entry after it without changing the hash. Order counts: the same entries in another
// order give another digest.
void EntriesDigester::add(const ChecksumEntry& e) {
    const std::string head =
        std::string(AlgorithmName(e.algorithm)) + '\0' + e.digest + '\0' + std::to_string(e.name.size()) + '\0';
    hash_.addData(QByteArrayView(head.data(), qsizetype(head.size())));
    hash_.addData(QByteArrayView(e.name.data(), qsizetype(e.name.size())));
}

// The 32 raw bytes of the SHA-256, not hex text.
std::string EntriesDigester::result() {
    const QByteArray d = hash_.result();
    return std::string(d.constData(), std::size_t(d.size()));
}

std::string EntriesDigest(const ChecksumList& list) {
    EntriesDigester digester;
    for (const ChecksumEntry& e : list.entries) digester.add(e);
    return digester.result();
}

// entriesDigest must come from an EntriesDigester fed the same entries in the same order, as when
// a list is digested piece by piece while streaming.
bool TextGivesEntries(const ListSignature& signature, const std::string& listPath, const std::string& entriesDigest) {
    return EntriesDigest(ParseChecksumList(signature.text, listPath)) == entriesDigest;
}

// Spaces are dropped, then the last 16 digits are shown in fours: "0123456789ABCDEF0123" becomes
// "…4567 89AB CDEF 0123". With 16 digits or fewer nothing is cut and no ellipsis is put in front.
std::string ShortFingerprint(std::string_view fingerprint) {
    std::string hex;
    for (const char ch : fingerprint)
        if (ch != ' ') hex += ch;
    std::string out;
    if (hex.size() > 16) {
        out = "\xE2\x80\xA6"; // …
        hex = hex.substr(hex.size() - 16);
    }
    for (std::size_t i = 0; i < hex.size(); i += 4) {
        if (i) out += ' ';
        out += hex.substr(i, 4);
    }
    return out;
}

std::shared_ptr<Check> Check::Start(std::string listPath, Options options, std::function<void()> onDone) {
    auto check = std::make_shared<Check>();
    check->onDone_ = std::move(onDone);
    // The thread owns its copies and a share of the result: a caller that gave up may be long gone.
    std::optional<std::thread> t = TryStartThread([check, listPath, options] {
        check->finish(VerifyListFile(listPath, options));
    });
    // Without a thread the check finishes right here, so onDone can run on the caller's thread
    // before Start returns.
    if (!t) check->finish(Unreadable("no thread for the check"));
    else t->detach();
    return check;
}

// onDone_ runs with mu_ held, so it must not call back into this Check.
void Check::finish(ListSignature s) {
    std::lock_guard lock(mu_);
    result_ = std::move(s);
    cv_.notify_all();
    if (onDone_) onDone_();
}

std::optional<ListSignature> Check::result() const {
    std::lock_guard lock(mu_);
    return result_;
}

std::optional<ListSignature> Check::waitFor(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mu_);
    // The predicate returns at once for a result already there and ignores spurious wake-ups;
    // after a timeout the optional is empty.
    cv_.wait_for(lock, timeout, [this] { return result_.has_value(); });
    return result_;
}

void Check::setOnDone(std::function<void()> onDone) {
    std::lock_guard lock(mu_);
    // If the check has already finished, finish() will not run again, so the callback is called
    // here, on the caller's thread and under the lock.
    if (result_) {
        if (onDone) onDone();
        return;
    }
    onDone_ = std::move(onDone);
}

// Waits for a callback running on another thread; once this returns, finish() has none left to
// call.
void Check::forget() {
    std::lock_guard lock(mu_);
    onDone_ = nullptr;
}

} // namespace listsig
