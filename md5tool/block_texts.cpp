// SPDX-License-Identifier: GPL-3.0-or-later
#include "block_texts.h"

#include "filesys.h"

#include <algorithm>
#include <cerrno>

namespace blocktext {

namespace {
// Turns hashing results, list checks and written lists into the CR LF lines shown in the results
// box. Two routes lead there: the QString functions compose summaries, list entries and messages,
// while the Append functions write a hashed file's block as UTF-8 straight from the path's bytes.
// Both routes spell out the same layout, replacement and upper-casing rules separately, so a
// change to one has to be repeated in the other. Names pass through the control-character
// replacement before they join a line, and a missing digest or negative size becomes a failure
// text in its usual place.
const QString kCrLf = QStringLiteral("\r\n");

// Replaces one for one, so the length and all other positions stay as they were. Tab, CR and LF
// fall below 0x20 and become "?" too.
QString WithoutControls(QString shown) {
    for (QChar& c : shown)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = u'?';
    return shown;
}

QString UpperFirst(QString shown) {
    if (shown.isEmpty()) return shown;
    // Upper-casing can lengthen the text: "ß" becomes "SS", so "ßa" has to be rebuilt as "SSa",
    // while the usual single character is overwritten in place.
    const QString first = shown.left(1).toUpper();
    if (first.size() == 1) shown[0] = first.at(0);
    else shown = first + shown.mid(1);
    return shown;
}

const char* HexDigits(bool lower) { return lower ? "0123456789abcdef" : "0123456789ABCDEF"; }

QString HexText(const std::uint8_t* bytes, qsizetype count, bool lower) {
    const char* digits = HexDigits(lower);
    // The text starts uninitialized, so the loop must write exactly two characters per byte: 0x3F
    // gives 3 from the high four bits and F from the low four.
    QString text(2 * count, Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < count; ++i) {
        *out++ = QLatin1Char(digits[bytes[i] >> 4]);
        *out++ = QLatin1Char(digits[bytes[i] & 15]);
    }
    return text;
}

// Bytes as ShownName shows them: control characters as "?", every byte that is not part
// of a UTF-8 character as U+FFFD.
void AppendShown(QByteArray& out, const char* text, qsizetype n) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    // Bytes from run up to i are accepted but not yet copied. They go out in one append when a
    // byte needs replacing or the input ends, so an ordinary name costs a single copy.
    qsizetype i = 0, run = 0;
    // Flushes the pending bytes, writes the substitute, then steps over exactly one input byte and
    // starts the next run there. With "a", 0x01, "b" the output is "a?b".
    const auto replace = [&](const char* with, qsizetype width) {
        out.append(text + run, i - run).append(with, width);
        run = ++i;
    };
    while (i < n) {
        if (p[i] >= 0x20 && p[i] < 0x7f) {
            ++i;
        } else if (p[i] < 0x80) {
            replace("?", 1);
        } else if (const int len = Utf8SequenceLength(p + i, n - i)) {
            // A whole multi-byte character joins the pending run unchanged. The length is limited
            // by n - i, so a character cut off at the end of the name is not read past it.
            i += len;
        } else {
            replace("\xEF\xBF\xBD", 3);
        }
    }
    // The tail after the last replacement, or the whole text when nothing was replaced.
    out.append(text + run, n - run);
}

// The same with its first character upper-cased, as UpperFirst does to a shown path.
void AppendShownUpperFirst(QByteArray& out, const char* text, qsizetype n) {
    // An empty text has no p[0] to look at. The brief form gets here with one when the path is
    // "/", whose only byte has been dropped as a trailing slash.
    if (n == 0) return;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    // Stays 1 for the a-z branch. For a lead byte of 0x80 or more the condition below sets it to
    // the character's length, and the final append resumes after that many bytes.
    int first = 1;
    if (p[0] >= 'a' && p[0] <= 'z') {
        out.append(char(p[0] - 'a' + 'A'));
    } else if (p[0] < 0x80 || (first = Utf8SequenceLength(p, n)) == 0 || first == 4) {
        // ASCII, a stray byte or a character beyond the BMP (UpperFirst sees half of
        // it): unchanged.
        AppendShown(out, text, n);
        return;
    } else {
        // Only characters of two or three bytes arrive here. The result may have a different byte
        // length from the source, which is why it is appended and not written over the original.
        out.append(QString::fromUtf8(text, first).toUpper().toUtf8());
    }
    AppendShown(out, text + first, n - first);
}

// A null digest is a failed one.
void AppendDigest(QByteArray& out, const std::uint8_t* digest, std::size_t bytes, bool lower) {
    if (!digest) {
        // Converted to UTF-8 once, on the first failure, and reused for later ones.
        static const QByteArray failed = kFailedDigest.toUtf8();
        out.append(failed);
        return;
    }
    const char* digits = HexDigits(lower);
    char hex[2 * 64];
    // The buffer holds 128 hex digits, so at most 64 digest bytes are written; a longer digest
    // would be cut there.
    bytes = std::min(bytes, sizeof hex / 2);
    for (std::size_t i = 0; i < bytes; ++i) {
        hex[2 * i] = digits[digest[i] >> 4];
        hex[2 * i + 1] = digits[digest[i] & 15];
    }
    out.append(hex, qsizetype(2 * bytes));
}

void AppendSize(QByteArray& out, qint64 length) {
    static const QByteArray failed = kFailedSize.toUtf8();
    if (length < 0) {
        out.append(failed);
        return;
    }
    char digits[24];
    // Digits are produced lowest first, so the buffer fills from its end: 305 stores 5, then 0,
    // then 3, and at finishes on the 3. A qint64 has at most 19 digits, which fits in 24.
    int at = int(sizeof digits);
    // The test comes after the body so that a length of 0 still yields the digit "0".
    do {
        digits[--at] = char('0' + length % 10);
        length /= 10;
    } while (length > 0);
    out.append(digits + at, qsizetype(sizeof digits) - at).append("\xE5\xAD\x97\xE8\x8A\x82"); // 字节
}

// The outcome word padded to the eight columns of "无法读取", so that the brief form's
// digests and names line up in the box's two-column CJK font.
QString PaddedWord(listverify::Outcome outcome) {
    const QString word = OutcomeWord(outcome);
    // The other two words are two characters, four columns, so four spaces bring them to eight.
    return outcome == listverify::Outcome::Unreadable ? word : word + QString(4, u' ');
}
} // namespace

// Works on a view and copies only the result. "/a/b/" gives "b", "/" gives an empty string, and a
// path without a slash comes back whole.
QString LastPathPart(const QString& path) {
    QStringView text = path;
    if (text.endsWith(u'/')) text.chop(1);
    const qsizetype slash = text.lastIndexOf(u'/');
    return (slash < 0 ? text : text.mid(slash + 1)).toString();
}

QString ShownName(const QByteArray& nativeName) { return WithoutControls(DisplayName(nativeName)); }

QString ShownPath(const QByteArray& nativePath) { return UpperFirst(ShownName(nativePath)); }

QString ShownPath(const QString& path) { return UpperFirst(WithoutControls(DisplayPath(path))); }

QString DigestText(const std::array<std::uint8_t, 16>* digest, bool lower) {
    return digest ? HexText(digest->data(), qsizetype(digest->size()), lower) : kFailedDigest;
}

QString DigestText(const QByteArray& rawDigest, bool lower) {
    if (rawDigest.isEmpty()) return kFailedDigest;
    return HexText(reinterpret_cast<const std::uint8_t*>(rawDigest.constData()), rawDigest.size(), lower);
}

QString SizeText(qint64 length) {
    return length < 0 ? kFailedSize : QString::number(length) + QStringLiteral("字节");
}

QString ResultBlock(const QString& shownPath, const QString& digestText, const QString& sizeText, bool easyMode) {
    // The last part is cut from the path after its first character was upper-cased, so the name
    // itself is changed only when the path has no folder in front.
    if (easyMode) return digestText + QStringLiteral("  ") + sizeText + QStringLiteral("  ") + LastPathPart(shownPath) + kCrLf;
    return shownPath + kCrLf + digestText + kCrLf + QStringLiteral("文件大小 ") + sizeText + kCrLf;
}

// Goes through the byte version so that both give the same block, at the price of a conversion
// back to QString.
QString FileBlock(const QByteArray& nativePath, const std::array<std::uint8_t, 16>* digest, qint64 size, Form form) {
    QByteArray utf8;
    AppendFileBlock(utf8, nativePath, digest, size, form);
    return QString::fromUtf8(utf8);
}

void AppendFileBlock(QByteArray& utf8, const QByteArray& nativePath, const std::array<std::uint8_t, 16>* digest,
                     qint64 size, Form form) {
    AppendFileBlock(utf8, nativePath, digest ? digest->data() : nullptr, 16, size, form);
}

void AppendFileBlock(QByteArray& utf8, const QByteArray& nativePath, const std::uint8_t* digest, std::size_t digestBytes,
                     qint64 size, Form form) {
    const char* path = nativePath.constData();
    qsizetype n = nativePath.size();
    if (form.easyMode) {
        AppendDigest(utf8, digest, digestBytes, form.lowerMd5);
        utf8.append("  ");
        AppendSize(utf8, size);
        utf8.append("  ");
        // The last part of the shown path; '/' is never part of a character or a stray
        // byte, so it is found in the bytes. Only a path without one starts with it.
        if (n > 0 && path[n - 1] == '/') --n;
        // Ends at -1 when there is no slash. For "dir/name/" n has dropped from 9 to 8 and slash
        // stops at 3, so the name starts at 4 and is 8 - 3 - 1 = 4 bytes long.
        qsizetype slash = n - 1;
        while (slash >= 0 && path[slash] != '/') --slash;
        if (slash < 0) AppendShownUpperFirst(utf8, path, n);
        else AppendShown(utf8, path + slash + 1, n - slash - 1);
        utf8.append("\r\n");
        return;
    }
    AppendShownUpperFirst(utf8, path, n);
    utf8.append("\r\n");
    AppendDigest(utf8, digest, digestBytes, form.lowerMd5);
    static const QByteArray sizeLead = QStringLiteral("\r\n文件大小 ").toUtf8();
    utf8.append(sizeLead);
    AppendSize(utf8, size);
    utf8.append("\r\n");
}

QString OutcomeWord(listverify::Outcome outcome) {
    switch (outcome) {
    case listverify::Outcome::Match: return QStringLiteral("正确");
    case listverify::Outcome::Mismatch: return QStringLiteral("错误");
    // Leaves the switch to share the return below, which also answers for a value outside the
    // enumeration.
    case listverify::Outcome::Unreadable: break;
    }
    return QStringLiteral("无法读取");
}

QString EntryBlock(const listverify::EntryResult& result, Form form) {
    // The digest column exists for MD5 entries alone; for other algorithms it is left out
    // entirely, not shown as failed.
    const bool md5 = result.algorithm == Algorithm::MD5;
    const QString name = ShownName(result.name);
    if (form.easyMode) {
        QString line = PaddedWord(result.outcome) + QStringLiteral("  ");
        if (md5) line += DigestText(result.digest, form.lowerMd5) + QStringLiteral("  ");
        return line + name + kCrLf;
    }
    QString block = name + kCrLf;
    if (md5) block += DigestText(result.digest, form.lowerMd5) + kCrLf;
    return block + QStringLiteral("校验结果 ") + OutcomeWord(result.outcome) + kCrLf;
}

QString SummaryLine(const listverify::Tally& tally) {
    QString line = QStringLiteral("校验完成: 正确 %1 个, 错误 %2 个, 无法读取 %3 个")
                       .arg(tally.matched)
                       .arg(tally.mismatched)
                       .arg(tally.unreadable);
    if (tally.unreadableLines > 0) line += QStringLiteral(", 无法识别的行 %1 行").arg(tally.unreadableLines);
    if (tally.unsupportedLines > 0) line += QStringLiteral(", 不支持的算法 %1 行").arg(tally.unsupportedLines);
    return line + kCrLf;
}

QString SignatureLine(const std::optional<listsig::ListSignature>& signature, bool sameEntries) {
    using listsig::Status;
    // Status None means the list carries no signature and gives no line, whereas an empty optional
    // means no result was obtained and is reported as not verifiable.
    if (signature && signature->status == Status::None) return {};
    const QString lead = QStringLiteral("签名: ");
    if (!signature || signature->status == Status::Unreadable) return lead + QStringLiteral("无法验证") + kCrLf;
    const listsig::ListSignature& s = *signature;
    QString who = QStringLiteral("指纹 ") + QString::fromStdString(listsig::ShortFingerprint(s.fingerprint));
    // The signer's name comes from outside, so it gets the same control-character replacement as a
    // file name and cannot start a line of its own.
    if (!s.signer.empty()) who = ShownName(QByteArray::fromStdString(s.signer)) + QStringLiteral(", ") + who;
    QString text;
    // Tested before the switch, because a good signature over different entries must not be
    // reported as valid for this list. Bad, unknown and revoked keep their own message whatever
    // sameEntries says.
    if ((s.status == Status::Valid || s.status == Status::KeyExpired) && !sameEntries) {
        text = QStringLiteral("不涵盖全部条目 (%1)").arg(who);
    } else {
        switch (s.status) {
        case Status::Valid:
            text = s.certified ? QStringLiteral("有效 (%1)").arg(who) : QStringLiteral("有效 (%1; 密钥未经认证)").arg(who);
            break;
        case Status::Bad: text = QStringLiteral("无效: 列表在签名后被修改"); break;
        case Status::UnknownKey:
            text = QStringLiteral("未知密钥 %1, 可用 gpg --import 或 gpg --recv-keys 导入")
                       .arg(QString::fromStdString(listsig::ShortFingerprint(s.fingerprint)));
            break;
        case Status::KeyExpired: text = QStringLiteral("密钥已过期 (%1)").arg(who); break;
        case Status::KeyRevoked: text = QStringLiteral("密钥已吊销 (%1)").arg(who); break;
        // Both have returned above; they are listed so that the switch names every status.
        case Status::None:
        case Status::Unreadable: break;
        }
    }
    return lead + text + kCrLf;
}

QString ListProblemBlock(listverify::ListProblem problem, const QByteArray& nativeListPath) {
    QString lead;
    switch (problem) {
    case listverify::ListProblem::None: return {};
    case listverify::ListProblem::Unreadable: lead = QStringLiteral("无法读取校验列表: "); break;
    case listverify::ListProblem::NoEntries: lead = QStringLiteral("校验列表中没有可校验的条目: "); break;
    case listverify::ListProblem::NotStarted: lead = QStringLiteral("无法开始校验: "); break;
    }
    return lead + ShownName(nativeListPath) + kCrLf;
}

QString WriteFailureReason(int error) {
    switch (error) {
    case ENOSPC: return QStringLiteral("磁盘空间不足");
    case EDQUOT: return QStringLiteral("超出磁盘配额");
    case EACCES:
    case EPERM: return QStringLiteral("没有写入权限");
    case EROFS: return QStringLiteral("只读文件系统");
    case EISDIR: return QStringLiteral("已有同名的文件夹");
    case ENOENT:
    case ENOTDIR: return QStringLiteral("文件夹不存在");
    case EINVAL: return QStringLiteral("已有同名的特殊文件");
    case ENAMETOOLONG: return QStringLiteral("文件名过长");
    case EIO: return QStringLiteral("读写错误");
    default: break;
    }
    // Any other errno value is shown as its number, for example "错误代码 24".
    return QStringLiteral("错误代码 %1").arg(error);
}

QString CreateSummaryLine(const createlist::CreateJob::Summary& summary) {
    const QString path = ShownName(summary.listPath);
    // The order matters: a job that never started is reported as such before written is looked at,
    // and the error code is used only for a failed write.
    if (summary.notStarted) return QStringLiteral("无法开始生成校验列表: ") + path + kCrLf;
    if (!summary.written)
        return QStringLiteral("无法写入校验列表: ") + path + QStringLiteral(" (") + WriteFailureReason(summary.error) +
               u')' + kCrLf;
    // The count is filled into the literal before the pieces are joined, so a "%1" inside the path
    // stays as it is. The bracket opened here is closed by the last return, after the optional
    // parts.
    QString line = QStringLiteral("已生成校验列表: ") + path + QStringLiteral(" (%1 个文件").arg(summary.listed);
    if (summary.unreadable > 0) line += QStringLiteral(", 无法读取 %1 个").arg(summary.unreadable);
    if (summary.special > 0) line += QStringLiteral(", 跳过特殊文件 %1 个").arg(summary.special);
    if (summary.unnamable > 0) line += QStringLiteral(", 名称无法写入列表 %1 个").arg(summary.unnamable);
    if (summary.replaced) line += QStringLiteral(", 已替换原有的校验列表");
    return line + u')' + kCrLf;
}

} // namespace blocktext
