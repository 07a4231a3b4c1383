// SPDX-License-Identifier: GPL-3.0-or-later
#include "menu_script.h"

#include "menu_text.h"

namespace {

// The file manager lists the selection in its environment twice: as paths, one a line
// (a name holding a line break reads as other paths), and as URIs, one a line, where
// every byte of a name that is not plainly safe is spelt %XX, a line break %0A. The
// script's arguments are no better: GLib runs them through its "%" code expansion. So
// the names come from the URIs, decoded in POSIX sh (printf's %b takes \0ooo escapes);
// anything that does not name a local file exactly is refused and the user told.
// Folders are left out as in the other stores, unless the entry is for folders too; an
// entry for the whole selection gathers the names as the positional parameters and
// starts the program once with all of them, in the selection's order.
//
// bash, which is /bin/sh on some systems, matches and cuts text by the characters of the
// locale's encoding, and in a UTF-8 locale garbles bytes that are no valid UTF-8 there (a
// GBK or Shift-JIS name, a backslash beside such a byte). So all the text work is done on
// bytes, in the C locale; what the script starts gets the user's locale back.
constexpr char kScriptBody[] = R"SH(nl='
'
kest_lc=${LC_ALL-} kest_lcset=${LC_ALL+x}
LC_ALL=C
kest_user_locale() {
	if [ -n "$kest_lcset" ]; then LC_ALL=$kest_lc; else unset LC_ALL; fi
}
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
set --
IFS=$nl
for u in $@URIS@; do
	if ! kest_path "$u"; then
		refused=$refused$nl$u
@TAKE@
	fi
done
@RUN_ALL@if [ -n "$refused" ]; then
	msg="以下项目不是本机文件，或名称无法原样传递，未处理：$refused"
	kest_gvariant "$title"
	t=$r
	kest_gvariant "$msg"
	(kest_user_locale; exec gdbus call --session --timeout 10 --dest org.freedesktop.Notifications \
		--object-path /org/freedesktop/Notifications --method org.freedesktop.Notifications.Notify \
		"$t" 0 '""' "$t" "$r" '[]' '{}' 10000) >/dev/null 2>&1 ||
		printf '%s: %s\n' "$title" "$msg" >&2
fi
wait
)SH";

} // namespace

QString MenuScriptText(const MenuEntry& entry, const QString& markerLine, const QString& program, const char* urisVariable) {
    QString body = QString::fromUtf8(kScriptBody);
    body.replace(QLatin1String("@URIS@"), QLatin1String(urisVariable));
    const char* take = !entry.wholeSelection ? "\telif [ ! -d \"$f\" ]; then\n\t\t(kest_user_locale; exec \"$prog\"@SWITCH@ \"$f\") &"
                       : entry.folders   ? "\telse\n\t\tset -- \"$@\" \"$f\""
                                         : "\telif [ ! -d \"$f\" ]; then\n\t\tset -- \"$@\" \"$f\"";
    body.replace(QLatin1String("@TAKE@"), QLatin1String(take));
    body.replace(QLatin1String("@RUN_ALL@"),
                 entry.wholeSelection
                     ? QLatin1String("if [ $# -gt 0 ]; then\n\t(kest_user_locale; exec \"$prog\"@SWITCH@ \"$@\") &\nfi\n")
                     : QLatin1String(""));
    const QString commandSwitch = CommandSwitch(entry.command);
    body.replace(QLatin1String("@SWITCH@"), commandSwitch.isEmpty() ? QString() : u' ' + commandSwitch);
    return QStringLiteral("#!/bin/sh\n") + markerLine + QStringLiteral("\nprog=") + ShellSingleQuote(program) +
           QStringLiteral("\ntitle=") + ShellSingleQuote(MenuCaptionText(entry.caption)) + QLatin1Char('\n') + body;
}
