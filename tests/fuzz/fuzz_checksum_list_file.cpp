// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a checksum list from a real file in a scratch folder, through ReadChecksumList.
// The input's first line is "M NAME": a mode letter, then the file's name ("\n", "\r",
// "\\" escapes); the rest is the file's bytes. Modes and what must come out:
//   r  a regular list (any other letter too)  Ok, exactly the parse of the bytes
//   l  a symbolic link to such a list         Ok, parsed under the link's name
//   p  a FIFO                                 NotRegular, without waiting on it
//   q  a symbolic link to a FIFO              NotRegular
//   d  a folder                               NotRegular
//   n  /dev/null                              NotRegular
//   b  the bytes, then NULs to one byte over  TooLarge, nothing parsed
//      the size limit (a sparse file)
//   m  nothing there                          NotFound (ENOENT)
//   o  under a regular file                   NotFound (ENOTDIR)
//   cK the bytes are a file NAME, and tool K (0-9, a-c) writes the list of it (md5sum, sha*sum,
//      also --tag, rhash --sfv/--bsd/--simple, openssl dgst with and without -r): where
//      that tool writes NAME so that it reads back, the list gives exactly one entry
//      with NAME and the digest OpenSSL (or a bitwise CRC-32) computes of the bytes.
// A list of exactly the limit is left to the unit tests: parsing 16 MiB under the
// sanitizers takes half a second, and the fuzzer would spend its time there.
#include "list_fuzz.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace listfuzz;
using CA = Algorithm;

const Scratch& Folder() {
    static const Scratch scratch;
    return scratch;
}

bool NoLineBreakOrBackslash(const std::string& n) { return n.find_first_of("\n\\") == std::string::npos; }

// Per tool: which names it writes so that a reader can get them back. coreutils escapes
// backslash, newline and CR; rhash writes every name raw (and turns a backslash into a
// slash); openssl -r escapes only the newline, its default form nothing.
struct Tool {
    std::vector<std::string> argv; // the file's name follows
    const char* listName;
    CA algorithm;
    bool (*writesBack)(const std::string& name);
};

const Tool kTools[] = {
    {{"md5sum", "--"}, "out.list", CA::MD5, [](const std::string&) { return true; }},
    {{"md5sum", "--tag", "--"}, "out.list", CA::MD5, [](const std::string&) { return true; }},
    {{"sha1sum", "-b", "--"}, "SHA1SUMS", CA::SHA1, [](const std::string&) { return true; }},
    {{"sha256sum", "--"}, "out.list", CA::SHA256, [](const std::string&) { return true; }},
    {{"sha256sum", "--tag", "--"}, "SHA256SUMS", CA::SHA256, [](const std::string&) { return true; }},
    {{"sha384sum", "--"}, "SHA384SUMS", CA::SHA384, [](const std::string&) { return true; }},
    {{"sha512sum", "--tag", "--"}, "out.list", CA::SHA512, [](const std::string&) { return true; }},
    // An SFV name runs to the blanks before the CRC; ';' and '#' start comments.
    {{"rhash", "--sfv", "--"}, "out.sfv", CA::CRC32,
     [](const std::string& n) {
         return NoLineBreakOrBackslash(n) && n.back() != ' ' && n.back() != '\t' &&
                n.find_first_not_of(" \t") != std::string::npos && n[n.find_first_not_of(" \t")] != '#' &&
                n[n.find_first_not_of(" \t")] != ';';
     }},
    {{"rhash", "--bsd", "--crc32", "--"}, "out.list", CA::CRC32, NoLineBreakOrBackslash},
    {{"rhash", "--simple", "--sha1", "--"}, "out.list", CA::SHA1,
     [](const std::string& n) { return NoLineBreakOrBackslash(n) && n.back() != '\r'; }},
    // An escaped -r line keeps its backslashes raw: with a newline, none may be there.
    {{"openssl", "dgst", "-sha256", "-r", "--"}, "out.list", CA::SHA256,
     [](const std::string& n) {
         return n.back() != '\r' && (n.find('\n') == std::string::npos || n.find('\\') == std::string::npos);
     }},
    {{"openssl", "dgst", "-md5", "-r", "--"}, "MD5SUMS", CA::MD5,
     [](const std::string& n) {
         return n.back() != '\r' && (n.find('\n') == std::string::npos || n.find('\\') == std::string::npos);
     }},
    {{"openssl", "dgst", "-sha512", "--"}, "out.list", CA::SHA512,
     [](const std::string& n) { return n.find('\n') == std::string::npos; }},
};

// Runs argv in the scratch folder, its output into outName there; true when it exited 0.
bool Run(const std::vector<std::string>& argv, const std::string& outName) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, Folder().path().c_str());
    posix_spawn_file_actions_addopen(&actions, 1, outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    FUZZ_CHECK(rc == 0);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) FUZZ_CHECK(errno == EINTR);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void CheckTool(const Tool& tool, const std::string& name, std::string_view content) {
    const Scratch& dir = Folder();
    // "-" is standard input to every one of these tools.
    if (name == tool.listName || name == "-") return;
    FUZZ_CHECK(WriteFile(dir / name, content));
    std::vector<std::string> argv = tool.argv;
    argv.push_back(name);
    // A tool may refuse a name it cannot write back (rhash a backslash).
    const bool ran = Run(argv, tool.listName);
    const bool writesBack = tool.writesBack(name);
    FUZZ_CHECK(ran || !writesBack);

    const std::string listPath = dir / tool.listName;
    const ChecksumListFile read = ReadChecksumList(listPath);
    FUZZ_CHECK(read.status == ChecksumListStatus::Ok);
    const ChecksumList& list = read.list;
    CheckList(list, ReadFile(listPath), tool.listName);
    if (!writesBack) return;
    FUZZ_CHECK(list.unreadableLines == 0 && list.unsupportedLines == 0);
    FUZZ_CHECK(list.entries.size() == 1);
    const ChecksumEntry& e = list.entries[0];
    FUZZ_CHECK(e.name == name);
    FUZZ_CHECK(e.algorithm == tool.algorithm);
    FUZZ_CHECK(e.digest == ReferenceDigest(tool.algorithm, content));
    FUZZ_CHECK(ChecksumEntryPath(listPath, e.name) == dir / name);
}

void ExpectRefused(const ChecksumListFile& read, ChecksumListStatus status) {
    FUZZ_CHECK(read.status == status);
    FUZZ_CHECK(read.list.entries.empty() && read.list.unreadableLines == 0 && read.list.unsupportedLines == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Scratch& dir = Folder();
    dir.clear();
    const auto [head, body] = SplitFirstLine(std::string_view(reinterpret_cast<const char*>(data), size));
    const char mode = head.empty() ? 'r' : head[0];
    std::string_view rest = head.empty() ? head : head.substr(1);
    std::size_t tool = 0;
    if (mode == 'c' && !rest.empty()) {
        // "0".."9", "a".. in the order of kTools; any other byte wraps around.
        static constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
        const std::size_t digit = kDigits.find(rest[0]);
        tool = (digit != std::string_view::npos ? digit : std::size_t(static_cast<unsigned char>(rest[0]))) %
               std::size(kTools);
        rest.remove_prefix(1);
    }
    if (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
    std::string name = UnescapeName(rest);
    if (!IsFileName(name) || name == "data") name = "list";
    const std::string path = dir / name;

    switch (mode) {
    case 'c': CheckTool(kTools[tool], name, body); break;
    case 'l': {
        FUZZ_CHECK(WriteFile(dir / "data", body));
        FUZZ_CHECK(::symlink("data", path.c_str()) == 0);
        const ChecksumListFile read = ReadChecksumList(path);
        FUZZ_CHECK(read.status == ChecksumListStatus::Ok && read.error == 0);
        FUZZ_CHECK(SameList(read.list, ParseChecksumList(body, name)));
        break;
    }
    case 'p':
        FUZZ_CHECK(::mkfifo(path.c_str(), 0644) == 0);
        ExpectRefused(ReadChecksumList(path), ChecksumListStatus::NotRegular);
        break;
    case 'q':
        FUZZ_CHECK(::mkfifo((dir / "data").c_str(), 0644) == 0);
        FUZZ_CHECK(::symlink("data", path.c_str()) == 0);
        ExpectRefused(ReadChecksumList(path), ChecksumListStatus::NotRegular);
        break;
    case 'd':
        FUZZ_CHECK(::mkdir(path.c_str(), 0755) == 0);
        ExpectRefused(ReadChecksumList(path), ChecksumListStatus::NotRegular);
        break;
    case 'n': ExpectRefused(ReadChecksumList("/dev/null"), ChecksumListStatus::NotRegular); break;
    case 'b':
        FUZZ_CHECK(WriteSparse(path, body, kMaxChecksumListBytes + 1));
        ExpectRefused(ReadChecksumList(path), ChecksumListStatus::TooLarge);
        break;
    case 'm': {
        const ChecksumListFile read = ReadChecksumList(path);
        ExpectRefused(read, ChecksumListStatus::NotFound);
        FUZZ_CHECK(read.error == ENOENT);
        break;
    }
    case 'o': {
        FUZZ_CHECK(WriteFile(dir / "data", body));
        const ChecksumListFile read = ReadChecksumList(dir / "data/" + name);
        ExpectRefused(read, ChecksumListStatus::NotFound);
        FUZZ_CHECK(read.error == ENOTDIR);
        break;
    }
    default: {
        FUZZ_CHECK(WriteFile(path, body));
        const ChecksumListFile read = ReadChecksumList(path);
        FUZZ_CHECK(read.status == ChecksumListStatus::Ok && read.error == 0);
        FUZZ_CHECK(SameList(read.list, ParseChecksumList(body, name)));
        CheckList(read.list, body, name);
        break;
    }
    }
    return 0;
}
