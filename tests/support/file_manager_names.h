// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// File names as a file manager passes them to a program started on them, each with the
// file it must name in the working folder WORK (ending in '/'): quotes, blanks, a line
// break, bytes that are no UTF-8, field codes and a relative name. Both programs' start-up
// tests make these files and take each name exactly.
#include <QByteArray>

#include <vector>

struct FileManagerName {
    const char* row;
    QByteArray arg;
    QByteArray path;
};

inline std::vector<FileManagerName> FileManagerNames(const QByteArray& w) {
    return {
        {"quote at the start", w + "\"start.bin", w + "\"start.bin"},
        {"quote in the middle", w + "mid\"dle.bin", w + "mid\"dle.bin"},
        {"quote at the end", w + "end.bin\"", w + "end.bin\""},
        {"quotes around a word", w + "say \"hi\" now.bin", w + "say \"hi\" now.bin"},
        {"leading blank, relative", " lead.bin", w + " lead.bin"},
        {"trailing blank", w + "trail.bin ", w + "trail.bin "},
        {"only blanks, relative", "   ", w + "   "},
        {"ends in a line break", w + "nl.bin\n", w + "nl.bin\n"},
        {"not UTF-8, with a quote", w + "\xff\"x.bin", w + "\xff\"x.bin"},
        {"field codes, relative", "100%F %f x.bin", w + "100%F %f x.bin"},
        {"relative name from the working folder", "rel.bin", w + "rel.bin"},
    };
}
