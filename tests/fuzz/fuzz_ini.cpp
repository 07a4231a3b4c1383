// SPDX-License-Identifier: GPL-3.0-or-later
// The INI reader/writer on arbitrary files. The input's last bytes choose up to four
// writes (FuzzedDataProvider takes numbers from the end); everything before them is the
// file. Checks:
//  - parsing and serializing an unwritten file gives back its exact bytes;
//  - every written key reads back its value, also after parsing the output again;
//  - every original line that cannot be a touched key is still there, byte for byte
//    and in order (a last line without newline may have gained one);
//  - keys not written read as before;
//  - the output parses and serializes to itself, and repeating the writes on it
//    changes nothing;
//  - the values a key was given before its last write leave no trace: writing only
//    the last value of each key (at its first write's turn) gives the same bytes.
#include "inifile.h"

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_check.h"

#include <cstdint>
#include <vector>

namespace {

// Valid and invalid names and values; an invalid one is refused without a trace.
const QByteArray kSections[] = {"Set", "set", "SET", "Other", "\xc9\xe8\xd6\xc3", "a b", " Set", "Se]t", "", "x\ny"};
const QByteArray kKeys[] = {"AlwaysOnTop", "alwaysontop", "MDHashType", "A", "a", "B", "k y", "\xb2\xe2",
                            "k=v",         ";c",          "[k",         "",  " A", "A\r", "b;"};
const QByteArray kValues[] = {"", "1", "0", "-5", "abc", "a b", "x\"y", "\xca\xd4", " pad ", "\"q\"", "x\ny", "x\ry"};

QByteArray Lower(QByteArray s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

bool SameName(const QByteArray& a, const QByteArray& b) { return Lower(a) == Lower(b); }

// Values the reader gives back unchanged: no blanks around, no quote pair around.
bool ReadsBackAsIs(const QByteArray& v) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
    if (!v.isEmpty() && (blank(v.front()) || blank(v.back()))) return false;
    return !(v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front());
}

std::vector<QByteArray> SplitLines(const QByteArray& bytes) {
    std::vector<QByteArray> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype lf = bytes.indexOf('\n', start);
        const qsizetype end = lf < 0 ? bytes.size() : lf + 1;
        lines.push_back(bytes.mid(start, end - start));
        start = end;
    }
    return lines;
}

struct Write {
    QByteArray section, key, value;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider fdp(data, size);
    std::vector<Write> writes(fdp.ConsumeIntegralInRange<int>(0, 4));
    for (Write& w : writes) {
        w.section = fdp.PickValueInArray(kSections);
        w.key = fdp.PickValueInArray(kKeys);
        w.value = fdp.ConsumeBool() ? fdp.PickValueInArray(kValues)
                                    : QByteArray::number(fdp.ConsumeIntegral<int32_t>());
    }
    const std::vector<uint8_t> rest = fdp.ConsumeRemainingBytes<uint8_t>();
    const QByteArray file(reinterpret_cast<const char*>(rest.data()), qsizetype(rest.size()));

    const IniFile original(file);
    FUZZ_CHECK(original.bytes() == file);

    IniFile ini = original;
    std::vector<Write> accepted;
    for (const Write& w : writes) {
        const QByteArray before = ini.bytes();
        if (ini.writeString(w.section, w.key, w.value)) accepted.push_back(w);
        else FUZZ_CHECK(ini.bytes() == before); // a refused write changes nothing
    }
    const QByteArray out = ini.bytes();
    const IniFile reparsed(out);

    auto touched = [&](const QByteArray& section, const QByteArray& key) {
        for (const Write& w : accepted)
            if (SameName(w.section, section) && SameName(w.key, key)) return true;
        return false;
    };

    // Written keys read back, the last write of each counting.
    for (std::size_t i = 0; i < accepted.size(); ++i) {
        const Write& w = accepted[i];
        bool later = false;
        for (std::size_t j = i + 1; j < accepted.size(); ++j)
            later |= SameName(w.section, accepted[j].section) && SameName(w.key, accepted[j].key);
        if (later || !ReadsBackAsIs(w.value)) continue;
        FUZZ_CHECK(ini.value(w.section, w.key) == w.value);
        FUZZ_CHECK(reparsed.value(w.section, w.key) == w.value);
        FUZZ_CHECK(reparsed.readInt(w.section, w.key, 12345) == IniFile::ParseProfileInt(w.value));
    }

    // Keys not written read as before.
    for (const QByteArray& s : kSections)
        for (const QByteArray& k : kKeys)
            if (!touched(s, k)) FUZZ_CHECK(original.value(s, k) == reparsed.value(s, k));

    // Untouched lines survive in order. A line is left out of the check when it holds
    // the name of a written key anywhere, whatever the parser makes of it.
    const std::vector<QByteArray> before = SplitLines(file), after = SplitLines(out);
    std::size_t next = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        const QByteArray& line = before[i];
        bool mayBeTouched = false;
        for (const Write& w : accepted) mayBeTouched |= Lower(line).contains(Lower(w.key));
        if (mayBeTouched) continue;
        const bool unterminated = !line.endsWith('\n');
        while (next < after.size() && after[next] != line &&
               !(unterminated && (after[next] == line + '\n' || after[next] == line + "\r\n")))
            ++next;
        FUZZ_CHECK(next < after.size());
        ++next;
    }

    std::vector<Write> lastOnly;
    for (const Write& w : accepted) {
        bool seen = false;
        for (Write& l : lastOnly)
            if (SameName(l.section, w.section) && SameName(l.key, w.key)) {
                l.value = w.value;
                seen = true;
            }
        if (!seen) lastOnly.push_back(w);
    }
    IniFile direct = original;
    for (const Write& w : lastOnly) FUZZ_CHECK(direct.writeString(w.section, w.key, w.value));
    FUZZ_CHECK(direct.bytes() == out);

    FUZZ_CHECK(reparsed.bytes() == out);
    IniFile again = reparsed;
    for (const Write& w : accepted) FUZZ_CHECK(again.writeString(w.section, w.key, w.value));
    FUZZ_CHECK(again.bytes() == out);
    return 0;
}
