#include "shellmenu.h"

#include <QCoreApplication>
#include <QFileInfo>

ShellMenuEntry KestruneMenuEntry() { return {QStringLiteral("Kestrune"), QStringLiteral("&Kestrune"), ShellMenuEntry::Command::Plain}; }

ShellMenuEntry PindlowMenuEntry(int number) {
    if (number == 0) return {QStringLiteral("CalcMD5"), QStringLiteral("计算 &MD5"), ShellMenuEntry::Command::Plain};
    return {QStringLiteral("CopyMD5"), QStringLiteral("复制 &MD5到剪贴板"), ShellMenuEntry::Command::Copy};
}

QString GetExePath() { return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(); }

// Placeholder until the stores are written.
bool SetShellMenu(const ShellMenuEntry&, bool) { return false; }
