// SPDX-License-Identifier: GPL-3.0-or-later
#include "list_signature.h"

#include "gpg_keys.h"
#include "test_files.h"
#include "thread_start.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace listsig;
using namespace gpgtest;

namespace {

// Outcome compares the verified text with this byte for byte, final newline included. Flip looks
// for hello.iso here and the lookup in Outcome needs that row's digest, so edits have to be made
// in all three places. It must not gain the evil.iso row that Outcome expects to be absent.
const QByteArray kList = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855  empty.iso\n"
                         "5891b5b522d5df086d0ff0b110fbd9d21bb4fc7163af34d08286a2e846f6be03  hello.iso\n";

// One set serves the whole suite. Which home a key lives in decides the outcome: verification uses
// home, so a signature made in other or bobHome is judged only by what home knows of its key.
struct Keys {
    QTemporaryDir dir;
    QString home, other, bobHome; // the user's keyring; one the user never saw; Bob's own
    QString alice, bob, mallory; // alice: the user's own; bob: imported, uncertified; mallory: other's
    QString expired, revoked;
    QString eve; // the user's own too, her user ID holding an escape sequence
    ~Keys() {
        // A destructor's body runs before the members are destroyed, so the agents are stopped
        // while dir and the homes inside it still exist.
        for (const QString& h : {home, other, bobHome}) StopAgent(h);
    }
};
// The rows in kCases read this pointer when their maker runs, not when the table is built, so it
// may still be null during static initialization.
Keys* keys = nullptr;


// make is a plain function pointer, so a row's lambda cannot capture anything and reaches the keys
// through the global.
struct Case {
    const char* name;
    // Makes the list (and its signature) in dir; returns the list's path.
    QString (*make)(const QString& dir);
    Status status;
    // An empty string switches the comparison off; it does not require the reported signer to be
    // empty.
    const char* signer; // expected user ID, "" for none
    // Compared for Status::Valid only; in other rows the value has no effect.
    bool certified;
    // True also for an unknown, expired or revoked key: the signature matches the text there, and
    // only the key is at fault. False makes no claim about the text.
    bool textIsList;    // the verified text is kList
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of the
// struct's raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

QString Plain(const QString& dir) {
    testfiles::WriteFile(dir + "/SHA256SUMS", kList);
    return dir + "/SHA256SUMS";
}
// The list has to be on disk before it is signed. The suffix goes after the whole name, as in
// SHA256SUMS.gpg, and home is the signer's keyring, which need not be the one used for checking.
QString Detached(const QString& dir, const QString& home, const QString& fpr, const char* suffix) {
    const QString list = Plain(dir);
    SignDetached(home, fpr, list, list + suffix);
    return list;
}
// The signed output itself becomes SHA256SUMS, so no signature file lies beside it; the unsigned
// input stays in the folder as "in".
QString Clear(const QString& dir, const QString& fpr) {
    testfiles::WriteFile(dir + "/in", kList);
    ClearSign(keys->home, fpr, dir + "/in", dir + "/SHA256SUMS");
    return dir + "/SHA256SUMS";
}
QString Flip(const QString& path) {
    QByteArray b = Read(path);
    // The file must contain this name. Turning it into jello.iso keeps the length and the line's
    // form, so only the signature can reveal the change.
    const qsizetype at = b.indexOf("hello.iso");
    b[at] = 'j'; // one byte, inside the signed text
    testfiles::WriteFile(path, b);
    return path;
}

// Each maker gets a fresh, empty folder. The names become GoogleTest test names, so they must be
// unique and hold only letters, digits and underscores.
const Case kCases[] = {
    {"none", [](const QString& d) { return Plain(d); }, Status::None, "", false, false},
    {"detached_gpg_own_key",
     [](const QString& d) { return Detached(d, keys->home, keys->alice, ".gpg"); },
     Status::Valid, "Alice <alice@example.org>", true, true},
    {"detached_asc_uncertified",
     [](const QString& d) { return Detached(d, keys->bobHome, keys->bob, ".asc"); },
     Status::Valid, "Bob <bob@example.org>", false, true},
    {"detached_sig", [](const QString& d) { return Detached(d, keys->home, keys->alice, ".sig"); },
     Status::Valid, "Alice <alice@example.org>", true, true},
    {"detached_sign", [](const QString& d) { return Detached(d, keys->home, keys->alice, ".sign"); },
     Status::Valid, "Alice <alice@example.org>", true, true},
    {"clear_signed", [](const QString& d) { return Clear(d, keys->alice); },
     Status::Valid, "Alice <alice@example.org>", true, true},
    {"clear_signed_tail_outside",
     [](const QString& d) {
         const QString list = Clear(d, keys->alice);
         QByteArray b = Read(list);
         // Outcome looks for exactly this digest and name. This is the row where the file really
         // holds the entry, so change both together or that check loses its force.
         b += "0000000000000000000000000000000000000000000000000000000000000000  evil.iso\n";
         testfiles::WriteFile(list, b);
         return list;
     },
     Status::Valid, "Alice <alice@example.org>", true, true},
    {"detached_changed_byte",
     [](const QString& d) { return Flip(Detached(d, keys->home, keys->alice, ".gpg")); }, Status::Bad, "", false, false},
    {"clear_signed_changed_byte", [](const QString& d) { return Flip(Clear(d, keys->alice)); }, Status::Bad, "", false,
     false},
    {"key_not_in_keyring", [](const QString& d) { return Detached(d, keys->other, keys->mallory, ".gpg"); },
     Status::UnknownKey, "", false, true},
    {"signature_of_another_list",
     [](const QString& d) {
         testfiles::WriteFile(d + "/other", "not the list\n");
         // A sound signature by a known key, but over other bytes: the result has to be Bad
         // although the key is the user's own.
         SignDetached(keys->home, keys->alice, d + "/other", d + "/SHA256SUMS.gpg");
         return Plain(d);
     },
     Status::Bad, "", false, false},
    {"junk_signature",
     [](const QString& d) {
         testfiles::WriteFile(d + "/SHA256SUMS.sig", "this is not an OpenPGP packet\n");
         return Plain(d);
     },
     Status::Unreadable, "", false, false},
    {"fifo_signature",
     [](const QString& d) {
         ::mkfifo(QFile::encodeName(d + "/SHA256SUMS.gpg").constData(), 0600);
         // Nothing writes to the FIFO, so a check that simply opened it for reading would block
         // instead of answering.
         return Plain(d);
     },
     Status::Unreadable, "", false, false},
    {"folder_signature",
     [](const QString& d) {
         QDir(d).mkdir("SHA256SUMS.asc");
         return Plain(d);
     },
     Status::Unreadable, "", false, false},
    {"signature_over_1MiB",
     [](const QString& d) {
         const QString list = Detached(d, keys->home, keys->alice, ".gpg");
         QByteArray b = Read(list + ".gpg");
         // The padding alone equals the limit, so the genuine signature in front of it takes the
         // file past it.
         b += QByteArray(kMaxSignatureBytes, '\0');
         testfiles::WriteFile(list + ".gpg", b);
         return list;
     },
     Status::Unreadable, "", false, false},
    // Too large a list to take in whole: its signature cannot be checked, and says so.
    {"detached_list_over_limit",
     [](const QString& d) {
         const QString list = Detached(d, keys->home, keys->alice, ".gpg");
         // Signed first, then overwritten. The new content no longer matches the signature, so
         // expecting Unreadable rather than Bad shows that size is decided before any comparison.
         testfiles::WriteFile(list, kList + QByteArray(kMaxChecksumListBytes, '#'));
         return list;
     },
     Status::Unreadable, "", false, false},
    {"clear_signed_list_over_limit",
     [](const QString& d) {
         // Rows of 1024 bytes are added until the limit is passed: with 16 MiB, 16384 rows reach
         // it exactly and the <= adds one more. The signature over them is genuine, so only size
         // can cause the refusal.
         QByteArray comments;
         while (comments.size() <= kMaxChecksumListBytes) comments += QByteArray(1023, '#') + '\n';
         testfiles::WriteFile(d + "/in", kList + comments);
         ClearSign(keys->home, keys->alice, d + "/in", d + "/SHA256SUMS");
         return d + "/SHA256SUMS";
     },
     Status::Unreadable, "", false, false},
    {"signer_with_control_characters",
     [](const QString& d) { return Detached(d, keys->home, keys->eve, ".gpg"); },
     Status::Valid, "Eve ?[2J <eve@example.org>", true, true},
    {"expired_key", [](const QString& d) {
         const QString list = Plain(d);
         // The faked clock stands twelve hours into the key's one-day life, so gpg agrees to sign;
         // the check then runs by the real clock, long after expiry.
         SignDetached(keys->home, keys->expired, list, list + ".gpg", {"--faked-system-time", "20200101T120000"});
         return list;
     },
     Status::KeyExpired, "Old <old@example.org>", false, true},
    {"revoked_key", [](const QString& d) { return Detached(d, keys->home, keys->revoked, ".gpg"); },
     Status::KeyRevoked, "Gone <gone@example.org>", false, true},
};

class ListSignatureTest : public ::testing::TestWithParam<Case> {
public:
    // Runs once before the first case. Homes come before their keys, and Bob's key before its
    // copy. Failures are not reported here; a key that could not be made is caught by the
    // assertions in Outcome.
    static void SetUpTestSuite() {
        keys = new Keys;
        keys->home = MakeHome(keys->dir, "home");
        keys->other = MakeHome(keys->dir, "other");
        keys->alice = NewKey(keys->home, "Alice <alice@example.org>");
        keys->expired = NewKey(keys->home, "Old <old@example.org>", "1d", {"--faked-system-time", "20200101T000000"});
        // Still usable at this point; Outcome revokes it once its signature exists.
        keys->revoked = NewKey(keys->home, "Gone <gone@example.org>");
        // The hex escape ends at the bracket, so the ID holds the single character 1B followed by
        // [2J. The row expects a question mark for that character and the rest unchanged.
        keys->eve = NewKey(keys->home, QStringLiteral("Eve \x1b[2J <eve@example.org>"));
        // Never copied into home, which is what makes key_not_in_keyring come out as UnknownKey.
        keys->mallory = NewKey(keys->other, "Mallory <mallory@example.org>");
        keys->bobHome = MakeHome(keys->dir, "bob");
        keys->bob = NewKey(keys->bobHome, "Bob <bob@example.org>");
        // Only the public key arrives and nothing in home certifies it, so Bob's signature is
        // Valid with certified false.
        CopyPublicKey(keys->bobHome, keys->home, keys->bob);
    }
    static void TearDownTestSuite() {
        delete keys;
        keys = nullptr;
    }
};

TEST_P(ListSignatureTest, Outcome) {
    const Case& c = GetParam();
    // An empty fingerprint means key creation failed; stopping here keeps that from showing up as
    // a puzzling wrong status.
    ASSERT_FALSE(keys->alice.isEmpty());
    ASSERT_FALSE(keys->bob.isEmpty());
    ASSERT_FALSE(keys->mallory.isEmpty());
    ASSERT_FALSE(keys->expired.isEmpty());
    ASSERT_FALSE(keys->revoked.isEmpty());
    ASSERT_FALSE(keys->eve.isEmpty());
    QTemporaryDir dir;
    const QString list = c.make(dir.path());
    // Revocation must follow c.make, because gpg will not sign with a revoked key. No other row
    // signs with this key, so the order of the cases does not matter.
    if (c.status == Status::KeyRevoked) {
        ASSERT_TRUE(Revoke(keys->home, keys->revoked)) << "revocation";
    }

    Options o;
    o.homeDir = keys->home.toStdString();
    const ListSignature s = VerifyListFile(list.toStdString(), o);
    EXPECT_EQ(int(s.status), int(c.status)) << s.detail;
    if (*c.signer) {
        EXPECT_EQ(s.signer, c.signer);
    }
    if (c.status == Status::Valid) {
        EXPECT_EQ(s.certified, c.certified);
    }
    // Even a bad signature or an unknown key must be named, by at least the 16 hex digits of a
    // long key ID. With None or Unreadable there is no signature to take one from.
    if (c.status != Status::None && c.status != Status::Unreadable) {
        EXPECT_GE(s.fingerprint.size(), 16u);
    }
    if (c.textIsList) {
        EXPECT_EQ(QByteArray::fromStdString(s.text), kList);
    }
    // Whatever the file holds beyond the signed text is no entry the signature vouches for.
    ChecksumEntry evil;
    evil.algorithm = Algorithm::SHA256;
    evil.digest = std::string(64, '0');
    evil.name = "evil.iso";
    EXPECT_FALSE(TextHoldsEntry(s, list.toStdString(), evil));
    if (c.textIsList) {
        ChecksumEntry hello;
        hello.algorithm = Algorithm::SHA256;
        // Upper case on purpose: the list has the same digest in lower case, so the lookup must
        // ignore case.
        hello.digest = "5891B5B522D5DF086D0FF0B110FBD9D21BB4FC7163AF34D08286A2E846F6BE03";
        hello.name = "hello.iso";
        EXPECT_TRUE(TextHoldsEntry(s, list.toStdString(), hello));
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, ListSignatureTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

TEST(ListSignatureText, ShortFingerprint) {
    // Of 36 digits the last 16 are kept in groups of four, with an ellipsis for the dropped part;
    // exactly 16 digits get none. The literal is split because the hex escape would otherwise
    // swallow the A that follows.
    EXPECT_EQ(ShortFingerprint("0123456789ABCDEF0123ABCDEF0123456789"), "\xE2\x80\xA6" "ABCD EF01 2345 6789");
    EXPECT_EQ(ShortFingerprint("ABCDEF0123456789"), "ABCD EF01 2345 6789");
}

TEST(ListSignatureText, ClearSignedHead) {
    EXPECT_TRUE(IsClearSigned("-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n"));
    // A byte-order mark and an empty line ahead of the armor line are skipped.
    EXPECT_TRUE(IsClearSigned("\xEF\xBB\xBF\r\n-----BEGIN PGP SIGNED MESSAGE-----\r\n"));
    EXPECT_FALSE(IsClearSigned("x -----BEGIN PGP SIGNED MESSAGE-----\n"));
    EXPECT_FALSE(IsClearSigned("-----BEGIN PGP SIGNED MESSAGE-----X\n"));
    // Judged as the list parser judges the line: blanks after it count for nothing,
    // blanks before it make it no armor line.
    EXPECT_TRUE(IsClearSigned(" \t\r\n\n-----BEGIN PGP SIGNED MESSAGE----- \t\r\nHash: SHA256\n"));
    EXPECT_FALSE(IsClearSigned("  -----BEGIN PGP SIGNED MESSAGE-----\n"));
    // Blank lines up to the end of the text leave no armor line to find.
    EXPECT_FALSE(IsClearSigned(" \n\n"));
}

// A gpg that never answers (a stuck agent, a keyring on a dead mount): the caller gets
// its answer in its own time and the check thread is simply left behind.
TEST(ListSignatureCheck, StuckEngineLeavesTheCallerFree) {
    QTemporaryDir dir;
    const QString stub = dir.filePath("gpg");
    testfiles::WriteFile(stub, "#!/bin/sh\nexec sleep 30\n");
    ::chmod(QFile::encodeName(stub).constData(), 0755);
    const QString list = dir.filePath("SHA256SUMS");
    testfiles::WriteFile(list, kList);
    // The signature needs no real content; it has to exist so that there is something to hand to
    // the engine, since a list without one is simply None.
    testfiles::WriteFile(list + ".gpg", "-----BEGIN PGP SIGNATURE-----\n\n-----END PGP SIGNATURE-----\n");
    Options o;
    o.engine = stub.toStdString();
    o.homeDir = dir.path().toStdString();
    const auto t0 = std::chrono::steady_clock::now();
    const std::shared_ptr<Check> check = Check::Start(list.toStdString(), o);
    EXPECT_FALSE(check->waitFor(std::chrono::milliseconds(300)).has_value());
    // The time includes Start as well as the wait, and the bound lies far below the stub's 30
    // seconds, so a caller that waited for the engine would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
}

TEST(ListSignatureCheck, NoThreadIsAnAnswer) {
    QTemporaryDir dir;
    const QString list = dir.filePath("SHA256SUMS");
    testfiles::WriteFile(list, kList);
    testfiles::WriteFile(list + ".gpg", "x");
    // Must be in place before Start, so that the check's thread is refused.
    ThreadStartRefusal refuse([](int) { return true; });
    const std::shared_ptr<Check> check = Check::Start(list.toStdString());
    // Read without waiting: with no thread to deliver an answer later, Start itself must already
    // have left one.
    const std::optional<ListSignature> r = check->result();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(int(r->status), int(Status::Unreadable));
}

} // namespace
