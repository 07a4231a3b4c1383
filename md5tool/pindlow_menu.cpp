// SPDX-License-Identifier: GPL-3.0-or-later
#include "pindlow_menu.h"

// Builds the descriptions of the file-manager entries by number, and groups them by the options
// box that switches them. The group for box 0 is put together from the single entries, so a change
// to one of them reaches both callers.
MenuEntry PindlowMenuEntry(int number) {
    switch (number) {
    case 0: return {QStringLiteral("CalcMD5"), QStringLiteral("计算 &MD5"), MenuEntry::Command::Plain, {}, true, false};
    case 3:
        return {QStringLiteral("CreateMD5"), QStringLiteral("生成 &MD5 列表"), MenuEntry::Command::Create, {}, true, true};
    case 2:
        // Checksum lists: the usual suffixes, and the names release folders give them.
        return {QStringLiteral("CheckMD5"), QStringLiteral("校验 &MD5 列表"), MenuEntry::Command::Check,
                {QStringLiteral("*.md5"), QStringLiteral("*.md5sum"), QStringLiteral("*.sha1"), QStringLiteral("*.sha256"),
                 QStringLiteral("*.sha384"), QStringLiteral("*.sha512"), QStringLiteral("*.sfv"), QStringLiteral("MD5SUMS"),
                 QStringLiteral("SHA1SUMS"), QStringLiteral("SHA256SUMS"), QStringLiteral("SHA384SUMS"),
                 QStringLiteral("SHA512SUMS")}};
    // Takes 1 and also any number without a case of its own, so a new entry needs its case above.
    default: return {QStringLiteral("CopyMD5"), QStringLiteral("复制 &MD5到剪贴板"), MenuEntry::Command::Copy, {}};
    }
}

// Any box other than 0 yields the copy entry alone.
QList<MenuEntry> PindlowMenuEntries(int box) {
    if (box == 0) return {PindlowMenuEntry(0), PindlowMenuEntry(2), PindlowMenuEntry(3)};
    return {PindlowMenuEntry(1)};
}
