// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every text the window gives a checksum list's signature: the strip's short word, the
// longer line of 复制 and of the marked box's description. A list without a signature
// has none of them (empty texts).

#include "file_job.h"

#include <QString>

namespace sigtext {

// Whether the signature must stop the eye as a mismatch does: changed after signing, a
// key we cannot check, a revoked key, or an entry the signature does not cover.
bool Alarming(const ListCheck& check);
// The strip's part: "签名有效", "签名有效 (密钥未经认证)", "签名无效: 列表在签名后被修改", ...
QString StripWord(const ListCheck& check);
// The full outcome, after "签名: " on 复制's line and in the box's description:
// "有效 (NAME <mail>, 指纹 …ABCD EF01 2345 6789)", "未知密钥 …, 可用 gpg --import 或 ...".
QString Detail(const ListCheck& check);

} // namespace sigtext
