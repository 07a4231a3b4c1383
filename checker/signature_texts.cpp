// SPDX-License-Identifier: GPL-3.0-or-later
#include "signature_texts.h"

namespace sigtext {
namespace {

using listsig::Status;

QString Fingerprint(const listsig::ListSignature& s) {
    return QStringLiteral("指纹 ") + QString::fromStdString(listsig::ShortFingerprint(s.fingerprint));
}

// "NAME <mail>, 指纹 …", the user ID left out when the keyring gave none.
QString Who(const listsig::ListSignature& s) {
    const QString fp = Fingerprint(s);
    // The fingerprint is there in both forms, so the key can be told even without a name.
    return s.signer.empty() ? fp : QString::fromStdString(s.signer) + QStringLiteral(", ") + fp;
}

} // namespace

bool Alarming(const ListCheck& c) {
    switch (c.signature.status) {
    case Status::Bad:
    case Status::UnknownKey:
    case Status::KeyRevoked: return true;
    // Here coverage of the entry alone decides: an expired key, or a valid signature by an
    // uncertified key, does not alarm as long as the entry is covered.
    case Status::Valid:
    case Status::KeyExpired: return !c.signatureHoldsEntry;
    case Status::None:
    // A signature that could not be checked is no alarm, though StripWord and Detail still say so.
    case Status::Unreadable: break;
    }
    return false;
}

// Picks its cases in the same order as Detail; a change to one needs the same change in the other,
// or the strip and the longer text would disagree.
QString StripWord(const ListCheck& c) {
    const Status st = c.signature.status;
    if (st == Status::None) return {};
    // Asked before the switch, so that a good signature which misses this entry never reads as
    // valid. For the other statuses the signature's own trouble is named, whether or not the entry
    // is covered.
    if ((st == Status::Valid || st == Status::KeyExpired) && !c.signatureHoldsEntry)
        return QStringLiteral("签名不涵盖此条目");
    switch (st) {
    case Status::Valid:
        return c.signature.certified ? QStringLiteral("签名有效") : QStringLiteral("签名有效 (密钥未经认证)");
    case Status::Bad: return QStringLiteral("签名无效: 列表在签名后被修改");
    case Status::UnknownKey: return QStringLiteral("签名密钥未知");
    case Status::KeyExpired: return QStringLiteral("签名密钥已过期");
    case Status::KeyRevoked: return QStringLiteral("签名密钥已吊销");
    case Status::None:
    // Leaves the switch for the general text below; None has already returned above.
    case Status::Unreadable: break;
    }
    return QStringLiteral("签名无法验证");
}

QString Detail(const ListCheck& c) {
    const listsig::ListSignature& s = c.signature;
    if (s.status == Status::None) return {};
    if ((s.status == Status::Valid || s.status == Status::KeyExpired) && !c.signatureHoldsEntry)
        return QStringLiteral("不涵盖此条目 (%1)").arg(Who(s));
    switch (s.status) {
    case Status::Valid:
        return s.certified ? QStringLiteral("有效 (%1)").arg(Who(s))
                           : QStringLiteral("有效 (%1; 密钥未经认证)").arg(Who(s));
    case Status::Bad: return QStringLiteral("无效: 列表在签名后被修改");
    case Status::UnknownKey:
        // Takes the short fingerprint directly, since Who would add a label and perhaps a name in
        // the middle of the sentence.
        return QStringLiteral("未知密钥 %1, 可用 gpg --import 或 gpg --recv-keys 导入")
            .arg(QString::fromStdString(listsig::ShortFingerprint(s.fingerprint)));
    case Status::KeyExpired: return QStringLiteral("密钥已过期 (%1)").arg(Who(s));
    case Status::KeyRevoked: return QStringLiteral("密钥已吊销 (%1)").arg(Who(s));
    case Status::None:
    case Status::Unreadable: break;
    }
    return QStringLiteral("无法验证");
}

} // namespace sigtext
