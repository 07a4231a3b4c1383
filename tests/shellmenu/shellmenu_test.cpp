// SPDX-License-Identifier: GPL-3.0-or-later
// Context-menu stores, read back the way each file manager reads them.
#include "kestrune_menu.h"
#include "menu_entries.h"
#include "menu_formats.h"
#include "menu_text.h"
#include "paths.h"
#include "pindlow_menu.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <optional>
#include <vector>

#include <cstdio>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Adds, refreshes and removes menu entries under a temporary folder, then reads the written files
// with small parsers and script runs made here and compares the result with the expected command
// lines. For a desktop file the path is key file, raw Exec value, unescaped string, argument list.
// For a script it is a real shell run whose stub program records its arguments. Both ends meet in
// Expected and ExpectedRuns. The test class shares one temporary folder and one pair of roots,
// which init() resets before every test row, so rows do not depend on each other.
extern char** environ;

namespace {

using Groups = QMap<QString, QMap<QString, QString>>;

// A missing or unreadable file and an empty one both give an empty array. Tests that must tell
// them apart ask QFileInfo::exists as well.
QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes the parent folders first, so tests can plant a file in a store folder that does not exist
// yet. A failed open is recorded as a test failure, but QVERIFY returns from this helper only, and
// the caller goes on.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Key-file groups with raw (still escaped) values.
Groups ReadKeyFile(const QString& path) {
    // Only the first "=" of a line splits it, so "Exec=prog a=b" gives the key "Exec" and the
    // value "prog a=b". The key is trimmed but the value is not, because blanks in a value matter
    // to the Exec parsers. A key given twice in a group keeps its last value.
    Groups groups;
    QString group;
    for (const QString& line : QString::fromUtf8(ReadBytes(path)).split(u'\n')) {
        // The group name is the line without its two brackets, hence the size less 2. Keys that
        // stand before any group header land under the empty group name.
        if (line.startsWith(u'[') && line.endsWith(u']')) group = line.mid(1, line.size() - 2);
        else if (const qsizetype eq = line.indexOf(u'='); eq > 0 && !line.startsWith(u'#'))
            groups[group][line.left(eq).trimmed()] = line.mid(eq + 1);
    }
    return groups;
}

// Desktop Entry string value: \s \n \t \r \\ only.
std::optional<QString> UnescapeString(const QString& raw) {
    // Escapes are taken in pairs from the left. The three raw characters \\n therefore give a
    // backslash and the letter n, not a line break, since the first two are used up together.
    QString out;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != u'\\') {
            out += raw[i];
            continue;
        }
        // A backslash as the last character has nothing to escape, so the whole value counts as
        // malformed. The same holds for an unknown letter after it, below. Callers get nullopt
        // instead of a guess at the text.
        if (++i == raw.size()) return std::nullopt;
        switch (raw[i].unicode()) {
        case 's': out += u' '; break;
        case 'n': out += u'\n'; break;
        case 't': out += u'\t'; break;
        case 'r': out += u'\r'; break;
        case '\\': out += u'\\'; break;
        default: return std::nullopt;
        }
    }
    return out;
}

// Exec split and field-code expansion as the Desktop Entry Specification defines them:
// %F gets every clicked file, %f exactly one.
std::optional<QStringList> DesktopArgv(const QString& rawExec, const QStringList& clicked) {
    // Two layers are undone in order: the string escapes of the key file first, then the quoting
    // of the Exec value. A "$" in a quoted program path is written \\$ in the file, becomes \$
    // after the first layer and "$" after the second. Swapping the layers would misread such
    // paths.
    const auto exec = UnescapeString(rawExec);
    if (!exec) return std::nullopt;
    // These characters may stand only inside a quoted argument. Meeting one in an unquoted word
    // makes the whole value malformed, so a writer that forgets to quote a path fails the test
    // even where a lenient launcher would cope.
    static const QString reserved = QStringLiteral("\t\n\"'\\><~|&;$*?#()`");
    QStringList argv;
    qsizetype i = 0;
    const QString& s = *exec;
    while (i < s.size()) {
        // Blanks between arguments are skipped one at a time, so a run of them makes no empty
        // argument. An empty argument can come only from a quoted "".
        if (s[i] == u' ') {
            ++i;
            continue;
        }
        QString arg;
        if (s[i] == u'"') {
            // The loop header has no end condition because only a closing quote may end the
            // argument. Reaching the end of the text first means the quote was left open, and the
            // value is refused.
            for (++i;; ++i) {
                if (i == s.size()) return std::nullopt;
                if (s[i] == u'"') break;
                if (s[i] == u'\\') {
                    // Inside quotes a backslash may stand only before a double quote, a backtick,
                    // a dollar sign or another backslash. The step to the next character happens
                    // here, so the append below adds the escaped character without its backslash.
                    if (++i == s.size() || !QStringLiteral("\"`$\\").contains(s[i])) return std::nullopt;
                } else if (s[i] == u'`' || s[i] == u'$') {
                    return std::nullopt;
                }
                arg += s[i];
            }
            ++i;
            // A closing quote must end the argument. Text such as "a"b, which a shell would join
            // into one word, is refused here.
            if (i < s.size() && s[i] != u' ') return std::nullopt;
            // Field codes are not allowed within quotes, but a doubled percent sign is. Each pair
            // is first parked as the byte 0x01, so a percent sign still there belongs to a code
            // and the value is refused. For example 100%% becomes 100 plus 0x01 and passes, while
            // 100%f keeps its sign and fails.
            if (arg.contains(u'%') && arg.replace(QLatin1String("%%"), QLatin1String("\x01")).contains(u'%')) return std::nullopt;
            // The parked pairs come back as single percent signs, so 100%% in the Exec value
            // reaches the program as 100%.
            argv << arg.replace(u'\x01', u'%');
            continue;
        }
        while (i < s.size() && s[i] != u' ') {
            if (reserved.contains(s[i])) return std::nullopt;
            arg += s[i++];
        }
        // A field code counts only when it is the whole word. With two clicked files a %f word
        // fails the second test, falls through to the percent check and gives nullopt. That is why
        // DesktopRuns hands over one file at a time for %f entries.
        if (arg == u"%F") argv << clicked;
        else if (arg == u"%f" && clicked.size() == 1) argv << clicked;
        else if (arg.replace(QLatin1String("%%"), QLatin1String("\x01")).contains(u'%')) return std::nullopt;
        else argv << arg.replace(u'\x01', u'%');
    }
    return argv;
}

std::optional<QStringList> DesktopArgv(const QString& rawExec, const QString& clicked) {
    return DesktopArgv(rawExec, QStringList{clicked});
}

// The runs a launcher makes for several clicked files: one with them all for %F, one per
// file for %f, as the Desktop Entry Specification and the file-manager actions have it.
std::optional<QList<QStringList>> DesktopRuns(const QString& rawExec, const QStringList& clicked) {
    // With clicked files a and b, "prog %F" gives the single run [prog, a, b], and "prog %f" gives
    // the two runs [prog, a] and [prog, b]. The runs keep the order of the clicked files.
    QList<QStringList> runs;
    // A value whose escapes are malformed counts as empty here and so takes the %F way.
    // DesktopArgv then meets the same malformed value and returns nullopt, so the error is not
    // lost.
    const bool each = UnescapeString(rawExec).value_or(QString()).split(u' ').contains(QStringLiteral("%f"));
    for (const QStringList& files : each ? [&] {
             QList<QStringList> one;
             for (const QString& c : clicked) one << QStringList{c};
             return one;
         }()
                                         : QList<QStringList>{clicked}) {
        // One run that cannot be parsed makes the whole answer nullopt. A comparison with the
        // expected runs then fails as a whole and cannot succeed on the part that did parse.
        const auto argv = DesktopArgv(rawExec, files);
        if (!argv) return std::nullopt;
        runs << *argv;
    }
    return runs;
}

// Words as GLib's g_shell_parse_argv splits them (Nemo spawns its expanded Exec that way).
std::optional<QStringList> GShellSplit(const QString& s) {
    // The flag inWord is kept apart from the text of the word, because a quoted empty string is a
    // word too: '' must give one empty argument. Quoted and plain pieces that touch join into one
    // word, so a"b c"'d' gives the single word "ab cd".
    QStringList argv;
    QString word;
    bool inWord = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inWord) argv << word;
            word.clear();
            inWord = false;
        } else if (c == u'\'') {
            // Single quotes have no escapes, so the next single quote closes the piece, whatever
            // stands between. Setting i to the closing quote makes the outer loop go on right
            // after it.
            const qsizetype end = s.indexOf(u'\'', i + 1);
            if (end < 0) return std::nullopt;
            word += s.mid(i + 1, end - i - 1);
            i = end;
            inWord = true;
        } else if (c == u'"') {
            for (++i;; ++i) {
                if (i == s.size()) return std::nullopt;
                if (s[i] == u'"') break;
                // Inside double quotes a backslash is dropped only before the listed characters.
                // Before any other it is plain text, so "\n" written as two characters stays a
                // backslash and an n.
                if (s[i] == u'\\' && i + 1 < s.size() && QStringLiteral("\"\\`$\n").contains(s[i + 1])) {
                    // An escaped line break vanishes altogether, as a line continuation does in a
                    // shell. The other escaped characters are added without their backslash.
                    if (s[++i] != u'\n') word += s[i];
                } else {
                    word += s[i];
                }
            }
            inWord = true;
        } else if (c == u'\\') {
            // Outside quotes a backslash takes the next character literally, whatever it is, blank
            // included. At the very end there is nothing to take, and the line is malformed.
            if (++i == s.size()) return std::nullopt;
            if (s[i] != u'\n') word += s[i];
            inWord = true;
        } else if (c == u'#' && !inWord) {
            // A "#" at the start of a word begins a comment and the rest of the text is dropped.
            // Within a word it is an ordinary character, handled by the last branch.
            break;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) argv << word;
    return argv;
}

// Nemo: unescape the value, expand its %-tokens (no escape for a literal "%"; scanning
// restarts after each insertion), put each clicked path in double quotes for
// Quote=double, %F's paths separated by blanks.
std::optional<QStringList> NemoArgv(const QString& rawExec, const QStringList& clicked) {
    // The order follows the launcher: string escapes, then %F expansion, then the shell split. The
    // quotes put round the clicked paths are thus read by GShellSplit and must survive it, which
    // is why the paths are escaped before they are quoted.
    auto exec = UnescapeString(rawExec);
    if (!exec) return std::nullopt;
    QStringList each;
    for (QString one : clicked) {
        // The backslash has to come first in this list. Were it last, the backslashes just put
        // before quotes, dollars and backticks would be doubled themselves. With this order a"b$
        // becomes a\"b\$.
        for (const char* c : {"\\", "\"", "$", "`"}) one.replace(QLatin1String(c), QLatin1String("\\") + QLatin1String(c));
        each << u'"' + one + u'"';
    }
    const QString quoted = each.join(u' ');
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = exec->indexOf(u'%', from);
        // A percent sign that is not followed by a token letter ends the search, and everything
        // from there on stays as it is. Later tokens are then not expanded either.
        if (at < 0 || at + 1 >= exec->size() || !QStringLiteral("FUPfpND").contains((*exec)[at + 1])) break;
        if ((*exec)[at + 1] != u'F') return std::nullopt; // no other token belongs in our entries
        // The two characters of the token give way to all the quoted paths at once.
        exec->replace(at, 2, quoted);
        // The search goes on behind the inserted text. A clicked file named 100%F.txt would
        // otherwise have the %F in its own name expanded.
        from = at + quoted.size();
    }
    return GShellSplit(*exec);
}
std::optional<QStringList> NemoArgv(const QString& rawExec, const QString& clicked) {
    return NemoArgv(rawExec, QStringList{clicked});
}

bool DesktopFileValid(const QString& path, QString* output) {
    QProcess p;
    // Joining the two output channels puts whatever the validator prints into one text, which the
    // tests show when a check fails.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("desktop-file-validate"), {path});
    p.waitForFinished(30000);
    *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && !output->contains(QLatin1String("error"));
}

bool DesktopFileValidates(const QString& dir, const QString& rawExec, QString* output) {
    // The raw Exec value goes into a minimal file whose other keys are plain, so a complaint
    // points at the Exec value. It is written without further escaping because ExecOf returns it
    // still escaped.
    const QString path = dir + QStringLiteral("/validate-me.desktop");
    WriteBytes(path, "[Desktop Entry]\nType=Application\nName=Check\nExec=" + rawExec.toUtf8() + "\n");
    const bool valid = DesktopFileValid(path, output);
    QFile::remove(path);
    return valid;
}

// A stand-in program: each run writes its arguments, NUL-terminated, to a file of its own.
void WriteStub(const QString& path) {
    // The stub names its record after its own process id, so runs that overlap do not write to the
    // same file. NUL ends each argument because a file name may hold any other byte but the slash,
    // line breaks included. KEST_REC_DIR must name an existing folder in the stub's environment.
    WriteBytes(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$KEST_REC_DIR/$$\"\n");
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0755) == 0);
}

// Each recorded run's arguments as bytes, runs in a fixed order (they start at once).
QList<QByteArrayList> RecordedRuns(const QString& recDir) {
    QList<QByteArrayList> runs;
    for (const QFileInfo& fi : QDir(recDir).entryInfoList(QDir::Files)) {
        // The text ends with a NUL, so splitting a record of a and b gives "a", "b" and an empty
        // last piece. That piece is removed below. A run without arguments leaves an empty record,
        // which splits into one empty piece and ends as an empty list.
        QByteArrayList args = ReadBytes(fi.filePath()).split('\0');
        args.removeLast();
        runs << args;
    }
    // The records are named by process id, so their order on disk says nothing. Tests sort the
    // runs they expect in the same way before they compare.
    std::sort(runs.begin(), runs.end());
    return runs;
}

// A local path as a file URI the way GLib writes one (g_filename_to_uri): every byte
// outside its safe set as %XX.
QByteArray FileUri(const QByteArray& path) {
    // The slash is in this set, so a path keeps its shape in the URI. The percent sign is not, so
    // a literal one becomes %25 and a blank becomes %20.
    static const QByteArray safe("!$&'()*+,-./:=@_~");
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out("file://");
    for (char c : path) {
        // A plain char may be negative for bytes from 0x80 up, and shifting it would give a wrong
        // table index. As an unsigned value 0xFF gives the indexes 15 and 15, hence %FF.
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || safe.contains(c)) out += c;
        else out += QByteArray("%") + hex[u >> 4] + hex[u & 15];
    }
    return out;
}

// An argument as GLib hands it to the script: its command line goes through the
// desktop-entry "%" code expansion, which drops the codes.
QByteArray GLibExpanded(const QByteArray& arg) {
    // A doubled sign becomes one, any other code disappears with its letter, and a lone sign at
    // the end disappears too. The name "100%F %f x.bin" comes out as "100  x.bin", which names
    // another file, so the selection variables must be what tells the script the real name.
    QByteArray out;
    for (qsizetype i = 0; i < arg.size(); ++i) {
        if (arg[i] != '%') out += arg[i];
        else if (++i < arg.size() && arg[i] == '%') out += '%';
    }
    return out;
}

// A GVariant text string as the script quotes it for gdbus; nullopt when malformed.
std::optional<QByteArray> GVariantString(const QByteArray& text) {
    // The text must be at least the two quotes themselves. Without the size check a single quote
    // character would count as both the opening and the closing one.
    if (text.size() < 2 || !text.startsWith('"') || !text.endsWith('"')) return std::nullopt;
    QByteArray out;
    for (qsizetype i = 1; i + 1 < text.size(); ++i) {
        // A bare quote inside would end the string early for gdbus, so text holding one is
        // malformed.
        if (text[i] == '"') return std::nullopt;
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // The character after the backslash must come before the closing quote. In "a\" the
        // backslash would escape the closing quote itself, so the index reaches the last position
        // and the string is refused.
        if (++i + 1 >= text.size()) return std::nullopt;
        if (text[i] == 'n') out += '\n';
        else if (text[i] == '\\' || text[i] == '"') out += text[i];
        else return std::nullopt;
    }
    return out;
}

// Empties a folder by bytes: QDir cannot remove names that are not valid UTF-8.
void EmptyTree(const QString& root) {
    ::nftw(QFile::encodeName(root).constData(),
           [](const char* path, const struct stat*, int, struct FTW* at) { return at->level > 0 ? std::remove(path) : 0; }, 16,
           FTW_DEPTH | FTW_PHYS);
}

// The outcome of one script run as RunScript saw it: the exit status and the bytes the script
// wrote to standard error.
struct ScriptRun {
    // Stays -1 when the process could not be started or was ended by a signal, so a comparison
    // with 0 fails in both cases.
    int status = -1;
    QByteArray err;
};

// The shells /bin/sh is on the desktops we know: dash (Debian, Ubuntu) and bash
// (Fedora, Arch), which runs in its POSIX mode when called as sh; and bash as such.
struct Shell {
    // One way of starting a shell. The path is the program executed, while the first item of argv
    // is the name it is told it has, and that name alone puts bash into its POSIX mode when it is
    // "sh". The label is used in test row names.
    const char* name;
    const char* path;
    QByteArrayList argv; // before the script
};
// The first item is the one RunScript takes by default. The tests that care about differences
// between shells go through the whole table. Each listed path must exist on the test machine, or
// the run ends with status 127.
const Shell kShells[] = {{"dash", "/bin/dash", {"sh"}},
                         {"bash as sh", "/bin/bash", {"sh"}},
                         {"bash --posix", "/bin/bash", {"bash", "--posix"}},
                         {"bash", "/bin/bash", {"bash"}}};

// Runs a context-menu script as the file manager does, with environment values and
// arguments as raw bytes (names need not be valid UTF-8), in a UTF-8 locale unless vars
// say otherwise (a null value unsets). Its working folder is errFile's.
ScriptRun RunScript(const QString& script, const QByteArrayList& args, QList<QPair<QByteArray, QByteArray>> vars,
                    const QString& errFile, const Shell& shell = kShells[0]) {
    // The defaults go to the front because the last value given for a name wins below. A caller
    // that passes its own LC_ALL thus overrides the null one set here.
    vars.prepend({"LC_ALL", {}});
    vars.prepend({"LC_CTYPE", {}});
    vars.prepend({"LANG", "C.UTF-8"});
    std::vector<QByteArray> env;
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        bool replaced = false;
        // The "=" is part of the comparison so that LANG replaces only LANG= and leaves LANGUAGE=
        // alone.
        for (const auto& v : vars) replaced |= entry.startsWith(v.first + '=');
        if (!replaced) env.push_back(entry);
    }
    for (auto v = vars.begin(); v != vars.end(); ++v) {
        // A name may be in the list twice, once as a default and once from the caller. Only its
        // last value is exported, since two entries of one name would leave the choice to the
        // shell. A null value is left out altogether, while an empty one that is not null is
        // exported as empty.
        bool later = false;
        for (auto w = v + 1; w != vars.end(); ++w) later |= w->first == v->first;
        if (!later && !v->second.isNull()) env.push_back(v->first + '=' + v->second);
    }
    std::vector<QByteArray> argvBytes(shell.argv.begin(), shell.argv.end());
    argvBytes.push_back(QFile::encodeName(script));
    for (const QByteArray& a : args) argvBytes.push_back(a);
    // These vectors hold bare pointers into argvBytes and env. Neither of those may grow or change
    // from here until the child has called execve, or the pointers would dangle.
    std::vector<char*> argv, envp;
    for (QByteArray& a : argvBytes) argv.push_back(a.data());
    for (QByteArray& e : env) envp.push_back(e.data());
    // execve finds the end of both arrays by a null pointer.
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    // Both paths are encoded before the fork. The child then makes system calls only and allocates
    // no memory between fork and execve.
    const QByteArray errPath = QFile::encodeName(errFile), cwd = QFile::encodeName(QFileInfo(errFile).absolutePath());
    ScriptRun run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Standard error goes to the file, emptied first, so a second run with the same errFile
        // does not show the messages of the first.
        const int fd = ::open(errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Status 126 means the child could not set itself up, and 127 below that the shell could
        // not be executed. Both differ from the 0 the tests ask for, so neither is taken for a run
        // that worked.
        if (fd < 0 || ::dup2(fd, 2) < 0 || ::chdir(cwd.constData()) != 0) ::_exit(126);
        ::execve(shell.path, argv.data(), envp.data());
        ::_exit(127);
    }
    if (pid < 0) return run;
    int status = 0;
    // Only a normal exit sets the status. The error text is read after the wait, when the script
    // has ended.
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.err = ReadBytes(errFile);
    return run;
}

// A file manager that runs scripts, with the names of the two environment variables in which it
// passes the selection: one line per item, as URIs and as local paths.
struct ScriptStore {
    const char* name;
    MenuStore store;
    const char* urisVariable;
    const char* pathsVariable;
};
// The storeIndex column of scriptSelection is an index into this table.
const ScriptStore kScriptStores[] = {
    {"Nautilus", MenuStore::Nautilus, "NAUTILUS_SCRIPT_SELECTED_URIS", "NAUTILUS_SCRIPT_SELECTED_FILE_PATHS"},
    {"Caja", MenuStore::Caja, "CAJA_SCRIPT_SELECTED_URIS", "CAJA_SCRIPT_SELECTED_FILE_PATHS"}};

// Gives the permission bits including set-user-id, set-group-id and sticky, so a comparison with
// 0755 also shows that none of these is set. A path that cannot be examined gives -1, which equals
// no mode.
int Mode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// The program comes first, then the switch if the command has one, then the files. A command that
// is none of the three below gets no switch, as with the plain calculation.
QStringList Expected(const MenuEntry& entry, const QString& prog, const QStringList& files) {
    QStringList args{prog};
    if (entry.command == MenuEntry::Command::Copy) args << QStringLiteral("/Copy");
    if (entry.command == MenuEntry::Command::Check) args << QStringLiteral("/Check");
    if (entry.command == MenuEntry::Command::Create) args << QStringLiteral("/Create");
    return args << files;
}
QStringList Expected(const MenuEntry& entry, const QString& prog, const QString& file) {
    return Expected(entry, prog, QStringList{file});
}
// The runs the program must get for the selected files: one with them all for an entry
// of the whole selection, else one each.
QList<QStringList> ExpectedRuns(const MenuEntry& entry, const QString& prog, const QStringList& files) {
    // For files a and b an entry of the whole selection gives one list with both, and any other
    // entry gives two lists in the order of the files. Callers that compare with recorded script
    // runs sort the result, as RecordedRuns does.
    if (entry.wholeSelection) return {Expected(entry, prog, files)};
    QList<QStringList> runs;
    for (const QString& f : files) runs << Expected(entry, prog, f);
    return runs;
}

// -1: the checker's entry; 0, 1, 2, 3: the tool's.
MenuEntry Entry(int number) { return number < 0 ? KestruneMenuEntry() : PindlowMenuEntry(number); }

// The checksum-list entry (2) goes only where the file manager can pick files by name.
bool Carried(MenuStore store, int entryNumber) {
    return entryNumber != 2 || store == MenuStore::Nemo || store == MenuStore::FileManagerActions;
}

// The stores whose Exec value follows the Desktop Entry rules, so DesktopRuns can read them. Nemo
// is left out because it expands and splits its value differently and is checked through NemoArgv.
// The names must be those that ExecOf knows.
const std::pair<const char*, MenuStore> kDesktopStores[] = {
    {"Dolphin", MenuStore::Dolphin}, {"FileManagerActions", MenuStore::FileManagerActions}, {"Thunar", MenuStore::Thunar}};

// A key-file string list (no item of ours needs the "\;" escape).
QStringList KeyList(const QString& raw) { return UnescapeString(raw).value_or(QString()).split(u';', Qt::SkipEmptyParts); }

// Only A to Z change, by the fixed distance of 32. QString::toLower would fold letters outside
// ASCII too and so match names that this rule keeps apart.
QString AsciiLower(QString text) {
    for (QChar& c : text)
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
    return text;
}

// GLib's g_pattern_match_simple: "*" any run of characters, "?" exactly one.
bool GlobMatch(QStringView pattern, QStringView text) {
    // Remembers the last "*" and the place in the text where its rest was last tried. For "*.md5"
    // against "a.md5.md5" the first ".md5" matches too early, with text left over. The search then
    // returns to the star and lets it swallow one character more, until the second ".md5" ends
    // both.
    qsizetype p = 0, t = 0, star = -1, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            // The star first stands for nothing. Older stars need no memory, since whatever they
            // could swallow the latest one can swallow as well.
            star = p++;
            resume = t;
        } else if (star >= 0) {
            // On a mismatch the star takes one more character and the rest of the pattern is tried
            // again from there. resume only grows, so the loop comes to an end.
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    // The text is used up here, and trailing stars have been skipped because they may stand for
    // nothing. Anything else left in the pattern means no match.
    return p == pattern.size();
}

// Whether Nemo offers the action for one selected item named name. Every Extensions item
// is an alternative: "any" alone is everything, "dir", "nodirs" and "none" are its words,
// anything else must end the name, ASCII case ignored. Mimetypes would need the file's
// type, which our entries never ask for: no answer then.
std::optional<bool> NemoOffers(const QString& actionFile, const QString& name, bool isDir) {
    const QMap<QString, QString> keys = ReadKeyFile(actionFile).value(QStringLiteral("Nemo Action"));
    // No answer is not the same as "not offered": the tests compare with a set optional, so
    // nullopt fails them for either expectation.
    if (!keys.contains(QStringLiteral("Extensions")) || keys.contains(QStringLiteral("Mimetypes"))) return std::nullopt;
    const QStringList extensions = KeyList(keys.value(QStringLiteral("Extensions")));
    if (extensions == QStringList{QStringLiteral("any")}) return true;
    const QString lower = AsciiLower(name);
    // One matching item is enough. A list name is tested as an ending like any suffix, so
    // "ubuntu-SHA256SUMS" matches the item "SHA256SUMS", and a folder called "lists.md5" matches
    // ".md5".
    for (const QString& ext : extensions) {
        bool matches;
        if (ext == u"dir") matches = isDir;
        else if (ext == u"nodirs") matches = !isDir;
        else if (ext == u"none") matches = !lower.contains(u'.');
        else matches = lower.endsWith(AsciiLower(ext));
        if (matches) return true;
    }
    return false;
}

// Whether the file-manager actions (caja-actions, FileManager-Actions, PCManFM) offer the
// action's one profile for one selected item: its MimeTypes and its Basenames must both
// match. Basenames are globs, "*" when absent; Matchcase (true when absent) false compares
// in lower case. Only the type words that need no type detection are understood.
std::optional<bool> FmaOffers(const QString& actionFile, const QString& name, bool isDir) {
    const Groups groups = ReadKeyFile(actionFile);
    const QStringList profiles = KeyList(groups.value(QStringLiteral("Desktop Entry")).value(QStringLiteral("Profiles")));
    // With several profiles the answer would depend on which one is chosen, so anything but one
    // profile gives no answer.
    if (profiles.size() != 1) return std::nullopt;
    const QMap<QString, QString> profile = groups.value(QStringLiteral("X-Action-Profile ") + profiles.first());
    if (!profile.contains(QStringLiteral("Exec"))) return std::nullopt;
    bool typeMatches = false;
    // A profile without MimeTypes is taken as "*", which accepts files and folders alike.
    for (const QString& type : profile.contains(QStringLiteral("MimeTypes")) ? KeyList(profile.value(QStringLiteral("MimeTypes")))
                                                                             : QStringList{QStringLiteral("*")}) {
        // An earlier match is kept, since the items are alternatives. An unknown type word ends
        // the search without an answer even after a match.
        if (type == u"all/allfiles") typeMatches = typeMatches || !isDir;
        else if (type == u"*" || type == u"*/*" || type == u"all/all") typeMatches = true;
        else return std::nullopt;
    }
    const QString matchCase = profile.value(QStringLiteral("Matchcase"), QStringLiteral("true"));
    // Any other spelling is refused, so a misspelt value shows up as a failed test and is not read
    // as one of the two.
    if (matchCase != u"true" && matchCase != u"false") return std::nullopt;
    const bool exact = matchCase == u"true";
    bool nameMatches = false;
    for (const QString& pattern : profile.contains(QStringLiteral("Basenames")) ? KeyList(profile.value(QStringLiteral("Basenames")))
                                                                                : QStringList{QStringLiteral("*")}) {
        // A leading "!" would turn the pattern into an exclusion, which this reader does not work
        // out, so it gives no answer.
        if (pattern.startsWith(u'!')) return std::nullopt;
        // With Matchcase false, "DISC.SHA512" and "*.sha512" are both lowered and match. With true
        // the name is compared as it stands.
        nameMatches = nameMatches || (exact ? GlobMatch(pattern, name) : GlobMatch(pattern.toLower(), name.toLower()));
    }
    // Both halves are needed. A folder named lists.md5 matches the pattern "*.md5" but not the
    // type all/allfiles, so the checksum-list action is not offered for it.
    return typeMatches && nameMatches;
}

// desktop-file-validate's complaints about path, less those that every file of that
// format draws: the file-manager actions' own Type and Profiles, and KDE's service type.
QStringList ValidatorComplaints(const QString& path, MenuStore store) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("desktop-file-validate"), {path});
    // A validator that cannot be started or does not end in time is reported as a complaint of its
    // own, so the test fails and does not pass for lack of output.
    if (!p.waitForFinished(30000)) return {QStringLiteral("desktop-file-validate did not run")};
    // The messages to be passed over, by store. A store not named below, such as Thunar's, has
    // none, and there every line of output counts as a complaint.
    QStringList formatOwn;
    if (store == MenuStore::FileManagerActions)
        formatOwn = {QStringLiteral("error: value \"Action\" for key \"Type\" in group \"Desktop Entry\" is not a registered type"),
                     QStringLiteral("error: file contains key \"Profiles\" in group \"Desktop Entry\", but keys extending")};
    if (store == MenuStore::Dolphin)
        formatOwn = {QStringLiteral("error: required key \"Name\" in group \"Desktop Entry\" is not present"),
                     QStringLiteral("error: key \"MimeType\" is present in group \"Desktop Entry\", but the type is \"Service\""),
                     QStringLiteral("error: key \"Actions\" is present in group \"Desktop Entry\", but the type is \"Service\"")};
    QStringList complaints;
    for (const QString& line : QString::fromUtf8(p.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        // The known text is looked for anywhere in the line, since the validator may put more text
        // around it.
        const bool known = std::any_of(formatOwn.begin(), formatOwn.end(), [&](const QString& f) { return line.contains(f); });
        if (!known) complaints << line;
    }
    // A bad exit status counts only where no message is expected. Files with expected errors make
    // the validator fail in any case, so there the lines alone decide.
    if (p.exitCode() != 0 && complaints.isEmpty() && formatOwn.isEmpty()) complaints << QStringLiteral("exit status not 0");
    return complaints;
}

} // namespace

// QtTest runs each private slot as a test, feeding it the rows of the slot of the same name with
// _data. Most tests hand the roots to the functions under test explicitly, so the real menu
// folders of the user are not touched.
class MenuEntriesTest : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    // Names two folders that init() does not make. A test can therefore show that a refused call
    // wrote nothing by checking that neither folder exists.
    MenuRoots roots;

    // Both helpers only join text. They make no folder and do not check that the path exists.
    QString Data(const QString& rel) const { return roots.dataHome + u'/' + rel; }
    QString Config(const QString& rel) const { return roots.configHome + u'/' + rel; }

    // Each store's file for the checker's entry, by the paths the file managers scan.
    QMap<QString, QString> KestruneFiles() const {
        // The paths are spelled out here and not taken from MenuFilePath, so a wrong path from
        // that function cannot agree with itself. Caja's file lies under the configuration root,
        // the other five under the data root.
        return {{QStringLiteral("Dolphin"), Data(QStringLiteral("kio/servicemenus/Kestrune.desktop"))},
                {QStringLiteral("Nemo"), Data(QStringLiteral("nemo/actions/Kestrune.nemo_action"))},
                {QStringLiteral("FileManagerActions"), Data(QStringLiteral("file-manager/actions/Kestrune.desktop"))},
                {QStringLiteral("Nautilus"), Data(QStringLiteral("nautilus/scripts/Kestrune"))},
                {QStringLiteral("Caja"), Config(QStringLiteral("caja/scripts/Kestrune"))},
                {QStringLiteral("Thunar"), Data(QStringLiteral("Thunar/sendto/Kestrune.desktop"))}};
    }

    // The checksum-list entry's files where it is written, and where it must never be.
    QMap<QString, QString> CheckFiles() const {
        // Only these two stores can filter by name. Together with CheckLeftOut they cover the same
        // six stores as KestruneFiles.
        return {{QStringLiteral("Nemo"), Data(QStringLiteral("nemo/actions/CheckMD5.nemo_action"))},
                {QStringLiteral("FileManagerActions"), Data(QStringLiteral("file-manager/actions/CheckMD5.desktop"))}};
    }
    QMap<QString, QString> CheckLeftOut() const {
        // The desktop files are named after the entry's verb, the scripts after its shown caption.
        // Tests use these paths both to plant older files and to check that none is written.
        return {{QStringLiteral("Dolphin"), Data(QStringLiteral("kio/servicemenus/CheckMD5.desktop"))},
                {QStringLiteral("Nautilus"), Data(QStringLiteral("nautilus/scripts/校验 MD5 列表"))},
                {QStringLiteral("Caja"), Config(QStringLiteral("caja/scripts/校验 MD5 列表"))},
                {QStringLiteral("Thunar"), Data(QStringLiteral("Thunar/sendto/CheckMD5.desktop"))}};
    }
    // Meant for the numbers -1 and 2. Any other number gives the checker's files as well.
    QMap<QString, QString> EntryFiles(int entryNumber) const { return entryNumber == 2 ? CheckFiles() : KestruneFiles(); }

    static QString ExecOf(const QString& store, const QString& path) {
        // Returns the raw value, still escaped, and an empty string when the file, group or key is
        // missing. Dolphin's Exec stands in the action's own group, whose name holds the verb, so
        // the first group with that prefix is taken. A store not named here is read as a plain
        // desktop entry, as Thunar's is.
        const Groups g = ReadKeyFile(path);
        if (store == u"Dolphin") {
            for (auto it = g.begin(); it != g.end(); ++it)
                if (it.key().startsWith(QLatin1String("Desktop Action "))) return it->value(QStringLiteral("Exec"));
            return {};
        }
        if (store == u"FileManagerActions") return g.value(QStringLiteral("X-Action-Profile main")).value(QStringLiteral("Exec"));
        if (store == u"Nemo") return g.value(QStringLiteral("Nemo Action")).value(QStringLiteral("Exec"));
        return g.value(QStringLiteral("Desktop Entry")).value(QStringLiteral("Exec"));
    }

private slots:
    // A program whose path the locale cannot decode would be written as a path that does
    // not exist: adding must fail and write nothing.
    void undecodableProgramPathIsRefused() {
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString data = scratch.path() + QStringLiteral("/data");
        // The folder name holds the byte 0xFF, which no UTF-8 text can hold; sh keeps it as is.
        QProcess run;
        // The shell makes the folder, copies the probe into it and runs it there, so the probe's
        // own path holds the odd byte. The folder is $1 and the probe $2, with the third item of
        // the list serving as $0. The two XDG variables keep the probe's stores inside the scratch
        // folder.
        run.start(QStringLiteral("sh"),
                  {QStringLiteral("-c"),
                   QStringLiteral("d=\"$1/bad$(printf '\\377')\" && mkdir \"$d\" && cp \"$2\" \"$d/probe\" && "
                                  "XDG_DATA_HOME=\"$1/data\" XDG_CONFIG_HOME=\"$1/config\" \"$d/probe\""),
                   QStringLiteral("sh"), scratch.path(), QStringLiteral(ADD_PROBE)});
        QVERIFY(run.waitForFinished(30000));
        // The steps are joined by &&, so exit code 0 shows that the folder and the copy were
        // really made. The "0" checked next is then the probe's answer to adding, not a shell
        // failure.
        QCOMPARE(run.exitCode(), 0);
        QCOMPARE(run.readAllStandardOutput().trimmed(), QByteArray("0"));
        QVERIFY(!QFileInfo::exists(data + QStringLiteral("/kio/servicemenus/Kestrune.desktop")));
        EmptyTree(scratch.path());
    }


    // Names that are not valid UTF-8 are more than QTemporaryDir can remove.
    void cleanupTestCase() { EmptyTree(tmp.path()); }

    // QtTest calls this before each data row. strangerFileSurvives also calls it directly, to
    // start afresh for each store within one row.
    void init() {
        QVERIFY(tmp.isValid());
        EmptyTree(tmp.path());
        roots = {tmp.path() + QStringLiteral("/data"), tmp.path() + QStringLiteral("/config")};
    }

    void captionText_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shown");
        QTest::newRow("checker") << KestruneMenuEntry().caption << QStringLiteral("Kestrune");
        QTest::newRow("calc") << PindlowMenuEntry(0).caption << QStringLiteral("计算 MD5");
        QTest::newRow("copy") << PindlowMenuEntry(1).caption << QStringLiteral("复制 MD5到剪贴板");
        QTest::newRow("check") << PindlowMenuEntry(2).caption << QStringLiteral("校验 MD5 列表");
        QTest::newRow("create") << PindlowMenuEntry(3).caption << QStringLiteral("生成 MD5 列表");
        // A doubled ampersand is one that is shown, and a single one marks the access key and is
        // dropped. So a&&b&c keeps its first ampersand and loses the second.
        QTest::newRow("doubled") << QStringLiteral("a&&b&c") << QStringLiteral("a&bc");
        QTest::newRow("trailing") << QStringLiteral("x&") << QStringLiteral("x");
    }
    void captionText() {
        QFETCH(QString, caption);
        QFETCH(QString, shown);
        QCOMPARE(MenuCaptionText(caption), shown);
    }

    // Odd program folders: each store must run exactly that program with exactly the file.
    void oddProgramPaths_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("entryNumber"); // -1 checker, 0/1 tool
        // Each name aims at one character that some layer treats specially: string escapes, Exec
        // quoting, field codes or the shell. The rows "percent" and "everything" hold a percent
        // sign and so test the refusal, while the others test that the program is found.
        const QList<QPair<const char*, QString>> folders = {
            {"space", QStringLiteral("Kest rune")},
            {"double quote", QStringLiteral("say \"hi\"")},
            {"single quote", QStringLiteral("it's")},
            {"dollar", QStringLiteral("$HOME ${x}")},
            {"backtick", QStringLiteral("`touch pwned`")},
            {"backslash", QStringLiteral("back\\slash \\\\ \\n")},
            {"percent", QStringLiteral("100%f %% %F")},
            {"semicolon", QStringLiteral("a;b & c | d")},
            {"newline", QStringLiteral("new\nline")},
            {"tab and hash", QStringLiteral("#tab\there")},
            {"cjk", QStringLiteral("哈希 工具")},
            {"everything", QStringLiteral(" lead'\"$`\\%;\n*?~<>()")},
        };
        for (const auto& [name, folder] : folders)
            for (int n : {-1, 0, 1, 2, 3})
                QTest::addRow("%s/%d", name, n) << folder << n;
    }
    // Two files are clicked: an entry of the whole selection gets both in one run, the
    // others one run each.
    void oddProgramPaths() {
        QFETCH(QString, folder);
        QFETCH(int, entryNumber);
        const MenuEntry entry = Entry(entryNumber);
        const QString prog = tmp.path() + u'/' + folder + QStringLiteral("/kestrune");
        WriteStub(prog);
        // The clicked names carry quotes, dollars, backticks and field codes of their own, so they
        // also test that text from the selection is not expanded again after it was inserted.
        const QString clicked = tmp.path() + QStringLiteral("/clicked files/it's \"q\" 100%f $x `y`.md5");
        const QString second = tmp.path() + QStringLiteral("/clicked files/-second 'two' %F \\ .bin");
        WriteBytes(clicked, "x");
        WriteBytes(second, "y");
        const QStringList both{clicked, second};
        // Nemo has no escape for "%": such a program gets no entries at all, so the result
        // still tells what the stores hold.
        if (prog.contains(u'%')) {
            QVERIFY(!AddMenuEntries({entry}, prog, roots));
            // A refusal must come before anything is written, so not even the root folders may
            // exist.
            QVERIFY(!QFileInfo::exists(roots.dataHome) && !QFileInfo::exists(roots.configHome));
            return;
        }
        QVERIFY(AddMenuEntries({entry}, prog, roots));

        for (const auto& [store, id] : kDesktopStores) {
            // For each store there are two possible outcomes: an entry it does not carry must have
            // left no file, and one it carries must parse to exactly the expected runs.
            const QString path = MenuFilePath(id, entry, roots);
            if (!Carried(id, entryNumber)) {
                QVERIFY2(!QFileInfo::exists(path), store);
                continue;
            }
            const QString exec = ExecOf(QLatin1String(store), path);
            QVERIFY2(!exec.isEmpty(), store);
            QCOMPARE(DesktopRuns(exec, both), std::optional(ExpectedRuns(entry, prog, both)));
            QString output;
            // The value is also given to the system's validator, since the parser above shows only
            // that this reading works out.
            QVERIFY2(DesktopFileValidates(tmp.path(), exec, &output), qPrintable(exec + u'\n' + output));
        }

        // Nemo offers an entry of one item (Selection=s) for a single selection only.
        const QString nemo = MenuFilePath(MenuStore::Nemo, entry, roots);
        const QString nemoSelection = ReadKeyFile(nemo).value(QStringLiteral("Nemo Action")).value(QStringLiteral("Selection"));
        // For an entry of one item the value "s" keeps Nemo from offering it on several files.
        // That is why such an entry is tried with one clicked file below, although its Exec holds
        // %F.
        QCOMPARE(nemoSelection, entry.wholeSelection ? QStringLiteral("notnone") : QStringLiteral("s"));
        if (entry.wholeSelection)
            QCOMPARE(NemoArgv(ExecOf(QStringLiteral("Nemo"), nemo), both), std::optional(Expected(entry, prog, both)));
        else
            QCOMPARE(NemoArgv(ExecOf(QStringLiteral("Nemo"), nemo), clicked), std::optional(Expected(entry, prog, clicked)));

        const QString recDir = tmp.path() + QStringLiteral("/runs");
        const QByteArray folderPath = QFile::encodeName(tmp.path()), clickedPath = QFile::encodeName(clicked),
                         secondPath = QFile::encodeName(second);
        for (const ScriptStore& store : kScriptStores) {
            if (!Carried(store.store, entryNumber)) {
                QVERIFY(!QFileInfo::exists(MenuFilePath(store.store, entry, roots)));
                continue;
            }
            // The records of the store before would otherwise be counted with this one's.
            QDir(recDir).removeRecursively();
            QDir().mkpath(recDir);
            // A folder in the selection is passed over, unless the entry is for folders too.
            const ScriptRun run = RunScript(
                MenuFilePath(store.store, entry, roots),
                {GLibExpanded(folderPath), GLibExpanded(clickedPath), GLibExpanded(secondPath)},
                {{"KEST_REC_DIR", QFile::encodeName(recDir)},
                 {store.urisVariable, FileUri(folderPath) + '\n' + FileUri(clickedPath) + '\n' + FileUri(secondPath) + '\n'},
                 {store.pathsVariable, folderPath + '\n' + clickedPath + '\n' + secondPath + '\n'}},
                tmp.path() + QStringLiteral("/stderr"));
            QCOMPARE(run.status, 0);
            QCOMPARE(run.err, QByteArray());
            // The temporary folder itself is the first selected item. An entry that takes folders
            // must pass it on, and the others must leave it out without a message.
            const QStringList given = entry.folders ? QStringList{tmp.path(), clicked, second} : both;
            QList<QByteArrayList> want;
            for (const QStringList& argv : ExpectedRuns(entry, prog, given)) {
                QByteArrayList args;
                // The stub records "$@", which does not hold the program's name, so the first item
                // of the expected list is cut off.
                for (const QString& a : argv.mid(1)) args << QFile::encodeName(a);
                want << args;
            }
            std::sort(want.begin(), want.end());
            QCOMPARE(RecordedRuns(recDir), want);
        }
    }

    // The scripts run on exactly the selected files, whatever their names hold, and
    // refuse (telling the user) what names no local file exactly.
    void scriptSelection_data() {
        QTest::addColumn<QByteArrayList>("files");    // made in the folder; a trailing "/" makes a folder
        QTest::addColumn<QByteArrayList>("selected"); // names in the folder, or URIs ({d}: the folder's URI path)
        QTest::addColumn<QByteArrayList>("runs");     // names the program must get, once each
        QTest::addColumn<bool>("refused");
        QTest::addColumn<int>("storeIndex");
        QTest::addColumn<int>("entryNumber");
        QTest::addColumn<int>("shell");
        // One kind of selection, independent of store, entry and shell. In files a folder must
        // come before what lies in it, since they are made in this order.
        struct Row {
            const char* name;
            QByteArrayList files, selected, runs;
            bool refused;
        };
        // Several rows place a sibling that a careless script would hit. Dropping the final line
        // break of "report\n" gives "report". The name 100%25.txt stands in its URI as
        // 100%2525.txt, and decoding twice would give 100%.txt. Accepting %2F would reach a/b, and
        // skipping %00 would reach cd. In each case the wrong result is a different path from the
        // one expected.
        const Row rows[] = {
            {"line break beside sibling", {"report\n", "report"}, {"report\n"}, {"report\n"}, false},
            {"percent codes", {"100%F %f x.bin"}, {"100%F %f x.bin"}, {"100%F %f x.bin"}, false},
            {"literal %25", {"100%25.txt"}, {"100%25.txt"}, {"100%25.txt"}, false},
            {"quotes", {"it's \"q\" `x` $y"}, {"it's \"q\" `x` $y"}, {"it's \"q\" `x` $y"}, false},
            {"backslashes", {"back\\slash \\n \\0101 \\c end"}, {"back\\slash \\n \\0101 \\c end"},
             {"back\\slash \\n \\0101 \\c end"}, false},
            {"blanks", {"  lead and trail  ", "\ttab\t"}, {"  lead and trail  ", "\ttab\t"},
             {"  lead and trail  ", "\ttab\t"}, false},
            {"not UTF-8", {"x\xff\xfe y.bin", "\xe9t\xe9"}, {"x\xff\xfe y.bin", "\xe9t\xe9"},
             {"x\xff\xfe y.bin", "\xe9t\xe9"}, false},
            {"ends in line breaks", {"tail\n\n", "\nhead", "tail", "head"}, {"tail\n\n", "\nhead"},
             {"tail\n\n", "\nhead"}, false},
            {"CJK", {"哈希 文件.txt"}, {"哈希 文件.txt"}, {"哈希 文件.txt"}, false},
            {"folder skipped", {"sub/", "a.bin"}, {"sub", "a.bin"}, {"a.bin"}, false},
            {"other schemes", {"report"}, {"sftp://host{d}/report", "trash:///report"}, {}, true},
            {"one of two refused", {"report", "other"}, {"report", "trash:///other"}, {"report"}, true},
            {"other host", {"report"}, {"file://otherhost{d}/report"}, {}, true},
            {"broken escapes", {"report", "bad%zz"}, {"file://{d}/bad%zz", "file://{d}/report%2", "file://{d}/report%"}, {},
             true},
            {"query or fragment", {"report"}, {"file://{d}/report?x", "file://{d}/report#x"}, {}, true},
            {"escaped slash and NUL", {"a/", "a/b", "c", "cd"}, {"file://{d}/a%2Fb", "file://{d}/c%00d"}, {}, true},
            {"hostile URI text", {}, {"sftp://h/\"$(touch x)\"\\n'`;&"}, {}, true},
            // Names in GBK or Shift-JIS hold bytes that are not UTF-8, some beside a
            // backslash (a trail byte may itself be 0x5C): bash cuts such text by the
            // locale's characters.
            {"backslashes around a GBK lead byte", {"a\\\xc4\\.txt", "a\\"}, {"a\\\xc4\\.txt"},
             {"a\\\xc4\\.txt"}, false},
            {"backslash inside a UTF-8 character", {"\xe4\\\xb8\xad", "\\\xe4\xb8\xad"}, {"\xe4\\\xb8\xad"},
             {"\xe4\\\xb8\xad"}, false},
            {"GBK trail byte 0x5C", {"\xc4\x5c", "\xd5\x5c\xce\xc4.txt"}, {"\xc4\x5c", "\xd5\x5c\xce\xc4.txt"},
             {"\xc4\x5c", "\xd5\x5c\xce\xc4.txt"}, false},
            {"Shift-JIS 0x5C trail bytes", {"\x95\x5c\x83\x5c.md5", "\x83\x5c\\n\n"}, {"\x95\x5c\x83\x5c.md5", "\x83\x5c\\n\n"},
             {"\x95\x5c\x83\x5c.md5", "\x83\x5c\\n\n"}, false},
            {"high byte before the end", {"x\xc4", "x\xc4.", "\xc4\n"}, {"x\xc4", "x\xc4.", "\xc4\n"},
             {"x\xc4", "x\xc4.", "\xc4\n"}, false},
        };
        // Each row runs for 2 stores, 4 entries and 4 shells, so 32 times. Entry 2 is not among
        // them, since the script stores do not carry it.
        for (const Row& r : rows)
            for (int store = 0; store < 2; ++store)
                for (int n : {-1, 0, 1, 3})
                    for (int shell = 0; shell < int(std::size(kShells)); ++shell)
                        QTest::addRow("%s/%s/%d/%s", r.name, kScriptStores[store].name, n, kShells[shell].name)
                            << r.files << r.selected << r.runs << r.refused << store << n << shell;
    }
    void scriptSelection() {
        QFETCH(QByteArrayList, files);
        QFETCH(QByteArrayList, selected);
        QFETCH(QByteArrayList, runs);
        QFETCH(bool, refused);
        QFETCH(int, storeIndex);
        QFETCH(int, entryNumber);
        QFETCH(int, shell);
        const ScriptStore& store = kScriptStores[storeIndex];
        const MenuEntry entry = entryNumber < 0 ? KestruneMenuEntry() : PindlowMenuEntry(entryNumber);
        const QString prog = tmp.path() + QStringLiteral("/prog/kestrune");
        WriteStub(prog);
        // A stand-in notifier: records its arguments; KEST_NOTE_STATUS makes it fail.
        const QString bin = tmp.path() + QStringLiteral("/bin");
        // The stub stands first in PATH, so a call to gdbus reaches it and no real notification
        // appears. It records its arguments as the program stub does, but in a folder of its own,
        // so that notices and program runs are counted apart.
        WriteBytes(bin + QStringLiteral("/gdbus"),
                   "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$KEST_NOTE_DIR/$$\"\n"
                   "exit \"${KEST_NOTE_STATUS:-0}\"\n");
        QVERIFY(::chmod(QFile::encodeName(bin + QStringLiteral("/gdbus")).constData(), 0755) == 0);
        // The script as adding writes it; writing it alone spares every row the flushes.
        const QString script = tmp.path() + QStringLiteral("/script");
        // An unset result means that the text cannot be made for this program path, so it is
        // checked before use.
        const auto text = MenuFileText(store.store, entry, prog);
        QVERIFY(text);
        WriteBytes(script, text->toUtf8());
        QVERIFY(::chmod(QFile::encodeName(script).constData(), 0755) == 0);

        // The folder's name holds a field code on purpose. After GLib's expansion "/sel 100%f dir"
        // becomes "/sel 100 dir", a folder that does not exist, so the arguments alone cannot lead
        // the script to the files.
        const QByteArray folder = QFile::encodeName(tmp.path()) + "/sel 100%f dir";
        QVERIFY(::mkdir(folder.constData(), 0755) == 0);
        for (const QByteArray& f : files) {
            // Plain system calls make the files because QFile and QDir take names as text, which
            // cannot hold the rows that are not UTF-8.
            const QByteArray p = folder + '/' + f;
            if (f.endsWith('/')) {
                QVERIFY(::mkdir(p.constData(), 0755) == 0);
            } else {
                // O_EXCL makes the row fail if two names of the table turn out to be the same
                // file, which would defeat the sibling rows.
                const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                QVERIFY2(fd >= 0, p.constData());
                ::close(fd);
            }
        }
        // The selection as the file manager gives it: URIs and local paths, one a line,
        // and the arguments after GLib's expansion.
        QByteArray uris, paths;
        QByteArrayList args, refusedUris;
        for (const QByteArray& item : selected) {
            if (item.contains("://")) {
                const QByteArray uri = QByteArray(item).replace("{d}", FileUri(folder).mid(7));
                uris += uri + '\n';
                args << GLibExpanded(uri);
                // In this table the items written as URIs are the ones the script must refuse.
                // They get no line in the list of local paths, and each must show up in the
                // message later.
                refusedUris << uri;
            } else {
                const QByteArray p = folder + '/' + item;
                uris += FileUri(p) + '\n';
                paths += p + '\n';
                args << GLibExpanded(p);
            }
        }
        const QString recDir = tmp.path() + QStringLiteral("/runs"), noteDir = tmp.path() + QStringLiteral("/notes");
        QVERIFY(QDir().mkpath(recDir) && QDir().mkpath(noteDir));
        // These values replace any that the test process inherited. PATH keeps the old folders
        // behind the stub's, since the script may need ordinary tools.
        QList<QPair<QByteArray, QByteArray>> vars = {{"KEST_REC_DIR", QFile::encodeName(recDir)},
                                                     {"KEST_NOTE_DIR", QFile::encodeName(noteDir)},
                                                     {"PATH", QFile::encodeName(bin) + ':' + qgetenv("PATH")},
                                                     {store.urisVariable, uris},
                                                     {store.pathsVariable, paths}};
        const QString errFile = tmp.path() + QStringLiteral("/stderr");
        const ScriptRun run = RunScript(script, args, vars, errFile, kShells[shell]);
        QCOMPARE(run.status, 0);

        // What the program is given, in the selection's order: every local item that is
        // not a folder, and folders too for an entry that takes them.
        QByteArrayList given;
        // A folder is known by its trailing slash in the files column: "sub" is selected and
        // "sub/" was made. The order of the selection is kept, since it matters for an entry that
        // gets all items in one run.
        for (const QByteArray& item : selected)
            if (!item.contains("://") && (entry.folders || !files.contains(item + '/'))) given << folder + '/' + item;
        // The runs column is written for entries that skip folders, so the cross-check is made for
        // those only.
        if (!entry.folders) {
            QByteArrayList sorted = given, listed;
            for (const QByteArray& name : runs) listed << folder + '/' + name;
            std::sort(sorted.begin(), sorted.end());
            std::sort(listed.begin(), listed.end());
            QCOMPARE(sorted, listed); // the table agrees with itself
        }
        const QByteArray commandSwitch = QFile::encodeName(CommandSwitch(entry.command));
        QList<QByteArrayList> want;
        // When everything selected was refused, nothing is expected to run, not even the program
        // without files.
        if (entry.wholeSelection && !given.isEmpty()) {
            QByteArrayList one;
            if (!commandSwitch.isEmpty()) one << commandSwitch;
            want << (one << given);
        }
        // The list is empty for an entry of the whole selection, whose single run was added above,
        // so the two ways do not add up.
        for (const QByteArray& path : entry.wholeSelection ? QByteArrayList() : given) {
            QByteArrayList one;
            if (!commandSwitch.isEmpty()) one << commandSwitch;
            want << (one << path);
        }
        std::sort(want.begin(), want.end());
        QCOMPARE(RecordedRuns(recDir), want);
        // RunScript makes this folder the script's working folder, so a "touch x" taken from the
        // hostile URI row would leave its file exactly here.
        QVERIFY(!QFileInfo::exists(tmp.path() + QStringLiteral("/x"))); // nothing in a name ran as a command

        const QList<QByteArrayList> notes = RecordedRuns(noteDir);
        if (!refused) {
            QCOMPARE(notes.size(), 0);
            QCOMPARE(run.err, QByteArray());
            return;
        }
        // Several refused items must share one notification: the row with broken escapes has three
        // bad URIs and still expects one call.
        QCOMPARE(notes.size(), 1);
        const QByteArrayList& call = notes.first();
        // The arguments are counted from the method's name. Eight follow it: application name,
        // replaced id, icon, summary, body, actions, hints and timeout, so the list is method + 9
        // long and the body stands at method + 5.
        const qsizetype method = call.indexOf("org.freedesktop.Notifications.Notify");
        QVERIFY2(call.first() == "call" && call.contains("--session") && call.contains("org.freedesktop.Notifications") &&
                     method > 0 && call.size() == method + 9,
                 call.join(' ').constData());
        // The body has to be a well-formed GVariant string, or gdbus would reject the call and the
        // user would see nothing. It is decoded first, so the URIs are compared as the user would
        // read them.
        const auto body = GVariantString(call[method + 5]);
        QVERIFY2(body, call[method + 5].constData());
        for (const QByteArray& uri : refusedUris) QVERIFY2(body->contains(uri), body->constData());

        // Where no notification can be shown, the message goes to stderr.
        QDir(recDir).removeRecursively();
        // The folder is made afresh so that the second run's records are not mixed with the
        // first's. The list of notices was already read and needs no such care.
        QVERIFY(QDir().mkpath(recDir));
        // The stub now ends with status 1, which stands for a desktop without a notification
        // service.
        vars.append(qMakePair(QByteArray("KEST_NOTE_STATUS"), QByteArray("1")));
        const ScriptRun fallback = RunScript(script, args, vars, errFile, kShells[shell]);
        QCOMPARE(fallback.status, 0);
        for (const QByteArray& uri : refusedUris) QVERIFY2(fallback.err.contains(uri), fallback.err.constData());
        // A failed notification must not change what the program is given, so the same runs are
        // expected again.
        QCOMPARE(RecordedRuns(recDir), want);
    }

    // The script decodes in the C locale; the program it starts gets the user's locale.
    void scriptKeepsUsersLocaleForProgram_data() {
        QTest::addColumn<int>("shell");
        QTest::addColumn<QByteArray>("lcAll"); // null: unset
        for (int shell = 0; shell < int(std::size(kShells)); ++shell) {
            // The null array makes RunScript leave LC_ALL out, while the empty but not null one in
            // the third row exports it as an empty value. The program must be able to tell these
            // two apart.
            QTest::addRow("%s/LC_ALL unset", kShells[shell].name) << shell << QByteArray();
            QTest::addRow("%s/LC_ALL set", kShells[shell].name) << shell << QByteArray("C.UTF-8");
            QTest::addRow("%s/LC_ALL empty", kShells[shell].name) << shell << QByteArray("");
        }
    }
    void scriptKeepsUsersLocaleForProgram() {
        QFETCH(int, shell);
        QFETCH(QByteArray, lcAll);
        const QString prog = tmp.path() + QStringLiteral("/prog/kestrune");
        // The form ${LC_ALL-unset} without a colon gives the word only when the variable is not
        // set at all. An empty value stays empty, so the three rows give three different records.
        WriteBytes(prog, "#!/bin/sh\nprintf '%s\\0' \"${LC_ALL-unset}\" \"$LANG\" \"$@\" > \"$KEST_REC_DIR/$$\"\n");
        QVERIFY(::chmod(QFile::encodeName(prog).constData(), 0755) == 0);
        const QString script = tmp.path() + QStringLiteral("/script");
        const auto text = MenuFileText(MenuStore::Nautilus, KestruneMenuEntry(), prog);
        QVERIFY(text);
        WriteBytes(script, text->toUtf8());
        const QString recDir = tmp.path() + QStringLiteral("/runs");
        QVERIFY(QDir().mkpath(recDir));
        // The name puts a byte that is not UTF-8 between two backslashes, so the script has to
        // handle it by bytes while the program's locale stays as it was.
        const QByteArray file = QFile::encodeName(tmp.path()) + "/a\\\xc4\\.txt";
        const ScriptRun run = RunScript(script, {file},
                                        {{"KEST_REC_DIR", QFile::encodeName(recDir)},
                                         {"LC_ALL", lcAll},
                                         {"NAUTILUS_SCRIPT_SELECTED_URIS", FileUri(file) + '\n'}},
                                        tmp.path() + QStringLiteral("/stderr"), kShells[shell]);
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QByteArray());
        // The LANG value is the default that RunScript puts in front. Finding it here along with
        // the right LC_ALL shows that the script's own locale did not leak into the program.
        const QByteArrayList want{lcAll.isNull() ? QByteArray("unset") : lcAll, "C.UTF-8", file};
        QCOMPARE(RecordedRuns(recDir), QList<QByteArrayList>{want});
    }

    // Thunar offers a Send To entry for a file when the entry has no MimeType, or when
    // the file's own type is listed there as is.
    void thunarShowsForEveryType_data() {
        QTest::addColumn<int>("entryNumber");
        QTest::addColumn<QString>("type");
        // Entry 2 is missing because Thunar does not get that entry at all.
        for (int n : {-1, 0, 1, 3})
            for (const char* type : {"text/plain", "image/png", "application/pdf", "application/octet-stream", "inode/x-empty"})
                QTest::addRow("%d/%s", n, type) << n << QString::fromLatin1(type);
    }
    void thunarShowsForEveryType() {
        QFETCH(int, entryNumber);
        QFETCH(QString, type);
        const MenuEntry entry = entryNumber < 0 ? KestruneMenuEntry() : PindlowMenuEntry(entryNumber);
        QVERIFY(AddMenuEntries({entry}, QStringLiteral("/opt/k/kestrune"), roots));
        const QString path = MenuFilePath(MenuStore::Thunar, entry, roots);
        const QMap<QString, QString> keys = ReadKeyFile(path).value(QStringLiteral("Desktop Entry"));
        QVERIFY(keys.contains(QStringLiteral("Exec")));
        const bool shown = !keys.contains(QStringLiteral("MimeType")) ||
                           keys.value(QStringLiteral("MimeType")).split(u';', Qt::SkipEmptyParts).contains(type);
        QVERIFY2(shown, qPrintable(keys.value(QStringLiteral("MimeType"))));
        QString output;
        QVERIFY2(DesktopFileValid(path, &output), qPrintable(output));
    }

    void entryForms_data() {
        QTest::addColumn<int>("entryNumber");
        QTest::addColumn<QString>("shown");
        QTest::newRow("checker") << -1 << QStringLiteral("Kestrune");
        QTest::newRow("calc") << 0 << QStringLiteral("计算 MD5");
        QTest::newRow("copy") << 1 << QStringLiteral("复制 MD5到剪贴板");
        QTest::newRow("create") << 3 << QStringLiteral("生成 MD5 列表");
    }
    // Entries of the whole selection take every selected item in one run (%F, Nemo's
    // Selection=notnone); the list entry is offered for folders too.
    void entryForms() {
        QFETCH(int, entryNumber);
        QFETCH(QString, shown);
        const MenuEntry entry = entryNumber < 0 ? KestruneMenuEntry() : PindlowMenuEntry(entryNumber);
        QVERIFY(AddMenuEntries({entry}, QStringLiteral("/opt/Kest rune/kestrune"), roots));
        // The verb names the files and the Dolphin action group, while the caption is what the
        // user sees. The scripts further down are the exception and are named by caption.
        const QString v = entry.verb;

        const QString dolphin = Data(QStringLiteral("kio/servicemenus/%1.desktop").arg(v));
        const Groups kde = ReadKeyFile(dolphin);
        QCOMPARE(kde["Desktop Entry"]["Type"], QStringLiteral("Service"));
        QCOMPARE(kde["Desktop Entry"]["MimeType"], entry.folders ? QStringLiteral("application/octet-stream;inode/directory;")
                                                                 : QStringLiteral("application/octet-stream;"));
        const QString code = entry.wholeSelection ? QStringLiteral("%F") : QStringLiteral("%f");
        // The code must be the last word, after the program and its switch. The blank before it
        // keeps it an argument of its own.
        QVERIFY(kde["Desktop Action " + v]["Exec"].endsWith(u' ' + code));
        QCOMPARE(kde["Desktop Entry"]["Actions"], v + u';');
        QCOMPARE(kde["Desktop Action " + v]["Name"], shown);
        QCOMPARE(Mode(dolphin), 0755);

        const Groups nemo = ReadKeyFile(Data(QStringLiteral("nemo/actions/%1.nemo_action").arg(v)));
        QCOMPARE(nemo["Nemo Action"]["Name"], shown);
        QCOMPARE(nemo["Nemo Action"]["Selection"], entry.wholeSelection ? QStringLiteral("notnone") : QStringLiteral("s"));
        QCOMPARE(nemo["Nemo Action"]["Extensions"], entry.folders ? QStringLiteral("any;") : QStringLiteral("nodirs;"));
        // Nemo's value ends in %F for single-item entries as well, because there the Selection key
        // limits the number of files, not the field code.
        QVERIFY(nemo["Nemo Action"]["Exec"].endsWith(QStringLiteral(" %F")));
        QCOMPARE(nemo["Nemo Action"]["Quote"], QStringLiteral("double"));

        const QString fmaPath = Data(QStringLiteral("file-manager/actions/%1.desktop").arg(v));
        const Groups fma = ReadKeyFile(fmaPath);
        QCOMPARE(fma["Desktop Entry"]["Type"], QStringLiteral("Action"));
        QCOMPARE(fma["Desktop Entry"]["Name"], shown);
        QCOMPARE(fma["Desktop Entry"]["Profiles"], QStringLiteral("main;"));
        QCOMPARE(fma["X-Action-Profile main"]["MimeTypes"], entry.folders ? QStringLiteral("all/all;") : QStringLiteral("all/allfiles;"));
        QVERIFY(fma["X-Action-Profile main"]["Exec"].endsWith(u' ' + code));
        // The action file is plain data with mode 0644, unlike the Dolphin file and the scripts,
        // which are written executable with 0755.
        QCOMPARE(Mode(fmaPath), 0644);

        const Groups thunar = ReadKeyFile(Data(QStringLiteral("Thunar/sendto/%1.desktop").arg(v)));
        QVERIFY(thunar["Desktop Entry"]["Exec"].endsWith(u' ' + code));
        QCOMPARE(thunar["Desktop Entry"]["Type"], QStringLiteral("Application"));
        QCOMPARE(thunar["Desktop Entry"]["Name"], shown);

        // Nautilus and Caja show a script under its file name, so the caption itself has to be the
        // name.
        for (const QString& script : {Data(QStringLiteral("nautilus/scripts/") + shown), Config(QStringLiteral("caja/scripts/") + shown)}) {
            QVERIFY2(QFileInfo::exists(script), qPrintable(script));
            QCOMPARE(Mode(script), 0755);
            QVERIFY(ReadBytes(script).startsWith("#!/bin/sh\n"));
        }
    }

    // Which names each file manager offers an entry for, read from the written files the way
    // it reads them, and what the offered entry then runs.
    void entriesOfferedByName_data() {
        QTest::addColumn<int>("entryNumber");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isDir");
        QTest::addColumn<bool>("nemo");
        QTest::addColumn<bool>("fma");
        struct Row {
            const char* tag;
            const char* name;
            bool isDir, nemo, fma;
        };
        // The last two columns differ where the file managers do. Nemo compares the ends of names
        // and may offer too much, while the actions compare the whole base name and the type.
        // "x.md5.txt" and "md5" are refused by both, since neither ends in a dotted suffix of the
        // list.
        const Row check[] = {
            {"awkward md5", "it's \"q\" 100%f $x.md5", false, true, true},
            {"SHA256SUMS", "SHA256SUMS", false, true, true},
            {"sfv", "release 1.sfv", false, true, true},
            {"md5sum", "a.md5sum", false, true, true},
            {"upper case suffix", "DISC.SHA512", false, true, true},
            {"lower case name", "sha1sums", false, true, true},
            {"every list name", "SHA384SUMS", false, true, true},
            {"text", "notes.txt", false, false, false},
            {"iso", "disc.iso", false, false, false},
            {"list suffix inside", "x.md5.txt", false, false, false},
            {"suffix without dot", "md5", false, false, false},
            {"list name with suffix", "SHA256SUMS.txt", false, false, false},
            // Nemo matches the ends of names only: it cannot tell a whole name.
            {"name ending in a list name", "ubuntu-SHA256SUMS", false, true, false},
            // Nemo's alternatives cannot also say "no folders".
            {"folder named like a list", "lists.md5", true, true, false},
        };
        for (const Row& r : check)
            QTest::addRow("check/%s", r.tag) << 2 << QString::fromUtf8(r.name) << r.isDir << r.nemo << r.fma;
        for (int n : {-1, 0, 1, 3}) {
            for (const char* name : {"notes.txt", "disc.iso", "x.md5", "SHA256SUMS"})
                QTest::addRow("%d/%s", n, name) << n << QString::fromUtf8(name) << false << true << true;
            // Entry 3 makes a list and takes folders, so it is the only one here that is offered
            // for them, whatever the folder is called.
            const bool folders = n == 3;
            QTest::addRow("%d/folder", n) << n << QStringLiteral("lists.md5") << true << folders << folders;
            QTest::addRow("%d/plain folder", n) << n << QStringLiteral("photos") << true << folders << folders;
        }
    }
    void entriesOfferedByName() {
        QFETCH(int, entryNumber);
        QFETCH(QString, name);
        QFETCH(bool, isDir);
        QFETCH(bool, nemo);
        QFETCH(bool, fma);
        const MenuEntry entry = Entry(entryNumber);
        const QString prog = QStringLiteral("/opt/Kest rune/pindlow");
        QVERIFY(AddMenuEntries({entry}, prog, roots));
        const QString nemoFile = Data(QStringLiteral("nemo/actions/%1.nemo_action").arg(entry.verb));
        const QString fmaFile = Data(QStringLiteral("file-manager/actions/%1.desktop").arg(entry.verb));
        // The expected value is wrapped in an optional, so a file that the reader could not judge
        // fails the row whether it expects an offer or not.
        QCOMPARE(NemoOffers(nemoFile, name, isDir), std::optional(nemo));
        QCOMPARE(FmaOffers(fmaFile, name, isDir), std::optional(fma));

        const QString clicked = tmp.path() + QStringLiteral("/lists 100%F dir/") + name;
        // For a folder with a list's name Nemo offers the check entry although the entry is not
        // for folders. No command line is compared in that case.
        if (nemo && (!isDir || entry.folders))
            QCOMPARE(NemoArgv(ExecOf(QStringLiteral("Nemo"), nemoFile), clicked), std::optional(Expected(entry, prog, clicked)));
        if (fma)
            QCOMPARE(DesktopArgv(ExecOf(QStringLiteral("FileManagerActions"), fmaFile), clicked),
                     std::optional(Expected(entry, prog, clicked)));
    }

    void checkEntryForms() {
        const MenuEntry entry = PindlowMenuEntry(2);
        QCOMPARE(entry.verb, QStringLiteral("CheckMD5"));
        QVERIFY(AddMenuEntries({entry}, QStringLiteral("/opt/Kest rune/pindlow"), roots));
        // One list of seven suffixes and five whole names serves Nemo as it is. The Basenames
        // value below has the same items, with a "*" before each suffix and the names left bare,
        // so there they must match in full.
        const QString lists = QStringLiteral(".md5;.md5sum;.sha1;.sha256;.sha384;.sha512;.sfv;"
                                             "MD5SUMS;SHA1SUMS;SHA256SUMS;SHA384SUMS;SHA512SUMS;");

        const QMap<QString, QString> files = CheckFiles();
        const QString nemoPath = files.value(QStringLiteral("Nemo"));
        const QMap<QString, QString> nemo = ReadKeyFile(nemoPath).value(QStringLiteral("Nemo Action"));
        QCOMPARE(nemo.value(QStringLiteral("Name")), QStringLiteral("校验 MD5 列表"));
        QCOMPARE(nemo.value(QStringLiteral("Exec")), QStringLiteral("\"/opt/Kest rune/pindlow\" /Check %F"));
        QCOMPARE(nemo.value(QStringLiteral("Selection")), QStringLiteral("s"));
        QCOMPARE(nemo.value(QStringLiteral("Extensions")), lists);
        QCOMPARE(nemo.value(QStringLiteral("Quote")), QStringLiteral("double"));
        // This marker ties a file to its entry. The removal tests below show that a file without
        // the right marker is left alone, even at the entry's own path.
        QCOMPARE(nemo.value(QStringLiteral("X-Kestrune-Entry")), QStringLiteral("CheckMD5"));
        QCOMPARE(Mode(nemoPath), 0644);

        const QString fmaPath = files.value(QStringLiteral("FileManagerActions"));
        const Groups fma = ReadKeyFile(fmaPath);
        QCOMPARE(fma["Desktop Entry"]["Type"], QStringLiteral("Action"));
        QCOMPARE(fma["Desktop Entry"]["Name"], QStringLiteral("校验 MD5 列表"));
        QCOMPARE(fma["Desktop Entry"]["Profiles"], QStringLiteral("main;"));
        QCOMPARE(fma["Desktop Entry"]["X-Kestrune-Entry"], QStringLiteral("CheckMD5"));
        QCOMPARE(fma["X-Action-Profile main"]["MimeTypes"], QStringLiteral("all/allfiles;"));
        QCOMPARE(fma["X-Action-Profile main"]["Basenames"],
                 QStringLiteral("*.md5;*.md5sum;*.sha1;*.sha256;*.sha384;*.sha512;*.sfv;"
                                "MD5SUMS;SHA1SUMS;SHA256SUMS;SHA384SUMS;SHA512SUMS;"));
        // Without this key the patterns would match only the case in which they are written, and
        // DISC.SHA512 would not be offered the entry.
        QCOMPARE(fma["X-Action-Profile main"]["Matchcase"], QStringLiteral("false"));
        QCOMPARE(fma["X-Action-Profile main"]["Exec"], QStringLiteral("\"/opt/Kest rune/pindlow\" /Check %f"));
        QCOMPARE(Mode(fmaPath), 0644);

        // Stores that cannot pick files by name get nothing, not even their folder.
        for (const QString& path : CheckLeftOut()) QVERIFY2(!QFileInfo::exists(QFileInfo(path).absolutePath()), qPrintable(path));
    }

    // Every written desktop file passes desktop-file-validate but for what its format's
    // own keys draw.
    void writtenDesktopFilesValidate_data() {
        QTest::addColumn<int>("entryNumber");
        for (int n : {-1, 0, 1, 2, 3}) QTest::addRow("%d", n) << n;
    }
    void writtenDesktopFilesValidate() {
        QFETCH(int, entryNumber);
        const MenuEntry entry = Entry(entryNumber);
        QVERIFY(AddMenuEntries({entry}, QStringLiteral("/opt/Kest rune/it's \"q\" $x `y`/pindlow"), roots));
        int validated = 0;
        for (const auto& [store, id] : kDesktopStores) {
            const QString path = MenuFilePath(id, entry, roots);
            // The file must exist exactly where the entry is carried, so a store that was wrongly
            // skipped fails here and is not passed over by the next line.
            QCOMPARE(QFileInfo::exists(path), Carried(id, entryNumber));
            if (!QFileInfo::exists(path)) continue;
            const QStringList complaints = ValidatorComplaints(path, id);
            QVERIFY2(complaints.isEmpty(), qPrintable(path + u'\n' + complaints.join(u'\n')));
            ++validated;
        }
        // Of the three stores in the table only the file-manager actions carry entry 2, the others
        // carry all three. The count shows that the loop did validate something.
        QCOMPARE(validated, entryNumber == 2 ? 1 : 3);
    }

    // Stores that cannot pick checksum lists by name: adding and removing take any file of
    // ours out of them, and leave anything else there alone.
    void checkEntryLeavesOutUnfilteredStores_data() {
        // Only "ours" may be removed. The other kinds are things of the user's at the same place,
        // down to the store's folder being a plain file.
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"ours", "stranger", "other entry's marker", "folder", "symlink to ours", "store is a file"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void checkEntryLeavesOutUnfilteredStores() {
        QFETCH(QString, kind);
        const MenuEntry entry = PindlowMenuEntry(2);
        const QString prog = QStringLiteral("/opt/p/pindlow");
        const QMap<QString, QString> outside = CheckLeftOut();
        // An older file of ours: marker line, desktop or script form.
        const auto ours = [](const QString& store) -> QByteArray {
            // The marker has a different form by kind of file: a comment line in a script and a
            // key in a desktop file.
            return store == u"Nautilus" || store == u"Caja" ? "#!/bin/sh\n# X-Kestrune-Entry=CheckMD5\nprog x \"$@\"\n"
                                                            : "[Desktop Entry]\nExec=x %f\nX-Kestrune-Entry=CheckMD5\n";
        };
        const auto plant = [&] {
            for (auto it = outside.begin(); it != outside.end(); ++it) {
                const QString& path = it.value();
                if (kind == u"ours") {
                    WriteBytes(path, ours(it.key()));
                } else if (kind == u"stranger") {
                    WriteBytes(path, "mine\n");
                } else if (kind == u"other entry's marker") {
                    // Both lines are near misses: the first names another entry, and the second
                    // starts with the right verb but goes on. Looking for the marker as a mere
                    // part of the text would take this file for ours.
                    WriteBytes(path, "# X-Kestrune-Entry=CalcMD5\nX-Kestrune-Entry=CheckMD5x\n");
                } else if (kind == u"folder") {
                    QVERIFY(QDir().mkpath(path));
                } else if (kind == u"symlink to ours") {
                    const QString target = tmp.path() + QStringLiteral("/elsewhere-") + it.key();
                    // The link's target does hold our marker, but the link itself was made by
                    // someone else. Both must stay, so the marker may not be trusted through a
                    // link.
                    WriteBytes(target, ours(it.key()));
                    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()) && QFile::link(target, path));
                } else {
                    // Writes a file at the path of the store's folder, so the path of the entry
                    // itself cannot exist.
                    WriteBytes(QFileInfo(path).absolutePath(), "not a folder");
                }
            }
        };
        const auto untouched = [&](const QString& store, const QString& path) {
            if (kind == u"stranger") return ReadBytes(path) == "mine\n";
            if (kind == u"other entry's marker") return ReadBytes(path) == "# X-Kestrune-Entry=CalcMD5\nX-Kestrune-Entry=CheckMD5x\n";
            if (kind == u"folder") return QFileInfo(path).isDir();
            if (kind == u"symlink to ours") return QFileInfo(path).isSymLink() && ReadBytes(path) == ours(store);
            return ReadBytes(QFileInfo(path).absolutePath()) == "not a folder";
        };
        plant();

        // Adding must succeed for every kind, since what lies in a store that the entry does not
        // use is no obstacle to it.
        QVERIFY(AddMenuEntries({entry}, prog, roots));
        for (const QString& f : CheckFiles()) QVERIFY2(QFileInfo::exists(f), qPrintable(f));
        for (auto it = outside.begin(); it != outside.end(); ++it) {
            if (kind == u"ours") QVERIFY2(!QFileInfo::exists(it.value()), qPrintable(it.value()));
            else QVERIFY2(untouched(it.key(), it.value()), qPrintable(it.value()));
        }

        if (kind == u"ours") plant(); // removal alone takes them out too
        QVERIFY(RemoveMenuEntries({entry}, roots));
        for (const QString& f : CheckFiles()) QVERIFY2(!QFileInfo::exists(f), qPrintable(f));
        for (auto it = outside.begin(); it != outside.end(); ++it) {
            if (kind == u"ours") QVERIFY2(!QFileInfo::exists(it.value()), qPrintable(it.value()));
            else QVERIFY2(untouched(it.key(), it.value()), qPrintable(it.value()));
        }
        // Nothing of ours is left, and removing tells so by returning false, even while files of
        // others still stand at these paths.
        QVERIFY(!RemoveMenuEntries({entry}, roots));
    }

    // The options dialog's 计算 MD5 box stands for three entries that come and go together.
    void calcBoxEntriesGoTogether() {
        // Compares verbs only, in order, because the order of the list is part of what is checked.
        const auto verbs = [](const QList<MenuEntry>& entries) {
            QStringList out;
            for (const MenuEntry& e : entries) out << e.verb;
            return out;
        };
        QCOMPARE(verbs(PindlowMenuEntries(0)),
                 (QStringList{QStringLiteral("CalcMD5"), QStringLiteral("CheckMD5"), QStringLiteral("CreateMD5")}));
        QCOMPARE(verbs(PindlowMenuEntries(1)), QStringList{QStringLiteral("CopyMD5")});
        const QString prog = QStringLiteral("/opt/p/pindlow");
        const auto count = [&](int entryNumber) {
            int n = 0;
            // Each store in which the entry's file exists adds one, so the count runs from 0 to 6.
            for (MenuStore s : kMenuStores) n += QFileInfo::exists(MenuFilePath(s, PindlowMenuEntry(entryNumber), roots));
            return n;
        };

        QVERIFY(AddMenuEntries(PindlowMenuEntries(0), prog, roots));
        // The box writes 14 files in all: 6 for the calculation, 2 for the check and 6 for the
        // list. Entry 1 belongs to the other box and must stay at 0.
        QCOMPARE(count(0), 6);
        QCOMPARE(count(2), 2);
        QCOMPARE(count(3), 6);
        QCOMPARE(count(1), 0);
        QVERIFY(RemoveMenuEntries(PindlowMenuEntries(0), roots));
        QCOMPARE(count(0) + count(2) + count(3), 0);
        QVERIFY(!RemoveMenuEntries(PindlowMenuEntries(0), roots));

        // Entries added before the checksum-list entry existed: unticking still succeeds.
        QVERIFY(AddMenuEntries({PindlowMenuEntry(0)}, prog, roots));
        QVERIFY(RemoveMenuEntries(PindlowMenuEntries(0), roots));
        QCOMPARE(count(0), 0);

        // One entry blocked by a stranger's file: adding says so and writes neither entry,
        // so the box stays in step with the stores.
        WriteBytes(Data(QStringLiteral("nemo/actions/CheckMD5.nemo_action")), "mine\n");
        QVERIFY(!AddMenuEntries(PindlowMenuEntries(0), prog, roots));
        QCOMPARE(count(0), 0);
        QVERIFY(!QFileInfo::exists(Data(QStringLiteral("file-manager/actions/CheckMD5.desktop"))));
        QCOMPARE(ReadBytes(Data(QStringLiteral("nemo/actions/CheckMD5.nemo_action"))), QByteArray("mine\n"));
        // The only file at any of these paths is the stranger's, so there is nothing to remove and
        // the answer is false.
        QVERIFY(!RemoveMenuEntries(PindlowMenuEntries(0), roots));
    }

    void removeLeavesOthers() {
        const QString prog = QStringLiteral("/opt/p/pindlow");
        QVERIFY(AddMenuEntries({KestruneMenuEntry()}, prog, roots));
        QVERIFY(AddMenuEntries({PindlowMenuEntry(0)}, prog, roots));
        QVERIFY(AddMenuEntries({PindlowMenuEntry(1)}, prog, roots));
        QVERIFY(AddMenuEntries({PindlowMenuEntry(2)}, prog, roots));
        QStringList neighbours;
        for (MenuStore s : kMenuStores) {
            const QString n = QFileInfo(MenuFilePath(s, KestruneMenuEntry(), roots)).absolutePath() + QStringLiteral("/Other.desktop");
            // This neighbour holds the marker of the entry removed next but has another name. It
            // must survive, so the marker alone is no licence to delete.
            WriteBytes(n, "[Desktop Entry]\nX-Kestrune-Entry=CalcMD5\n");
            neighbours << n;
        }

        QVERIFY(RemoveMenuEntries({PindlowMenuEntry(0)}, roots));
        for (MenuStore s : kMenuStores) {
            QVERIFY(!QFileInfo::exists(MenuFilePath(s, PindlowMenuEntry(0), roots)));
            QVERIFY(QFileInfo::exists(MenuFilePath(s, PindlowMenuEntry(1), roots)));
            QVERIFY(QFileInfo::exists(MenuFilePath(s, KestruneMenuEntry(), roots)));
        }
        for (const QString& f : CheckFiles()) QVERIFY2(QFileInfo::exists(f), qPrintable(f));
        for (const QString& n : neighbours) QCOMPARE(ReadBytes(n), QByteArray("[Desktop Entry]\nX-Kestrune-Entry=CalcMD5\n"));
        // The second removal finds nothing and returns false, although the other entries are still
        // there.
        QVERIFY(!RemoveMenuEntries({PindlowMenuEntry(0)}, roots));
        QVERIFY(RemoveMenuEntries({PindlowMenuEntry(2)}, roots));
        for (const QString& f : CheckFiles()) QVERIFY2(!QFileInfo::exists(f), qPrintable(f));
        for (MenuStore s : kMenuStores) QVERIFY(QFileInfo::exists(MenuFilePath(s, PindlowMenuEntry(1), roots)));
        QVERIFY(RemoveMenuEntries({PindlowMenuEntry(1)}, roots));
        QVERIFY(AddMenuEntries({PindlowMenuEntry(0)}, prog, roots));
    }

    void strangerFileSurvives_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("entryNumber");
        for (int n : {-1, 2}) {
            QTest::addRow("plain file/%d", n) << QStringLiteral("file") << n;
            QTest::addRow("other verb's marker/%d", n) << QStringLiteral("other") << n;
            QTest::addRow("symlink to our own file/%d", n) << QStringLiteral("symlink") << n;
            QTest::addRow("folder/%d", n) << QStringLiteral("folder") << n;
        }
    }
    void strangerFileSurvives() {
        QFETCH(QString, kind);
        QFETCH(int, entryNumber);
        const MenuEntry entry = Entry(entryNumber);
        const QString prog = QStringLiteral("/opt/k/kestrune");
        const QMap<QString, QString> files = EntryFiles(entryNumber);
        // Each store in turn has its file replaced by the stranger's, while the rest hold ours. A
        // store that is handled differently from the others is thus found by its name in the
        // failure message.
        for (auto it = files.begin(); it != files.end(); ++it) {
            init();
            QVERIFY(AddMenuEntries({entry}, prog, roots));
            const QString path = it.value();
            // Our own bytes are kept before the file goes, since the link kind needs them as its
            // target's content.
            const QByteArray ours = ReadBytes(path);
            QFile::remove(path);
            const QByteArray theirs = kind == u"other" ? "# X-Kestrune-Entry=CalcMD5\nX-Kestrune-Entry=CopyMD5\n" : "mine\n";
            if (kind == u"symlink") {
                WriteBytes(tmp.path() + QStringLiteral("/elsewhere"), ours);
                QVERIFY(QFile::link(tmp.path() + QStringLiteral("/elsewhere"), path));
            } else if (kind == u"folder") {
                QVERIFY(QDir().mkpath(path));
            } else {
                WriteBytes(path, theirs);
            }
            const auto untouched = [&] {
                if (kind == u"folder") return QFileInfo(path).isDir();
                if (kind == u"symlink") return QFileInfo(path).isSymLink() && ReadBytes(path) == ours;
                return ReadBytes(path) == theirs;
            };

            // Removing returns true because the other stores still held files of ours. The second
            // call below has only the stranger before it and returns false.
            QVERIFY2(RemoveMenuEntries({entry}, roots), qPrintable(it.key()));
            QVERIFY2(untouched(), qPrintable(it.key()));
            for (const QString& other : files)
                if (other != path) QVERIFY(!QFileInfo::exists(other));
            QVERIFY(!RemoveMenuEntries({entry}, roots));

            // Adding leaves the stranger alone, says so, and writes no other store either.
            QVERIFY(!AddMenuEntries({entry}, prog, roots));
            QVERIFY2(untouched(), qPrintable(it.key()));
            for (const QString& other : files)
                if (other != path) QVERIFY(!QFileInfo::exists(other));
        }
    }

    void refreshPointsAtNewProgram() {
        const QString clicked = QStringLiteral("/f");
        QVERIFY(AddMenuEntries({PindlowMenuEntry(1)}, QStringLiteral("/old/pindlow"), roots));
        // The second call adds over the first without a removal between them, so it must replace
        // the files in place and leave no copy of the old ones.
        QVERIFY(AddMenuEntries({PindlowMenuEntry(1)}, QStringLiteral("/new place/pindlow"), roots));
        const QString path = MenuFilePath(MenuStore::Thunar, PindlowMenuEntry(1), roots);
        QCOMPARE(DesktopArgv(ExecOf(QStringLiteral("Thunar"), path), clicked),
                 std::optional(QStringList{QStringLiteral("/new place/pindlow"), QStringLiteral("/Copy"), clicked}));
        // Nothing but the entries themselves is left in the store folders.
        for (MenuStore s : kMenuStores) {
            const QFileInfo fi(MenuFilePath(s, PindlowMenuEntry(1), roots));
            // The listing takes in hidden files too, so a temporary or backup file left by the
            // rewrite would show up.
            QCOMPARE(QDir(fi.absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{fi.fileName()});
        }
    }

    void unwritableStoreFailsAdd() {
        // A plain file stands where Nemo's folder should be, so the folder below it cannot be
        // made. This fails even for root, unlike a test built on permissions.
        WriteBytes(Data(QStringLiteral("nemo")), "not a folder");
        QVERIFY(!AddMenuEntries({KestruneMenuEntry()}, QStringLiteral("/opt/k/kestrune"), roots));
        for (const QString& f : KestruneFiles()) QVERIFY2(!QFileInfo::exists(f), qPrintable(f));
        // Not even the folders made for the stores before Nemo's are left.
        QCOMPARE(QDir(roots.dataHome).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("nemo")});
        QVERIFY(!QFileInfo::exists(roots.configHome));
        QVERIFY(!RemoveMenuEntries({KestruneMenuEntry()}, roots));
        QCOMPARE(ReadBytes(Data(QStringLiteral("nemo"))), QByteArray("not a folder"));
    }

    void refusedProgramPaths_data() {
        QTest::addColumn<QString>("prog");
        QTest::addColumn<int>("entryNumber");
        // In the third row the literal is split after \x01 because a hexadecimal escape takes all
        // the hexadecimal digits that follow. Without the split the "b" would become part of it.
        for (int n : {-1, 2}) {
            QTest::addRow("empty/%d", n) << QString() << n;
            QTest::addRow("relative/%d", n) << QStringLiteral("bin/kestrune") << n;
            // Only the scripts could carry it: the desktop files have no escape for it.
            QTest::addRow("control character/%d", n) << QStringLiteral("/opt/a\x01" "b/kestrune") << n;
        }
    }
    // A refusal touches nothing, not even a folder.
    void refusedProgramPaths() {
        QFETCH(QString, prog);
        QFETCH(int, entryNumber);
        QVERIFY(!AddMenuEntries({Entry(entryNumber)}, prog, roots));
        QVERIFY(!QFileInfo::exists(roots.dataHome) && !QFileInfo::exists(roots.configHome));
    }

    void defaultRootsFollowEnvironment_data() {
        QTest::addColumn<bool>("useXdg");
        QTest::addColumn<QString>("xdgValue");
        QTest::newRow("XDG set") << true << QString();
        QTest::newRow("XDG unset") << false << QString();
        // A relative value must be ignored, so this row expects the same folders under HOME as the
        // one where the variables are unset.
        QTest::newRow("XDG relative") << false << QStringLiteral("relative/data");
    }
    void defaultRootsFollowEnvironment() {
        QFETCH(bool, useXdg);
        QFETCH(QString, xdgValue);
        // The old values are kept because the environment belongs to the whole process and later
        // tests and child programs use it.
        const QByteArray oldHome = qgetenv("HOME"), oldData = qgetenv("XDG_DATA_HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(tmp.path() + QStringLiteral("/home")));
        if (useXdg) {
            qputenv("XDG_DATA_HOME", QFile::encodeName(roots.dataHome));
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(roots.configHome));
        } else if (xdgValue.isEmpty()) {
            qunsetenv("XDG_DATA_HOME");
            qunsetenv("XDG_CONFIG_HOME");
        } else {
            qputenv("XDG_DATA_HOME", xdgValue.toUtf8());
            qputenv("XDG_CONFIG_HOME", xdgValue.toUtf8());
        }
        // This call passes neither program nor roots, so both come from their defaults: the
        // running program and the folders the environment names.
        const bool added = AddMenuEntries({KestruneMenuEntry()});
        const MenuRoots seen = DefaultMenuRoots();
        // The environment is put back before the first check. A failing QVERIFY leaves the
        // function at once and would otherwise hand the changed values to the tests that follow.
        qputenv("HOME", oldHome);
        qputenv("XDG_DATA_HOME", oldData);
        qputenv("XDG_CONFIG_HOME", oldConfig);

        const MenuRoots expected = useXdg ? roots
                                               : MenuRoots{tmp.path() + QStringLiteral("/home/.local/share"),
                                                                tmp.path() + QStringLiteral("/home/.config")};
        QVERIFY(added);
        QCOMPARE(seen.dataHome, expected.dataHome);
        QCOMPARE(seen.configHome, expected.configHome);
        // The default program is the running test itself, with links in its path resolved.
        QCOMPARE(ProgramPath(), QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
        const QString exec = ExecOf(QStringLiteral("Dolphin"), expected.dataHome + QStringLiteral("/kio/servicemenus/Kestrune.desktop"));
        QCOMPARE(DesktopArgv(exec, QStringLiteral("/x")), std::optional(QStringList{ProgramPath(), QStringLiteral("/x")}));
        QVERIFY(QFileInfo::exists(expected.configHome + QStringLiteral("/caja/scripts/Kestrune")));
        // The roots are passed explicitly now, since the environment no longer names the folders
        // used above.
        QVERIFY(RemoveMenuEntries({KestruneMenuEntry()}, expected));
        QVERIFY(!RemoveMenuEntries({KestruneMenuEntry()}, expected));
    }
};

// Makes a main with a QCoreApplication and no display, which ProgramPath and the processes started
// here can work with. The moc file is included below because the class with Q_OBJECT is declared
// in this source file.
QTEST_GUILESS_MAIN(MenuEntriesTest)
#include "shellmenu_test.moc"
