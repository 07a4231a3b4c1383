#include "shellmenu.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

ShellMenuEntry KestruneMenuEntry() { return {QStringLiteral("Kestrune"), QStringLiteral("&Kestrune"), ShellMenuEntry::Command::Plain}; }

ShellMenuEntry PindlowMenuEntry(int number) {
    if (number == 0) return {QStringLiteral("CalcMD5"), QStringLiteral("计算 &MD5"), ShellMenuEntry::Command::Plain};
    return {QStringLiteral("CopyMD5"), QStringLiteral("复制 &MD5到剪贴板"), ShellMenuEntry::Command::Copy};
}

// Taken afresh each time so an entry always points at the copy that wrote it. A deleted or
// replaced executable resolves to nothing, and adding then fails instead of writing a dead path.
QString GetExePath() { return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(); }

namespace {

QString XdgHome(const char* variable, const char* fallback) {
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
    return QDir::homePath() + QLatin1Char('/') + QLatin1String(fallback);
}

bool IsPlainVerb(const QString& verb) {
    if (verb.isEmpty()) return false;
    for (QChar c : verb)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'_' && c != u'-') return false;
    return true;
}

// Characters a desktop-entry value has no escape for.
bool HasBareControl(const QString& text) {
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\n' && u != u'\t' && u != u'\r') || u == 0x7f) return true;
    }
    return false;
}

QString Marker(const ShellMenuEntry& entry) { return QStringLiteral("X-Kestrune-Entry=") + entry.verb; }
QString ScriptMarker(const ShellMenuEntry& entry) { return QStringLiteral("# ") + Marker(entry); }

bool IsScriptStore(ShellMenuStore store) { return store == ShellMenuStore::Nautilus || store == ShellMenuStore::Caja; }

QString CopyArg(const ShellMenuEntry& entry) {
    return entry.command == ShellMenuEntry::Command::Copy ? QStringLiteral(" /Copy") : QString();
}

// "prog" [/Copy] <fileCode>, escaped as a desktop-entry string value.
std::optional<QString> DesktopExec(const ShellMenuEntry& entry, const QString& program, const char* fileCode) {
    if (HasBareControl(program)) return std::nullopt;
    return DesktopStringValue(DesktopExecArg(program, true) + CopyArg(entry) + QLatin1Char(' ') + QLatin1String(fileCode));
}

QString ScriptText(const ShellMenuEntry& entry, const QString& program, const char* pathsVariable) {
    // The file manager gives the selection as absolute paths, one a line, in its environment,
    // and the same files as arguments. A name holding a line break would split into other
    // paths, so nothing runs unless the lines match the count of arguments. Folders are left
    // out as in the other stores.
    const QString paths = QStringLiteral("done <<EOF\n$") + QLatin1String(pathsVariable) + QStringLiteral("\nEOF\n");
    return QStringLiteral("#!/bin/sh\n") + ScriptMarker(entry) +
           QStringLiteral("\nprog=") + ShellSingleQuote(program) +
           QStringLiteral("\nn=0\n"
                          "while IFS= read -r f; do\n"
                          "\t[ -n \"$f\" ] && n=$((n + 1))\n") + paths +
           QStringLiteral("[ \"$n\" -eq \"$#\" ] || exit 0\n"
                          "while IFS= read -r f; do\n"
                          "\tif [ -n \"$f\" ] && [ ! -d \"$f\" ]; then\n"
                          "\t\t\"$prog\"") + CopyArg(entry) +
           QStringLiteral(" \"$f\" &\n"
                          "\tfi\n") + paths + QStringLiteral("wait\n");
}

// The file body for one store, or nothing when that store cannot carry the program path.
std::optional<QString> StoreText(ShellMenuStore store, const ShellMenuEntry& entry, const QString& program) {
    const QString name = DesktopStringValue(MenuCaptionText(entry.caption));
    const QString marker = Marker(entry);
    switch (store) {
    case ShellMenuStore::Dolphin: {
        const auto exec = DesktopExec(entry, program, "%f");
        if (!exec) return std::nullopt;
        return QStringLiteral("[Desktop Entry]\nType=Service\nMimeType=application/octet-stream;\n"
                              "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\nX-KDE-Priority=TopLevel\nActions=") +
               entry.verb + QStringLiteral(";\n") + marker + QStringLiteral("\n\n[Desktop Action ") + entry.verb +
               QStringLiteral("]\nName=") + name + QStringLiteral("\nExec=") + *exec + QLatin1Char('\n');
    }
    case ShellMenuStore::Nemo: {
        // Nemo expands its own "%" codes without any escape for a literal "%", so such a
        // path cannot be written; Quote=double puts the clicked path in quotes for %F.
        if (program.contains(u'%')) return std::nullopt;
        const auto exec = DesktopExec(entry, program, "%F");
        if (!exec) return std::nullopt;
        return QStringLiteral("[Nemo Action]\nName=") + name + QStringLiteral("\nExec=") + *exec +
               QStringLiteral("\nSelection=s\nExtensions=nodirs;\nQuote=double\n") + marker + QLatin1Char('\n');
    }
    case ShellMenuStore::FileManagerActions: {
        const auto exec = DesktopExec(entry, program, "%f");
        if (!exec) return std::nullopt;
        return QStringLiteral("[Desktop Entry]\nType=Action\nName=") + name +
               QStringLiteral("\nProfiles=main;\n") + marker +
               QStringLiteral("\n\n[X-Action-Profile main]\nMimeTypes=all/allfiles;\nExec=") + *exec + QLatin1Char('\n');
    }
    case ShellMenuStore::Nautilus: return ScriptText(entry, program, "NAUTILUS_SCRIPT_SELECTED_FILE_PATHS");
    case ShellMenuStore::Caja: return ScriptText(entry, program, "CAJA_SCRIPT_SELECTED_FILE_PATHS");
    case ShellMenuStore::Thunar: {
        const auto exec = DesktopExec(entry, program, "%f");
        if (!exec) return std::nullopt;
        return QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\nName=") + name +
               QStringLiteral("\nExec=") + *exec + QStringLiteral("\nMimeType=application/octet-stream;\n") + marker +
               QLatin1Char('\n');
    }
    }
    return std::nullopt;
}

mode_t StoreMode(ShellMenuStore store) {
    // KDE runs service menus outside the system folders only when they are executable.
    return store == ShellMenuStore::Dolphin || IsScriptStore(store) ? 0755 : 0644;
}

bool WriteAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// Temp file beside the target, mode set, synced, then renamed over it: a reader sees the
// old file or the whole new one, never a part.
bool WriteAtomically(const QString& path, const QByteArray& bytes, mode_t mode) {
    QByteArray tmpl = QFile::encodeName(QFileInfo(path).absolutePath() + QStringLiteral("/.") +
                                        QFileInfo(path).fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tmpl.constData(), QFile::encodeName(path).constData()) == 0;
    if (!ok) ::unlink(tmpl.constData());
    return ok;
}

enum class Holder { Nobody, Us, Stranger };

// Ours only when it is a regular file carrying our marker line; anything else at that
// name belongs to someone else and is never replaced or deleted.
Holder WhoHolds(const QString& path, const QString& marker) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return errno == ENOENT ? Holder::Nobody : Holder::Stranger;
    if (!S_ISREG(st.st_mode) || st.st_size > 1 << 20) return Holder::Stranger;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return Holder::Stranger;
    const QByteArray want = marker.toUtf8();
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line == want || line == want + '\r') return Holder::Us;
    return Holder::Stranger;
}

QString MarkerFor(ShellMenuStore store, const ShellMenuEntry& entry) {
    return IsScriptStore(store) ? ScriptMarker(entry) : Marker(entry);
}

bool AddToStore(ShellMenuStore store, const ShellMenuEntry& entry, const QString& program, const ShellMenuRoots& roots) {
    const QString path = ShellMenuFilePath(store, entry, roots);
    if (path.isEmpty()) return false;
    const auto text = StoreText(store, entry, program);
    if (!text) return false;
    if (WhoHolds(path, MarkerFor(store, entry)) == Holder::Stranger) return false;
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    return WriteAtomically(path, text->toUtf8(), StoreMode(store));
}

} // namespace

ShellMenuRoots DefaultShellMenuRoots() {
    return {XdgHome("XDG_DATA_HOME", ".local/share"), XdgHome("XDG_CONFIG_HOME", ".config")};
}

QString MenuCaptionText(const QString& caption) {
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&') {
            if (i + 1 < caption.size() && caption[i + 1] == u'&') {
                out += u'&';
                ++i;
            }
            continue;
        }
        out += caption[i];
    }
    return out;
}

QString DesktopExecArg(const QString& arg, bool alwaysQuote) {
    static const QString reserved = QStringLiteral(" \t\n\r\"'\\><~|&;$*?#()`");
    bool quote = alwaysQuote || arg.isEmpty();
    for (QChar c : arg)
        if (reserved.contains(c)) quote = true;
    QString out;
    out.reserve(arg.size() + 8);
    if (quote) out += u'"';
    for (QChar c : arg) {
        if (c == u'%') out += u'%';
        else if (quote && (c == u'"' || c == u'`' || c == u'$' || c == u'\\')) out += u'\\';
        out += c;
    }
    if (quote) out += u'"';
    return out;
}

QString DesktopStringValue(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\') out += QLatin1String("\\\\");
        else if (c == u'\n') out += QLatin1String("\\n");
        else if (c == u'\t') out += QLatin1String("\\t");
        else if (c == u'\r') out += QLatin1String("\\r");
        else if (c == u' ' && i == 0) out += QLatin1String("\\s");
        else out += c;
    }
    return out;
}

QString ShellSingleQuote(const QString& text) {
    QString out = text;
    out.replace(u'\'', QLatin1String("'\\''"));
    return u'\'' + out + u'\'';
}

QString ShellMenuFilePath(ShellMenuStore store, const ShellMenuEntry& entry, const ShellMenuRoots& roots) {
    if (IsScriptStore(store)) {
        // The script's file name is what the menu shows.
        const QString name = MenuCaptionText(entry.caption);
        if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') || name.contains(QChar(0)))
            return {};
        return store == ShellMenuStore::Nautilus ? roots.dataHome + QStringLiteral("/nautilus/scripts/") + name
                                                 : roots.configHome + QStringLiteral("/caja/scripts/") + name;
    }
    if (!IsPlainVerb(entry.verb)) return {};
    switch (store) {
    case ShellMenuStore::Dolphin: return roots.dataHome + QStringLiteral("/kio/servicemenus/") + entry.verb + QStringLiteral(".desktop");
    case ShellMenuStore::Nemo: return roots.dataHome + QStringLiteral("/nemo/actions/") + entry.verb + QStringLiteral(".nemo_action");
    case ShellMenuStore::FileManagerActions:
        return roots.dataHome + QStringLiteral("/file-manager/actions/") + entry.verb + QStringLiteral(".desktop");
    case ShellMenuStore::Thunar: return roots.dataHome + QStringLiteral("/Thunar/sendto/") + entry.verb + QStringLiteral(".desktop");
    default: return {};
    }
}

bool SetShellMenu(const ShellMenuEntry& entry, bool add, const QString& programPath, const ShellMenuRoots& roots) {
    if (roots.dataHome.isEmpty() || roots.configHome.isEmpty()) return false;
    if (add) {
        if (!QDir::isAbsolutePath(programPath) || programPath.contains(QChar(0))) return false;
        bool all = true;
        for (ShellMenuStore store : kShellMenuStores) all = AddToStore(store, entry, programPath, roots) && all;
        return all;
    }
    bool held = false, all = true;
    for (ShellMenuStore store : kShellMenuStores) {
        const QString path = ShellMenuFilePath(store, entry, roots);
        if (path.isEmpty() || WhoHolds(path, MarkerFor(store, entry)) != Holder::Us) continue;
        held = true;
        if (::unlink(QFile::encodeName(path).constData()) != 0) all = false;
    }
    return held && all;
}

bool SetShellMenu(const ShellMenuEntry& entry, bool add) {
    QString program;
    if (add) {
        program = GetExePath();
        // A path that is not valid in the locale's encoding cannot be written back exactly:
        // every entry would name a program that does not exist, so adding fails instead.
        char real[PATH_MAX];
        if (!::realpath("/proc/self/exe", real) || QFile::encodeName(program) != QByteArray(real)) return false;
    }
    return SetShellMenu(entry, add, program, DefaultShellMenuRoots());
}
