// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

// An INI file held in memory, read and written the way the Windows profile functions
// (GetPrivateProfileInt / WritePrivateProfileString) treat it, but changed in place: a
// write touches only the line of its key (or adds lines), so every other byte of the
// file (comments, unknown lines, blank lines, CRLF or LF endings, a missing final
// newline) comes back out exactly as it went in. Text is kept as bytes; the file may
// hold CP936 or anything else.
//
// Reading rules:
// - Lines end at LF; a CR before the LF belongs to the line ending.
// - A line whose first non-blank byte is '[' and that holds a ']' starts a section
//   named by the text between them. A line whose first non-blank byte is ';' is a
//   comment. Any other line holding '=' is a key: name before the first '=', value
//   after it. Lines before the first section belong to no section.
// - Names and values are trimmed of blanks (space, tab, CR, VT, FF); a value wrapped in
//   a matching pair of '"' or '\'' loses that pair. Names match without regard to ASCII
//   case (bytes 0x80 and up must match exactly, so CP936 names are never folded).
// - When a section or key name occurs twice, the first one counts, for reads and writes.
class IniFile {
public:
    enum class LoadStatus { Loaded, Missing, Unreadable };

    // Files larger than this are not ours to rewrite; they load as Unreadable.
    static constexpr qsizetype kMaxBytes = qsizetype(4) << 20;

    IniFile() = default;
    explicit IniFile(QByteArrayView bytes);

    // Reads the file once. Missing (no such file) and Unreadable (a folder, a FIFO, no
    // rights, too large, a read error) both give an empty file; the status tells them
    // apart so that a caller never replaces a file it could not read.
    static IniFile load(const QString& path, LoadStatus* status = nullptr);

    // The key's value, trimmed and unquoted; nullopt when the section or key is absent.
    std::optional<QByteArray> value(QByteArrayView section, QByteArrayView key) const;

    // GetPrivateProfileInt: defaultValue when the section or key is absent; otherwise
    // ParseProfileInt of the value, so a key present with an empty value reads 0.
    int readInt(QByteArrayView section, QByteArrayView key, int defaultValue) const;

    // WritePrivateProfileString. An existing key keeps its line, its spelling and
    // the spaces and tabs between '=' and its value as the file had them
    // ("  key = 0  " becomes "  key = 1"); any other blank there is part of the old
    // value and goes with it. What a write leaves depends only on the file and the
    // value written, never on values written to the key before. A new
    // key goes right after the last key line of its section (in a section without keys,
    // after its last non-blank line), so keys written one after another keep that order
    // and the section's trailing blank lines stay between it and the next. A missing section is
    // added at the end, after one blank line when the file does not already end with
    // one. New lines use the file's first line ending, or LF in a file that has none.
    // False, with nothing changed, for a name or value this format cannot hold: an
    // empty name, a name with blanks around it, CR, LF or NUL anywhere, '=' in a key or
    // ']' in a section name, a key starting with ';' or '['.
    bool writeString(QByteArrayView section, QByteArrayView key, QByteArrayView value);

    QByteArray bytes() const;

    // Replaces the file at path with bytes() atomically (WriteFileAtomically in
    // atomic_file.h): an existing file keeps its mode and owner.
    bool save(const QString& path) const;

    // Optional blanks, optional '+' or '-', then decimal digits up to the first
    // non-digit: "12abc" is 12, "0x10" is 0, "-7" is -7. No digits at all ("", "abc",
    // "- 5") reads 0. Values beyond the 32-bit range saturate at INT_MIN / INT_MAX
    // rather than wrapping, so a huge flag never reads as off.
    static int ParseProfileInt(QByteArrayView text);

    static bool IsValidSectionName(QByteArrayView name);
    static bool IsValidKeyName(QByteArrayView name);
    static bool IsValidValue(QByteArrayView value);

private:
    enum class Kind { Blank, Comment, Section, Key, Other };
    struct Line {
        QByteArray raw;  // the line's bytes including its ending
        int eolLength;   // 0 (last line without newline), 1 (LF) or 2 (CRLF)
        Kind kind;
        qsizetype nameBegin, nameEnd; // trimmed section or key name within raw
        qsizetype equals;             // key lines: offset of the first '='
        // Key lines: the spaces and tabs between '=' and the value as the file had
        // them; kept through writes, so an earlier value cannot change them.
        QByteArray layout;
    };
    struct Range { std::size_t begin, end; }; // lines of one section, header excluded

    static Line parseLine(QByteArray raw);
    QByteArrayView nameOf(const Line& line) const;
    std::optional<Range> findSection(QByteArrayView section) const;
    std::optional<std::size_t> findKey(Range range, QByteArrayView key) const;
    QByteArray newline() const;
    void insertLine(std::size_t at, QByteArray text);
    void insertKeyLine(std::size_t at, QByteArrayView key, QByteArrayView value);

    std::vector<Line> lines_;
};
