// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Throw-away GnuPG keyrings for the signature tests: made with the real gpg in a temporary
// folder, keys generated on the spot (ed25519, no passphrase), nothing from the user's own.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace gpgtest {

// Runs gpg in home; false when it fails. stdinBytes are fed to it.
inline bool Gpg(const QString& home, QStringList args, QByteArray* out = nullptr, const QByteArray& stdinBytes = {}) {
    QProcess p;
    args = QStringList{"--homedir", home, "--batch", "--yes", "--no-tty", "--pinentry-mode", "loopback",
                       "--passphrase", ""} + args;
    p.start("gpg", args);
    if (!p.waitForStarted(10000)) return false;
    if (!stdinBytes.isEmpty()) p.write(stdinBytes);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) return false;
    if (out) *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Ends the agent gpg started for home, so that no agent outlives its test's keyring.
inline void StopAgent(const QString& home) {
    if (!home.isEmpty()) QProcess::execute("gpgconf", {"--homedir", home, "--kill", "gpg-agent"});
}

// A keyring folder (mode 0700, as gpg wants) under the temporary dir.
inline QString MakeHome(const QTemporaryDir& dir, const QString& name) {
    const QString home = dir.filePath(name);
    QDir().mkpath(home);
    ::chmod(QFile::encodeName(home).constData(), 0700);
    return home;
}

inline QString FingerprintOf(const QString& home, const QString& uid) {
    QByteArray out;
    if (!Gpg(home, {"--with-colons", "--list-keys", uid}, &out)) return {};
    for (const QByteArray& line : out.split('\n'))
        if (line.startsWith("fpr:")) return QString::fromLatin1(line.split(':').value(9));
    return {};
}

// A signing key for uid; extra arguments go before --quick-gen-key (e.g. --faked-system-time).
inline QString NewKey(const QString& home, const QString& uid, const QString& expire = "0", QStringList extra = {}) {
    if (!Gpg(home, extra + QStringList{"--quick-gen-key", uid, "ed25519", "sign", expire})) return {};
    return FingerprintOf(home, uid);
}

inline bool Revoke(const QString& home, const QString& fpr) {
    QFile f(home + "/openpgp-revocs.d/" + fpr + ".rev");
    if (!f.open(QIODevice::ReadOnly)) return false;
    QByteArray cert = f.readAll();
    cert.replace(":-----BEGIN", "-----BEGIN"); // gpg keeps it disarmed against accidents
    return Gpg(home, {"--import"}, nullptr, cert);
}

// The public key of fpr from one keyring into another, trusted by nobody there.
inline bool CopyPublicKey(const QString& from, const QString& to, const QString& fpr) {
    QByteArray key;
    return Gpg(from, {"--armor", "--export", fpr}, &key) && Gpg(to, {"--import"}, nullptr, key);
}

inline bool SignDetached(const QString& home, const QString& fpr, const QString& file, const QString& sig,
                         QStringList extra = {}) {
    return Gpg(home, extra + QStringList{"--local-user", fpr, "--output", sig, "--detach-sign", file});
}
inline bool ClearSign(const QString& home, const QString& fpr, const QString& file, const QString& out) {
    return Gpg(home, {"--local-user", fpr, "--output", out, "--clearsign", file});
}

inline QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// How the programs show a fingerprint: its last 16 hex digits in fours, after "…".
inline QString Short(const QString& fpr) {
    QString out = QStringLiteral("…");
    for (int i = 0; i < 16; i += 4) out += (i ? " " : "") + fpr.right(16).mid(i, 4);
    return out;
}

// The keyrings of the window tests: the user's own (GNUPGHOME) with Alice's key, certified
// as the user's own, and Bob's public key, certified by nobody; Mallory's key the user never saw.
struct Keyrings {
    QString home, other, bobHome;
    QString alice, bob, mallory;
    ~Keyrings() {
        for (const QString& h : {home, other, bobHome}) StopAgent(h);
    }
    bool make(const QTemporaryDir& dir) {
        home = MakeHome(dir, "home");
        other = MakeHome(dir, "other");
        bobHome = MakeHome(dir, "bob");
        alice = NewKey(home, "Alice <alice@example.org>");
        mallory = NewKey(other, "Mallory <mallory@example.org>");
        bob = NewKey(bobHome, "Bob <bob@example.org>");
        return !alice.isEmpty() && !mallory.isEmpty() && !bob.isEmpty() && CopyPublicKey(bobHome, home, bob);
    }
    // {A}, {B} and {M} in a text as the keys' short fingerprints.
    QString fill(QString text) const {
        return text.replace("{A}", Short(alice)).replace("{B}", Short(bob)).replace("{M}", Short(mallory));
    }
};

} // namespace gpgtest
