// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "list_signature.h"
#include "create_job.h"
#include "list_verify.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// Every text the results box is given: the block of a hashed file, the blocks and the
// summary of a verified list, and the block of a list that cannot be verified. Each block
// and line ends in CR LF. Paths and names arrive as the bytes they were opened by and are
// made text here only, for showing.
namespace blocktext {

// The form a request's blocks take, fixed when the request comes.
struct Form {
    bool easyMode = false; // the brief one-line form
    bool lowerMd5 = false; // lower-case digests
};

// Padded to the 32 columns of a digest in a two-column CJK font, so the brief form lines up.
inline const QString kFailedDigest = QStringLiteral("无法获取这个文件的MD5值。") + QString(7, u' ');
inline const QString kFailedSize = QStringLiteral("无法获取文件大小。");

// The last component of a path; one trailing "/" is ignored.
QString LastPathPart(const QString& path);
// A name as the box shows it: bytes that are not UTF-8 as U+FFFD, control characters (a
// name may hold line breaks) as "?", so that no name can forge a line of its own.
QString ShownName(const QByteArray& nativeName);
// A hashed file's path: the shown name with its first character upper-cased.
QString ShownPath(const QByteArray& nativePath);
QString ShownPath(const QString& path); // path as PathFromNative gives it
// The digest in hex, upper case unless lower; the failure text for none (an empty raw one).
QString DigestText(const std::array<std::uint8_t, 16>* digest, bool lower);
QString DigestText(const QByteArray& rawDigest, bool lower);
// "<bytes>字节", or the failure text for a negative length.
QString SizeText(qint64 length);

// A hashed file: path / digest / "文件大小 " size, or brief: digest  size  last path part.
QString ResultBlock(const QString& shownPath, const QString& digestText, const QString& sizeText, bool easyMode);
// The same for a file by its bytes; a null digest is a failed one.
QString FileBlock(const QByteArray& nativePath, const std::array<std::uint8_t, 16>* digest, qint64 size, Form form);
// That block appended to utf8 as UTF-8, straight from the bytes: what a batch of a
// million files is built with, with no text object per block.
void AppendFileBlock(QByteArray& utf8, const QByteArray& nativePath, const std::array<std::uint8_t, 16>* digest,
                     qint64 size, Form form);
// The same with a digest of any length in the digest's place (a list's algorithm); a
// null one is a failed one.
void AppendFileBlock(QByteArray& utf8, const QByteArray& nativePath, const std::uint8_t* digest, std::size_t digestBytes,
                     qint64 size, Form form);

// "正确", "错误" or "无法读取".
QString OutcomeWord(listverify::Outcome outcome);
// One list entry. Long form, three lines for an MD5 entry, two for any other algorithm:
//   NAME / DIGEST / 校验结果 WORD
// brief form, one line, the word padded to the width of "无法读取":
//   WORD  DIGEST  NAME
// DIGEST is the computed MD5, or the failure text when the file could not be read.
QString EntryBlock(const listverify::EntryResult& result, Form form);
// "校验完成: 正确 N 个, 错误 N 个, 无法读取 N 个", then ", 无法识别的行 N 行" and
// ", 不支持的算法 N 行" when there are any.
QString SummaryLine(const listverify::Tally& tally);
// The list's signature, the line before the summary: "签名: 有效 (NAME <mail>, 指纹 …ABCD
// EF01 2345 6789)", "签名: 无效: 列表在签名后被修改", "签名: 未知密钥 …, 可用 gpg --import
// 或 gpg --recv-keys 导入", ...; "签名: 无法验证" for none in time. Empty for a list without a
// signature. sameEntries: the signed text gives the very entries verified.
QString SignatureLine(const std::optional<listsig::ListSignature>& signature, bool sameEntries);
// "无法读取校验列表: PATH", "校验列表中没有可校验的条目: PATH" or "无法开始校验: PATH";
// empty for ListProblem::None.
QString ListProblemBlock(listverify::ListProblem problem, const QByteArray& nativeListPath);

// Why a list could not be written, from errno: "磁盘空间不足", "没有写入权限", ...
QString WriteFailureReason(int error);
// The line after a written list's blocks:
//   "已生成校验列表: PATH (N 个文件)", with ", 无法读取 N 个", ", 跳过特殊文件 N 个",
//   ", 名称无法写入列表 N 个" and ", 已替换原有的校验列表" inside the brackets when they apply;
// or "无法写入校验列表: PATH (REASON)", or "无法开始生成校验列表: PATH".
QString CreateSummaryLine(const createlist::CreateJob::Summary& summary);

} // namespace blocktext
