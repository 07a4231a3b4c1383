#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the seed corpus of the checksum-list fuzzers from lists the real tools write:
# md5sum, sha1sum, sha256sum, sha512sum (plain, --tag, and escaped for names with a
# backslash, CR or line break), rhash (--sfv, --bsd, --simple) and openssl dgst (-r and
# its default form), for files with awkward names. Run it from anywhere; it replaces
# the gen-* files under tests/fuzz/corpus/ and leaves the others (kept findings) alone.
#   fuzz_checksum_list       "LISTNAME\nLIST"
#   fuzz_checksum_list_file  "M NAME\nBYTES" (see fuzz_checksum_list_file.cpp)
#   fuzz_list_lookup         "TARGET\n=LIST\nBYTES..." (see fuzz_list_lookup.cpp)
import os
import pathlib
import subprocess
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
CORPUS = HERE / "corpus"

NAMES = [
    b"plain.txt",
    b"with space.bin",
    b"  two leading blanks",
    b"trailing blank ",
    b"q\"uo'te",
    b"new\nline",
    b"back\\slash",
    b"cr\rname",
    b"ends in cr\r",
    b"bad\xff\xfe.bin",
    "名字.txt".encode(),
    b"-dash",
    b"paren) = x",
    b"*star",
    b"#hash",
    b"tick`s",
]

# The file names an SFV-style tool (rhash) writes raw, so that they read back.
def raw_safe(name):
    return b"\n" not in name and b"\\" not in name and not name.endswith((b" ", b"\r")) and name[:1] not in (b"#", b";")


def escape(name):
    return name.replace(b"\\", b"\\\\").replace(b"\n", b"\\n").replace(b"\r", b"\\r")


def tool(folder, argv, names):
    out = subprocess.run(argv + ["--"] + [os.fsdecode(n) for n in names], cwd=folder, check=True,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return out.stdout


def write(target, label, data):
    path = CORPUS / target / ("gen-" + label)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)


def main():
    for target in ("fuzz_checksum_list", "fuzz_checksum_list_file", "fuzz_list_lookup"):
        for old in (CORPUS / target).glob("gen-*"):
            old.unlink()
    with tempfile.TemporaryDirectory() as tmp:
        folder = pathlib.Path(tmp)
        for i, name in enumerate(NAMES):
            f = folder / os.fsdecode(name)
            f.write_bytes(b"content %d\n" % i)
            os.utime(f, (1700000000, 1700000000))  # rhash writes the times into an .sfv
        raw = [n for n in NAMES if raw_safe(n)]

        # Whole lists under the names such lists carry.
        lists = {
            "md5sum": (b"MD5SUMS", tool(folder, ["md5sum"], NAMES)),
            "md5sum-binary": (b"files.md5", tool(folder, ["md5sum", "-b"], NAMES)),
            "md5sum-tag": (b"tagged.list", tool(folder, ["md5sum", "--tag"], NAMES)),
            "sha1sum": (b"SHA1SUMS", tool(folder, ["sha1sum"], NAMES)),
            "sha256sum": (b"SHA256SUMS", tool(folder, ["sha256sum"], NAMES)),
            "sha256sum-tag": (b"Fedora-CHECKSUM", tool(folder, ["sha256sum", "--tag"], NAMES)),
            "sha512sum": (b"sha512sums.txt", tool(folder, ["sha512sum"], NAMES)),
            "sha512sum-tag": (b"unnamed", tool(folder, ["sha512sum", "--tag"], NAMES)),
            "rhash-sfv": (b"release.sfv", tool(folder, ["rhash", "--sfv"], raw)),
            "rhash-bsd-crc32": (b"crc.list", tool(folder, ["rhash", "--bsd", "--crc32"], raw)),
            "rhash-bsd-md4": (b"md4.list", tool(folder, ["rhash", "--bsd", "--md4"], raw)),
            "rhash-simple-md4": (b"files.md4", tool(folder, ["rhash", "--simple", "--md4"], raw)),
            "rhash-simple-sha1": (b"SHA1SUMS", tool(folder, ["rhash", "--simple", "--sha1"], raw)),
            "openssl-r": (b"SHA256SUMS", tool(folder, ["openssl", "dgst", "-sha256", "-r"], NAMES)),
            "openssl-tag": (b"list", tool(folder, ["openssl", "dgst", "-sha512"], NAMES)),
            "b2sum": (b"B2SUMS", tool(folder, ["b2sum"], NAMES[:4])),
        }
        bare = tool(folder, ["sha256sum"], [b"plain.txt"]).split(b" ")[0] + b"\r\n"
        lists["bare-digest"] = (b"plain.txt.sha256", bare)
        for label, (list_name, data) in lists.items():
            write("fuzz_checksum_list", label, escape(list_name) + b"\n" + data)

        # Reading from files: each tool on one awkward name, and the kinds of file.
        tools = "0123456789abc"  # the order of kTools in fuzz_checksum_list_file.cpp
        for i, name in enumerate(NAMES):
            for k in (tools[i % 7], tools[7 + i % 6]):  # a coreutils one, then rhash or openssl
                seed = b"c" + k.encode() + b" " + escape(name) + b"\ndata\n"
                write("fuzz_checksum_list_file", "tool%s-%d" % (k, i), seed)
        md5_line = lists["md5sum"][1].split(b"\n")[0] + b"\n"
        for label, head, data in [
            ("regular", b"r MD5SUMS", lists["md5sum"][1]),
            ("link", b"l SHA1SUMS", lists["sha1sum"][1]),
            ("fifo", b"p MD5SUMS", b""),
            ("fifo-link", b"q release.sfv", b""),
            ("folder", b"d SHA256SUMS", b""),
            ("device", b"n MD5SUMS", b""),
            ("over-the-limit", b"b MD5SUMS", md5_line),
            ("missing", b"m MD5SUMS", b""),
            ("under-a-file", b"o MD5SUMS", b""),
        ]:
            write("fuzz_checksum_list_file", label, head + b"\n" + data)

        # Lookups: a target and the lists beside it.
        def md5(names):
            return tool(folder, ["md5sum"], names)

        def sha(bits, names, *extra):
            return tool(folder, ["sha%dsum" % bits] + list(extra), names)

        crc = lambda names: tool(folder, ["rhash", "--sfv"], names)
        plain = [b"plain.txt"]
        scenarios = {
            "sfv-and-sha256sums": (b"plain.txt", [(b"plain.sfv", crc(plain)), (b"SHA256SUMS", sha(256, NAMES))]),
            "md5sums-and-sha1sums": (b"plain.txt", [(b"MD5SUMS", md5(NAMES)), (b"SHA1SUMS", sha(1, NAMES))]),
            "own-md5-and-sha512sums": (b"plain.txt", [(b"plain.txt.md5", md5(plain)),
                                                      (b"SHA512SUMS", sha(512, NAMES))]),
            "escaped-name": (b"new\nline", [(b"MD5SUMS", md5(NAMES)), (b"CHECKSUM", sha(256, NAMES, "--tag"))]),
            "non-utf8-name": (b"bad\xff\xfe.bin", [(b"release.sfv", crc(raw)), (b"SHA1SUMS", sha(1, NAMES))]),
            "relative-and-absolute": (b"~plain.txt", [
                (b"CHECKSUM", b"SHA256 (./plain.txt) = " + sha(256, plain)[:64] + b"\n"),
                (b"MD5SUMS", md5(plain)[:34] + b"{D}/plain.txt\n")]),
            "openssl": (b"with space.bin", [(b"SHA256SUMS", tool(folder, ["openssl", "dgst", "-sha256", "-r"], NAMES)),
                                            (b"all.list.sha512", tool(folder, ["openssl", "dgst", "-sha512"], NAMES))]),
            "unsupported-and-tagged": (b"plain.txt", [(b"B2SUMS", tool(folder, ["b2sum", "--tag"], plain)),
                                                      (b"Fedora-CHECKSUM", sha(384, plain, "--tag"))]),
            "target-looks-like-a-list": (b"x.md5", [(b"x.md5", md5(plain)),
                                                    (b"MD5SUMS", b"d41d8cd98f00b204e9800998ecf8427e  x.md5\n")]),
            "strongest-past-the-bound": (b"plain.txt", [(b"plain.txt.md5", md5(plain))] +
                                         [(b"a%d.md5" % i, md5([b"-dash"])) for i in range(1, 8)] +
                                         [(b"zz.sha512", sha(512, plain))]),
            "special-files": (b"plain.txt", [(b"@fifo MD5SUMS", b""), (b"@dir SHA256SUMS", b""),
                                             (b"@fifolink x.sfv", b""), (b"@link plain.md5", b""),
                                             (b"SHA1SUMS", sha(1, plain)), (b"@link y.sha1", b"")]),
            "size-limit": (b"plain.txt", [(b"@big SHA512SUMS", sha(512, plain)), (b"SHA1SUMS", sha(1, plain))]),
        }
        for label, (target, pairs) in scenarios.items():
            body = b"".join(b"=" + (n if n.startswith(b"@") else escape(n)) + b"\n" + d for n, d in pairs)
            write("fuzz_list_lookup", label, escape(target) + b"\n" + body)


if __name__ == "__main__":
    main()
