// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Who wrote a checksum list: its OpenPGP signature checked with GnuPG (through GPGME)
// against the user's own keyring (GNUPGHOME, else ~/.gnupg). Keys are never fetched,
// imported or trusted here, and the network is never used. The list is read once; the
// buffer that is verified is the one handed back for parsing, and for a clear-signed
// list that is the signed text alone. What an outcome looks like to a person is up to
// the program showing it. No window here; QtCore at most.

#include "checksum_list.h"
#include "list_file.h"

#include <QCryptographicHash>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace listsig {

enum class Status : std::uint8_t {
    None,        // no detached signature beside the list and the list is not clear-signed
    Valid,       // a good signature by a key in the keyring
    Bad,         // the list was changed after it was signed (or the signature is of another text)
    UnknownKey,  // signed by a key the keyring does not hold
    KeyExpired,  // a good signature, but the key (or the signature) has expired
    KeyRevoked,  // a good signature by a revoked key
    Unreadable,  // the signature (or the list) could not be read or checked; also a timeout
};

struct ListSignature {
    Status status = Status::None;
    bool clearSigned = false;
    bool certified = false;    // the key is valid in the user's web of trust (full or ultimate)
    std::string signer;        // the key's first user ID, when the keyring has the key; control characters as '?'
    std::string fingerprint;   // upper-case hex; the key ID alone when that is all GnuPG says
    std::string signaturePath; // the detached signature's path; empty when clear-signed
    std::string text;          // the verified bytes that count as the list (Valid and the others)
    std::string detail;        // why Unreadable, in English, for logs and tests
};

// Signature files larger than this are not read.
inline constexpr std::int64_t kMaxSignatureBytes = std::int64_t(1) << 20;
// How long a caller waits for GnuPG before it says the signature cannot be checked.
inline constexpr std::chrono::milliseconds kSignatureWait{5000};

// The detached signature named after the list (LIST.gpg, LIST.sig, LIST.asc, LIST.sign,
// in that order) that exists in any form, a FIFO or a folder included; empty for none.
std::string FindDetachedSignature(const std::string& listPath);
// Whether the bytes are an OpenPGP clear-signed message (a byte-order mark and blank
// lines before it allowed).
bool IsClearSigned(std::string_view bytes);

struct Options {
    std::string homeDir; // empty: GnuPG's own choice (GNUPGHOME, else ~/.gnupg)
    std::string engine;  // empty: the gpg GPGME was built for; tests point it elsewhere
};

// The list's bytes checked against their signature: the detached one beside listPath
// when there is one, else the clear-signed text inside them. Blocks as long as GnuPG does.
ListSignature VerifyListBytes(const std::string& listBytes, const std::string& listPath,
                              const Options& options = {});
// Reads the list (non-blocking open, regular files only, at most kMaxChecksumListBytes)
// and verifies what it read.
ListSignature VerifyListFile(const std::string& listPath, const Options& options = {});

// Whether the verified text holds this entry (same algorithm, digest and name), parsed as
// a list named listPath. A list changed between two reads, or an entry outside the
// clear-signed text, is not vouched for by the signature.
bool TextHoldsEntry(const ListSignature& signature, const std::string& listPath, const ChecksumEntry& entry);

// A digest of entries (algorithm, digest, name, in order); two parses give the same one
// when they give the same entries. So a list verified entry by entry, also one streamed
// in pieces, can be held against the text its signature vouches for.
class EntriesDigester {
public:
    EntriesDigester();
    void add(const ChecksumEntry& entry);
    std::string result(); // once, after the last add
private:
    QCryptographicHash hash_;
};
std::string EntriesDigest(const ChecksumList& list);
// Whether the verified text gives exactly the entries whose EntriesDigest this is.
bool TextGivesEntries(const ListSignature& signature, const std::string& listPath, const std::string& entriesDigest);

// The last 16 hex digits of a fingerprint in groups of four, after an ellipsis:
// "…ABCD EF01 2345 6789"; the whole of a shorter one, grouped the same way.
std::string ShortFingerprint(std::string_view fingerprint);

// VerifyListFile on a thread of its own, so that a stuck GnuPG (a hanging agent, a
// keyring on a dead mount) holds up nobody: callers wait as long as they choose and then
// walk away; the thread finishes on its own. onDone runs on that thread when the result
// is in, until forget() is called; it must only post.
class Check {
public:
    static std::shared_ptr<Check> Start(std::string listPath, Options options = {},
                                        std::function<void()> onDone = {});
    // The result once it is in.
    std::optional<ListSignature> result() const;
    // The result, waiting at most timeout for it; none when it is not in by then.
    std::optional<ListSignature> waitFor(std::chrono::milliseconds timeout) const;
    // onDone from now on: at once, here, when the result is already in. Must only post.
    void setOnDone(std::function<void()> onDone);
    // No onDone after this returns.
    void forget();
    std::chrono::steady_clock::time_point started() const { return started_; }

    Check() : started_(std::chrono::steady_clock::now()) {}
    void finish(ListSignature s); // the thread's side

private:
    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    std::optional<ListSignature> result_; // under mu_
    std::function<void()> onDone_;        // under mu_
    std::chrono::steady_clock::time_point started_;
};

} // namespace listsig
