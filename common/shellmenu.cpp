// SPDX-License-Identifier: GPL-3.0-or-later
#include "shellmenu.h"

#include "atomic_file.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

ShellMenuEntry KestruneMenuEntry() { return {QStringLiteral("Kestrune"), QStringLiteral("&Kestrune"), ShellMenuEntry::Command::Plain, {}}; }

ShellMenuEntry PindlowMenuEntry(int number) {
    switch (number) {
    case 0: return {QStringLiteral("CalcMD5"), QStringLiteral("计算 &MD5"), ShellMenuEntry::Command::Plain, {}};
    case 2:
        // Checksum lists: the usual suffixes, and the names release folders give them.
        return {QStringLiteral("CheckMD5"), QStringLiteral("校验 &MD5 列表"), ShellMenuEntry::Command::Check,
                {QStringLiteral("*.md5"), QStringLiteral("*.md5sum"), QStringLiteral("*.sha1"), QStringLiteral("*.sha256"),
                 QStringLiteral("*.sha384"), QStringLiteral("*.sha512"), QStringLiteral("*.sfv"), QStringLiteral("MD5SUMS"),
                 QStringLiteral("SHA1SUMS"), QStringLiteral("SHA256SUMS"), QStringLiteral("SHA384SUMS"),
                 QStringLiteral("SHA512SUMS")}};
    default: return {QStringLiteral("CopyMD5"), QStringLiteral("复制 &MD5到剪贴板"), ShellMenuEntry::Command::Copy, {}};
    }
}

QList<ShellMenuEntry> PindlowMenuEntries(int box) {
    if (box == 0) return {PindlowMenuEntry(0), PindlowMenuEntry(2)};
    return {PindlowMenuEntry(1)};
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

// The switch between the program path and the file, with its leading space.
QString CommandArg(const ShellMenuEntry& entry) {
    switch (entry.command) {
    case ShellMenuEntry::Command::Copy: return QStringLiteral(" /Copy");
    case ShellMenuEntry::Command::Check: return QStringLiteral(" /Check");
    case ShellMenuEntry::Command::Plain: break;
    }
    return {};
}

// "prog" [/Copy|/Check] <fileCode>, escaped as a desktop-entry string value.
std::optional<QString> DesktopExec(const ShellMenuEntry& entry, const QString& program, const char* fileCode) {
    if (HasBareControl(program)) return std::nullopt;
    return DesktopStringValue(DesktopExecArg(program, true) + CommandArg(entry) + QLatin1Char(' ') + QLatin1String(fileCode));
}

// Name filters go into key-file lists and glob patterns as they are: only characters that
// need no escape in either and mean nothing to a glob are accepted.
bool IsPlainNameFilter(const QString& filter) {
    const QStringView name = filter.startsWith(u'*') ? QStringView(filter).mid(1) : QStringView(filter);
    if (name.isEmpty()) return false;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'.' && c != u'_' && c != u'-') return false;
    return true;
}

std::optional<QString> JoinedFilters(const ShellMenuEntry& entry, QString (*form)(const QString&)) {
    QString out;
    for (const QString& filter : entry.nameFilters) {
        if (!IsPlainNameFilter(filter)) return std::nullopt;
        const QString item = form(filter);
        if (item.isEmpty()) return std::nullopt;
        out += item + u';';
    }
    return out;
}

// Nemo's Extensions: each item matches every name that ends in it, ASCII case ignored, so
// "*.md5" becomes ".md5". A whole name cannot be anchored: "MD5SUMS" also matches
// "debian-MD5SUMS". Items that Nemo reads as its own words are refused.
QString NemoExtension(const QString& filter) {
    const QString item = filter.startsWith(u'*') ? filter.mid(1) : filter;
    static const QStringList words = {QStringLiteral("any"), QStringLiteral("dir"), QStringLiteral("none"),
                                      QStringLiteral("nodirs")};
    return words.contains(item, Qt::CaseInsensitive) ? QString() : item;
}

QString FmaBasename(const QString& filter) { return filter; }

// The file manager lists the selection in its environment twice: as paths, one a line
// (a name holding a line break reads as other paths), and as URIs, one a line, where
// every byte of a name that is not plainly safe is spelt %XX, a line break %0A. The
// script's arguments are no better: GLib runs them through its "%" code expansion. So
// the names come from the URIs, decoded in POSIX sh (printf's %b takes \0ooo escapes);
// anything that does not name a local file exactly is refused and the user told.
// Folders are left out as in the other stores.
constexpr char kScriptBody[] = R"SH(nl='
'
# Sets r to $1 with every $2 replaced by $3.
kest_replace() {
	r= kest_t=$1
	while :; do
		case $kest_t in
		*"$2"*) r=$r${kest_t%%"$2"*}$3; kest_t=${kest_t#*"$2"} ;;
		*) r=$r$kest_t; return 0 ;;
		esac
	done
}
# Sets r to $1 as a GVariant text string, which is how gdbus reads its arguments.
kest_gvariant() {
	kest_replace "$1" '\' '\\'
	kest_replace "$r" '"' '\"'
	kest_replace "$r" "$nl" '\n'
	r="\"$r\""
}
# Sets f to the local path that the URI $1 names, byte for byte. Fails for another
# scheme or host, a query or fragment, a broken escape, or an escaped NUL or "/".
kest_path() {
	case $1 in
	file:///*) kest_s=${1#file://} ;;
	file://localhost/*) kest_s=${1#file://localhost} ;;
	*) return 1 ;;
	esac
	case $kest_s in *[?#]*) return 1 ;; esac
	kest_b=
	while :; do
		case $kest_s in
		*%*)
			kest_replace "${kest_s%%\%*}" '\' '\\'
			kest_b=$kest_b$r
			kest_s=${kest_s#*%}
			case $kest_s in [0-9A-Fa-f][0-9A-Fa-f]*) ;; *) return 1 ;; esac
			kest_h=${kest_s%"${kest_s#??}"}
			kest_s=${kest_s#??}
			kest_n=$((0x$kest_h))
			case $kest_n in 0|47) return 1 ;; esac
			kest_b=$kest_b\\0$((kest_n / 64))$((kest_n / 8 % 8))$((kest_n % 8))
			;;
		*)
			kest_replace "$kest_s" '\' '\\'
			kest_b=$kest_b$r
			break
			;;
		esac
	done
	# The dot keeps trailing line breaks, which command substitution would cut.
	f=$(printf '%b.' "$kest_b")
	f=${f%.}
}
refused=
set -f
IFS=$nl
for u in $@URIS@; do
	if ! kest_path "$u"; then
		refused=$refused$nl$u
	elif [ ! -d "$f" ]; then
		"$prog"@COPY@ "$f" &
	fi
done
if [ -n "$refused" ]; then
	msg="以下项目不是本机文件，或名称无法原样传递，未处理：$refused"
	kest_gvariant "$title"
	t=$r
	kest_gvariant "$msg"
	gdbus call --session --timeout 10 --dest org.freedesktop.Notifications \
		--object-path /org/freedesktop/Notifications --method org.freedesktop.Notifications.Notify \
		"$t" 0 '""' "$t" "$r" '[]' '{}' 10000 >/dev/null 2>&1 ||
		printf '%s: %s\n' "$title" "$msg" >&2
fi
wait
)SH";

QString ScriptText(const ShellMenuEntry& entry, const QString& program, const char* urisVariable) {
    QString body = QString::fromUtf8(kScriptBody);
    body.replace(QLatin1String("@URIS@"), QLatin1String(urisVariable));
    body.replace(QLatin1String("@COPY@"), CommandArg(entry));
    return QStringLiteral("#!/bin/sh\n") + ScriptMarker(entry) + QStringLiteral("\nprog=") + ShellSingleQuote(program) +
           QStringLiteral("\ntitle=") + ShellSingleQuote(MenuCaptionText(entry.caption)) + QLatin1Char('\n') + body;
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
        // Items are alternatives, so "nodirs" cannot narrow the names down: a folder whose
        // name matches is offered the entry too.
        const auto extensions =
            entry.nameFilters.isEmpty() ? QStringLiteral("nodirs;") : JoinedFilters(entry, NemoExtension);
        if (!extensions) return std::nullopt;
        return QStringLiteral("[Nemo Action]\nName=") + name + QStringLiteral("\nExec=") + *exec +
               QStringLiteral("\nSelection=s\nExtensions=") + *extensions + QStringLiteral("\nQuote=double\n") + marker +
               QLatin1Char('\n');
    }
    case ShellMenuStore::FileManagerActions: {
        const auto exec = DesktopExec(entry, program, "%f");
        if (!exec) return std::nullopt;
        // Basenames are globs, and a file must match both them and the type, which keeps
        // folders out; Matchcase=false compares both sides in lower case.
        QString names;
        if (!entry.nameFilters.isEmpty()) {
            const auto basenames = JoinedFilters(entry, FmaBasename);
            if (!basenames) return std::nullopt;
            names = QStringLiteral("Basenames=") + *basenames + QStringLiteral("\nMatchcase=false\n");
        }
        return QStringLiteral("[Desktop Entry]\nType=Action\nName=") + name +
               QStringLiteral("\nProfiles=main;\n") + marker +
               QStringLiteral("\n\n[X-Action-Profile main]\nMimeTypes=all/allfiles;\n") + names + QStringLiteral("Exec=") +
               *exec + QLatin1Char('\n');
    }
    case ShellMenuStore::Nautilus: return ScriptText(entry, program, "NAUTILUS_SCRIPT_SELECTED_URIS");
    case ShellMenuStore::Caja: return ScriptText(entry, program, "CAJA_SCRIPT_SELECTED_URIS");
    case ShellMenuStore::Thunar: {
        // Thunar offers a Send To entry for a file whose type its MimeType names exactly,
        // and for every file when there is none; there is no type that all others match.
        const auto exec = DesktopExec(entry, program, "%f");
        if (!exec) return std::nullopt;
        return QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\nName=") + name +
               QStringLiteral("\nExec=") + *exec + QLatin1Char('\n') + marker + QLatin1Char('\n');
    }
    }
    return std::nullopt;
}

mode_t StoreMode(ShellMenuStore store) {
    // KDE runs service menus outside the system folders only when they are executable.
    return store == ShellMenuStore::Dolphin || IsScriptStore(store) ? 0755 : 0644;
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

struct Removal {
    bool held = false; // a file of ours was there
    bool gone = true;  // and nothing of ours is left
    void Add(const Removal& other) {
        held = held || other.held;
        gone = gone && other.gone;
    }
};

Removal RemoveFromStore(ShellMenuStore store, const ShellMenuEntry& entry, const ShellMenuRoots& roots) {
    const QString path = ShellMenuFilePath(store, entry, roots);
    if (path.isEmpty() || WhoHolds(path, MarkerFor(store, entry)) != Holder::Us) return {};
    return {true, ::unlink(QFile::encodeName(path).constData()) == 0};
}

Removal RemoveEntry(const ShellMenuEntry& entry, const ShellMenuRoots& roots) {
    Removal all;
    for (ShellMenuStore store : kShellMenuStores) all.Add(RemoveFromStore(store, entry, roots));
    return all;
}

bool AddToStore(ShellMenuStore store, const ShellMenuEntry& entry, const QString& program, const ShellMenuRoots& roots) {
    // Where the entry would be offered for every file, an older file of ours must not stay.
    if (!ShellMenuStoreCarries(store, entry)) return RemoveFromStore(store, entry, roots).gone;
    const QString path = ShellMenuFilePath(store, entry, roots);
    if (path.isEmpty()) return false;
    const auto text = StoreText(store, entry, program);
    if (!text) return false;
    if (WhoHolds(path, MarkerFor(store, entry)) == Holder::Stranger) return false;
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    return WriteFileAtomically(path, text->toUtf8(), StoreMode(store));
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

bool ShellMenuStoreCarries(ShellMenuStore store, const ShellMenuEntry& entry) {
    return entry.nameFilters.isEmpty() || store == ShellMenuStore::Nemo || store == ShellMenuStore::FileManagerActions;
}

bool SetShellMenu(const QList<ShellMenuEntry>& entries, bool add, const QString& programPath, const ShellMenuRoots& roots) {
    if (roots.dataHome.isEmpty() || roots.configHome.isEmpty()) return false;
    if (add) {
        if (!QDir::isAbsolutePath(programPath) || programPath.contains(QChar(0))) return false;
        bool all = true;
        for (const ShellMenuEntry& entry : entries)
            for (ShellMenuStore store : kShellMenuStores) all = AddToStore(store, entry, programPath, roots) && all;
        return all;
    }
    Removal all;
    for (const ShellMenuEntry& entry : entries) all.Add(RemoveEntry(entry, roots));
    return all.held && all.gone;
}

bool SetShellMenu(const ShellMenuEntry& entry, bool add, const QString& programPath, const ShellMenuRoots& roots) {
    return SetShellMenu(QList<ShellMenuEntry>{entry}, add, programPath, roots);
}

bool SetShellMenu(const QList<ShellMenuEntry>& entries, bool add) {
    QString program;
    if (add) {
        program = GetExePath();
        // A path that is not valid in the locale's encoding cannot be written back exactly:
        // every entry would name a program that does not exist, so adding fails instead.
        char real[PATH_MAX];
        if (!::realpath("/proc/self/exe", real) || QFile::encodeName(program) != QByteArray(real)) return false;
    }
    return SetShellMenu(entries, add, program, DefaultShellMenuRoots());
}

bool SetShellMenu(const ShellMenuEntry& entry, bool add) { return SetShellMenu(QList<ShellMenuEntry>{entry}, add); }
