// SPDX-License-Identifier: GPL-3.0-or-later
#include "menu_text.h"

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

bool HasBareControl(const QString& text) {
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\n' && u != u'\t' && u != u'\r') || u == 0x7f) return true;
    }
    return false;
}

QString ShellSingleQuote(const QString& text) {
    QString out = text;
    out.replace(u'\'', QLatin1String("'\\''"));
    return u'\'' + out + u'\'';
}
