// SPDX-License-Identifier: GPL-3.0-or-later
// pindlow /CREATE without a window: the lines a list is made of, the order of a tree's
// names, where a list goes, and whole lists of trees with awkward names written through
// the request queue and read back by md5sum -c / sha256sum -c and by the queue's own
// list check; beside them the lists coreutils writes for the same trees.
#include "batch_queue.h"
#include "create_support.h"
#include "checksum_list.h"
#include "create_job.h"
#include "hashed_files.h"
#include "list_writer.h"
#include "saved_list.h"
#include "thread_start.h"
#include "tree_walk.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <ftw.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

Q_DECLARE_METATYPE(Algorithm)

namespace {

constexpr blocktext::Form kBrief{true, true};



// Every name in a folder, hidden ones too, as bytes.
QByteArrayList Names(const QByteArray& folder) {
    QByteArrayList names;
    QDir dir(QFile::decodeName(folder));
    for (const QString& n : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        names << QFile::encodeName(n);
    std::sort(names.begin(), names.end());
    return names;
}

// The names that hold part.
QByteArrayList Holding(const QByteArrayList& names, const char* part) {
    QByteArrayList out;
    for (const QByteArray& n : names)
        if (n.contains(part)) out << n;
    return out;
}

// By the bytes: QTemporaryDir cannot remove names that are not UTF-8.
void RemoveTree(const QByteArray& root) {
    ::nftw(root.constData(), [](const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }, 16,
           FTW_DEPTH | FTW_PHYS);
}

struct Run {
    int status = -1;
    QByteArray out;
};
// sh -c script in folder, $1 the folder, in the C locale.
Run Shell(const QByteArray& folder, const QString& script) {
    QProcess p;
    p.setWorkingDirectory(QFile::decodeName(folder));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("sh"), {QStringLiteral("-c"), script, QStringLiteral("sh"), QFile::decodeName(folder)});
    Run run;
    if (!p.waitForFinished(300000)) return run;
    run.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = p.readAllStandardOutput();
    return run;
}

// The list coreutils writes for the same files: every regular file and link to one under
// the folder, but the list, by their relative names in byte order.
QByteArray CoreutilsList(const QByteArray& folder, const char* tool, const QByteArray& listName) {
    return Shell(folder, QStringLiteral("find . -xtype f ! -path './%1' -print0 | sed -z 's|^\\./||' | sort -z | "
                                        "xargs -0 -r %2 --")
                             .arg(QString::fromUtf8(listName), QLatin1String(tool)))
        .out;
}

// The names that would trip a list: every byte that needs care, and a few that look like
// the syntax of a list line.
const QByteArrayList kAwkward = {
    "plain.txt",
    "with space.txt",
    "  leading and trailing  ",
    "\ttab\tinside",
    "quote's \"double\"",
    "line\nbreak",
    "back\\slash",
    "\\leading backslash",
    "carriage\rreturn",
    "ends in CR\r",
    "not utf8 \xff\xfe\xc4",
    "-leading-dash",
    "a) = 0123456789abcdef0123456789abcdef",
    "MD5 (x) = y",
    "#hash and ;semicolon",
    "中文 文件.txt",
    "*star",
    "a-b",
    "a.c",
    "a0",
};

QByteArray Md5(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Md5); }

// Everything a queue hands out, in order.
struct Recorder {
    QString text;
    explicit Recorder(BatchQueue& queue) {
        QObject::connect(&queue, &BatchQueue::blocksReady, &queue, [this](const QString& b) { text += b; });
    }
};

} // namespace

class CreateListTest : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    QByteArray dir_;
    QByteArray tree_; // the awkward tree
    int treeFiles_ = 0;

    QByteArray at(const QByteArray& rel) const { return dir_ + '/' + rel; }

    static bool Settle(const BatchQueue& queue) {
        QElapsedTimer t;
        t.start();
        while (queue.pending() && t.elapsed() < 120000) QTest::qWait(5);
        return !queue.pending();
    }
    // The blocks and summary of one create, each in a queue of its own.
    static QString Create(const QByteArrayList& paths, Algorithm algorithm, const QByteArray& workingDir = {}) {
        BatchQueue queue;
        Recorder rec(queue);
        queue.addCreate(paths, algorithm, kBrief, workingDir);
        if (!Settle(queue)) return QStringLiteral("<still busy>");
        return rec.text;
    }
    static QString LastLine(const QString& text) {
        QStringList lines = text.split(QStringLiteral("\r\n"));
        while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        return lines.isEmpty() ? QString() : lines.last();
    }
    // The queue's own list check of a list: its summary line.
    static QString CheckSummary(const QByteArray& listPath) {
        BatchQueue queue;
        Recorder rec(queue);
        queue.addCheckList(listPath, kBrief);
        if (!Settle(queue)) return QStringLiteral("<still busy>");
        return LastLine(rec.text);
    }

private slots:
    void initTestCase() {
        QVERIFY(tmp_.isValid());
        dir_ = QFile::encodeName(tmp_.path());
        tree_ = at("awkward tree");
        QVERIFY(::mkdir(tree_.constData(), 0755) == 0);
        const auto make = [&](const QByteArray& rel, const QByteArray& content) {
            QVERIFY2(WriteFile(tree_ + '/' + rel, content), rel.constData());
            ++treeFiles_;
        };
        for (const QByteArray& name : kAwkward) make(name, "content of " + name);
        for (const char* folder : {"sub", "sub/deeper", "sub/MD5SUMS", ".hidden", "a", "ab", "empty folder", "中文 目录",
                                   "line\nfolder", "exactly8", "long name"})
            QVERIFY(::mkdir((tree_ + '/' + folder).constData(), 0755) == 0);
        make("empty", "");
        make("sub/deeper/file", "deep");
        make("sub/MD5SUMS/inner", "a folder named like the list");
        make(".hidden/h", "hidden");
        make(".dotfile", "dot");
        make("a/b", "a slash b");
        make("ab/c", "ab c");
        make("中文 目录/文件", "cjk");
        make("line\nfolder/x\\y", "both escapes in the path");
        // Names that share their first eight bytes or more, folders among them.
        make("exactly8/x", "8");
        make("exactly8-", "8-");
        make("exactly80", "80");
        make("long name/x", "folder");
        make("long name-1", "-1");
        make("long name0", "0");
        // A link to a file is listed by its name; one to a folder is not followed; one
        // that leads nowhere cannot be read. FIFOs and sockets are passed over.
        QVERIFY(::symlink("plain.txt", (tree_ + "/link to plain").constData()) == 0);
        ++treeFiles_;
        QVERIFY(::symlink("sub", (tree_ + "/link to sub").constData()) == 0);
        QVERIFY(::symlink("nowhere", (tree_ + "/dangling").constData()) == 0);
        QVERIFY(::mkfifo((tree_ + "/fifo").constData(), 0644) == 0);
        const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray sockPath = tree_ + "/socket";
        QVERIFY(sockPath.size() < qsizetype(sizeof addr.sun_path));
        std::memcpy(addr.sun_path, sockPath.constData(), std::size_t(sockPath.size()));
        QVERIFY(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0);
        ::close(sock);
    }
    void cleanupTestCase() { RemoveTree(dir_); }

    // Each line as md5sum (sha256sum, ...) writes it, and the parser reads it back to the
    // same name and digest.
    void lineForms_data() {
        QTest::addColumn<Algorithm>("algorithm");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("line");
        const QByteArray d = "0123456789abcdef0123456789abcdef";
        QTest::newRow("plain") << Algorithm::MD5 << QByteArray("a.txt") << d + "  a.txt\n";
        QTest::newRow("blanks kept") << Algorithm::MD5 << QByteArray("  x  ") << d + "    x  \n";
        QTest::newRow("star first") << Algorithm::MD5 << QByteArray("*x") << d + "  *x\n";
        QTest::newRow("backslash") << Algorithm::MD5 << QByteArray("a\\b") << "\\" + d + "  a\\\\b\n";
        QTest::newRow("line break") << Algorithm::MD5 << QByteArray("a\nb") << "\\" + d + "  a\\nb\n";
        QTest::newRow("carriage return") << Algorithm::MD5 << QByteArray("a\rb\r") << "\\" + d + "  a\\rb\\r\n";
        QTest::newRow("all three") << Algorithm::MD5 << QByteArray("\\\n\r") << "\\" + d + "  \\\\\\n\\r\n";
        QTest::newRow("not UTF-8") << Algorithm::MD5 << QByteArray("\xff\xfe") << d + "  \xff\xfe\n";
        QTest::newRow("tag look-alike") << Algorithm::MD5 << QByteArray("MD5 (a) = b") << d + "  MD5 (a) = b\n";
        QTest::newRow("sha256") << Algorithm::SHA256 << QByteArray("f") << d + d + "  f\n";
        QTest::newRow("sfv") << Algorithm::CRC32 << QByteArray("a b.bin") << QByteArray("a b.bin 01234567\n");
        QTest::newRow("sfv, hex word in the name") << Algorithm::CRC32 << QByteArray("x 89abcdef")
                                                   << QByteArray("x 89abcdef 01234567\n");
    }
    void lineForms() {
        QFETCH(Algorithm, algorithm);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, line);
        const QByteArray digest = QByteArray::fromHex(line.contains(' ') && algorithm == Algorithm::CRC32
                                                          ? QByteArray("01234567")
                                                          : QByteArray("0123456789abcdef0123456789abcdef").repeated(
                                                                algorithm == Algorithm::SHA256 ? 2 : 1));
        std::string out;
        QVERIFY(listformat::AppendLine(out, algorithm, reinterpret_cast<const std::uint8_t*>(digest.constData()),
                                       std::size_t(digest.size()), std::string_view(name.constData(), std::size_t(name.size()))));
        QCOMPARE(QByteArray(out.data(), qsizetype(out.size())), line);
        const char* listName = algorithm == Algorithm::CRC32 ? "x.sfv" : algorithm == Algorithm::SHA256 ? "SHA256SUMS" : "MD5SUMS";
        const ChecksumList list = ParseChecksumList(out, listName);
        QCOMPARE(list.entries.size(), std::size_t(1));
        QCOMPARE(QByteArray::fromStdString(list.entries[0].name), name);
        QCOMPARE(QByteArray::fromStdString(list.entries[0].digest), digest.toHex().toUpper());
        QCOMPARE(list.entries[0].algorithm, algorithm);
    }

    // SFV has no escapes; such names are refused rather than written as another name.
    void sfvRefuses_data() {
        QTest::addColumn<QByteArray>("name");
        for (const char* name : {"a\nb", "a\rb", "a\\b", "trailing ", "tab\t", " leading", "\tx", "; comment", "#x", ""})
            QTest::newRow(name) << QByteArray(name);
    }
    void sfvRefuses() {
        QFETCH(QByteArray, name);
        std::string out = "kept";
        const std::uint8_t crc[4] = {1, 2, 3, 4};
        QVERIFY(!listformat::AppendLine(out, Algorithm::CRC32, crc, 4, std::string_view(name.constData(), std::size_t(name.size()))));
        QCOMPARE(out, std::string("kept"));
    }

    void listNames_data() {
        QTest::addColumn<Algorithm>("algorithm");
        QTest::addColumn<QString>("folderList");
        QTest::addColumn<QString>("fileList");
        QTest::newRow("MD5") << Algorithm::MD5 << "MD5SUMS" << "f.iso.md5";
        QTest::newRow("MD4") << Algorithm::MD4 << "MD4SUMS" << "f.iso.md4";
        QTest::newRow("MD2") << Algorithm::MD2 << "MD2SUMS" << "f.iso.md2";
        QTest::newRow("SHA1") << Algorithm::SHA1 << "SHA1SUMS" << "f.iso.sha1";
        QTest::newRow("SHA256") << Algorithm::SHA256 << "SHA256SUMS" << "f.iso.sha256";
        QTest::newRow("SHA384") << Algorithm::SHA384 << "SHA384SUMS" << "f.iso.sha384";
        QTest::newRow("SHA512") << Algorithm::SHA512 << "SHA512SUMS" << "f.iso.sha512";
        QTest::newRow("CRC32") << Algorithm::CRC32 << "release.sfv" << "f.iso.sfv";
        QTest::newRow("BLAKE2b-512") << Algorithm::BLAKE2b512 << "B2SUMS" << "f.iso.b2";
    }
    // Every name stands for its algorithm to the list reader.
    void listNames() {
        QFETCH(Algorithm, algorithm);
        QFETCH(QString, folderList);
        QFETCH(QString, fileList);
        QCOMPARE(QString::fromStdString(listformat::FolderListName(algorithm, "release")), folderList);
        QCOMPARE(QString::fromStdString(listformat::FileListName(algorithm, "f.iso")), fileList);
        QCOMPARE(AlgorithmFromListName(folderList.toStdString()), std::optional(algorithm));
        QCOMPARE(AlgorithmFromListName(fileList.toStdString()), std::optional(algorithm));
    }

    // Lengths without a suffix of their own are listed under their family's name.
    void familyListNames() {
        for (Algorithm algorithm : {Algorithm::BLAKE2b256, Algorithm::BLAKE2b160, Algorithm::BLAKE2b8}) {
            QCOMPARE(QString::fromStdString(listformat::FolderListName(algorithm, "release")), QStringLiteral("B2SUMS"));
            QCOMPARE(QString::fromStdString(listformat::FileListName(algorithm, "f.iso")), QStringLiteral("f.iso.b2"));
        }
    }

    // The walk gives exactly find's entries that are not folders, in byte order of the
    // whole relative path ("a-b" < "a.c" < "a/b" < "a0" < "ab/c").
    void walkOrderIsByteOrder() {
        const QByteArray sorted = Shell(tree_, QStringLiteral("find . ! -type d -print0 | sed -z 's|^\\./||' | sort -z")).out;
        QByteArrayList want = sorted.split('\0');
        want.removeLast();
        QByteArrayList got;
        treewalk::SortedWalk walk(tree_.toStdString(), {std::string()});
        treewalk::Entry e;
        while (walk.next(e)) got << QByteArray::fromStdString(e.rel);
        QCOMPARE(got, want);
        QVERIFY(got.indexOf("a-b") < got.indexOf("a.c"));
        QVERIFY(got.indexOf("a.c") < got.indexOf("a/b"));
        QVERIFY(got.indexOf("a/b") < got.indexOf("a0"));
        QVERIFY(got.indexOf("a0") < got.indexOf("ab/c"));
        QVERIFY(got.indexOf("exactly8-") < got.indexOf("exactly8/x"));
        QVERIFY(got.indexOf("exactly8/x") < got.indexOf("exactly80"));
        QVERIFY(got.indexOf("long name-1") < got.indexOf("long name/x"));
        QVERIFY(got.indexOf("long name/x") < got.indexOf("long name0"));
    }

    void nameOrder_data() {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<bool>("aFolder");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<bool>("bFolder");
        QTest::addColumn<bool>("before");
        QTest::newRow("file a-b before folder a") << QByteArray("a-b") << false << QByteArray("a") << true << true;
        QTest::newRow("folder a before file a0") << QByteArray("a") << true << QByteArray("a0") << false << true;
        QTest::newRow("file a before file a-b") << QByteArray("a") << false << QByteArray("a-b") << false << true;
        QTest::newRow("folder a before folder a0") << QByteArray("a") << true << QByteArray("a0") << true << true;
        QTest::newRow("high bytes after") << QByteArray("\xff") << false << QByteArray("z") << false << false;
        QTest::newRow("same") << QByteArray("x") << true << QByteArray("x") << true << false;
    }
    void nameOrder() {
        QFETCH(QByteArray, a);
        QFETCH(bool, aFolder);
        QFETCH(QByteArray, b);
        QFETCH(bool, bFolder);
        QTEST(treewalk::NameBefore(a.toStdString(), aFolder, b.toStdString(), bFolder), "before");
    }

    // Roots inside other roots, or given twice, are walked once; their order is that of
    // their relative paths too.
    void walkRoots() {
        treewalk::SortedWalk walk(tree_.toStdString(),
                                  {"sub", "a/b", "sub/deeper/file", "a-b", "sub", "missing", "a"});
        QByteArrayList got;
        QList<int> kinds;
        treewalk::Entry e;
        while (walk.next(e)) {
            got << QByteArray::fromStdString(e.rel);
            kinds << int(e.kind);
        }
        QCOMPARE(got, (QByteArrayList{"a-b", "a/b", "missing", "sub/MD5SUMS/inner", "sub/deeper/file"}));
        QCOMPARE(kinds[2], int(treewalk::Kind::Unreadable));
    }

    void plan_data() {
        QTest::addColumn<QByteArrayList>("paths");
        QTest::addColumn<Algorithm>("algorithm");
        QTest::addColumn<QByteArray>("base");
        QTest::addColumn<QByteArray>("listName");
        QTest::addColumn<QByteArrayList>("roots");
        const QByteArray t = tree_;
        QTest::newRow("one folder") << QByteArrayList{t} << Algorithm::MD5 << t << QByteArray("MD5SUMS") << QByteArrayList{""};
        QTest::newRow("one folder, trailing slash, sha256")
            << QByteArrayList{t + "/sub/"} << Algorithm::SHA256 << t + "/sub" << QByteArray("SHA256SUMS") << QByteArrayList{""};
        QTest::newRow("one folder, crc32") << QByteArrayList{t + "/sub"} << Algorithm::CRC32 << t + "/sub"
                                           << QByteArray("sub.sfv") << QByteArrayList{""};
        QTest::newRow("one file") << QByteArrayList{t + "/plain.txt"} << Algorithm::MD5 << t << QByteArray("plain.txt.md5")
                                  << QByteArrayList{"plain.txt"};
        QTest::newRow("one file, sha512") << QByteArrayList{t + "/sub/deeper/file"} << Algorithm::SHA512 << t + "/sub/deeper"
                                          << QByteArray("file.sha512") << QByteArrayList{"file"};
        QTest::newRow("a missing name is a file") << QByteArrayList{t + "/none"} << Algorithm::MD5 << t
                                                  << QByteArray("none.md5") << QByteArrayList{"none"};
        QTest::newRow("entries of one folder") << QByteArrayList{t + "/a-b", t + "/sub", t + "/plain.txt"} << Algorithm::MD5 << t
                                               << QByteArray("MD5SUMS") << QByteArrayList{"a-b", "sub", "plain.txt"};
        QTest::newRow("entries of different folders")
            << QByteArrayList{t + "/sub/deeper/file", t + "/a/b", t + "/sub/MD5SUMS"} << Algorithm::MD5 << t
            << QByteArray("MD5SUMS") << QByteArrayList{"sub/deeper/file", "a/b", "sub/MD5SUMS"};
        QTest::newRow("a folder and a file inside it")
            << QByteArrayList{t + "/sub", t + "/sub/deeper/file"} << Algorithm::MD5 << t << QByteArray("MD5SUMS")
            << QByteArrayList{"sub", "sub/deeper/file"};
        QTest::newRow("the same twice") << QByteArrayList{t + "/sub", t + "/./sub/"} << Algorithm::MD5 << t + "/sub"
                                        << QByteArray("MD5SUMS") << QByteArrayList{""};
        QTest::newRow("dot-dot taken textually") << QByteArrayList{t + "/sub/../a/b", t + "/a-b"} << Algorithm::MD5 << t
                                                 << QByteArray("MD5SUMS") << QByteArrayList{"a/b", "a-b"};
        QTest::newRow("relative, from the working folder") << QByteArrayList{"awkward tree/a/b", "awkward tree/ab/c"}
                                                           << Algorithm::MD5 << t << QByteArray("MD5SUMS")
                                                           << QByteArrayList{"a/b", "ab/c"};
        QTest::newRow("at the root") << QByteArrayList{"/etc/hostname", "/usr"} << Algorithm::MD5 << QByteArray("/")
                                     << QByteArray("MD5SUMS") << QByteArrayList{"etc/hostname", "usr"};
    }
    void plan() {
        QFETCH(QByteArrayList, paths);
        QFETCH(Algorithm, algorithm);
        QFETCH(QByteArrayList, roots);
        std::vector<std::string> given;
        for (const QByteArray& p : paths) given.push_back(p.toStdString());
        const createlist::ListPlan plan = createlist::PlanList(given, algorithm, dir_.toStdString());
        QTEST(QByteArray::fromStdString(plan.base), "base");
        QTEST(QByteArray::fromStdString(plan.listName), "listName");
        QByteArrayList gotRoots;
        for (const std::string& r : plan.roots) gotRoots << QByteArray::fromStdString(r);
        QCOMPARE(gotRoots, roots);
    }

    // The whole tree, for each tool coreutils has: its list is byte for byte the one
    // coreutils writes, its own -c reads every line as OK, and so does the queue's check.
    // An older list is replaced; the summary counts the link that leads nowhere and the
    // FIFO and socket.
    void roundTrip_data() {
        QTest::addColumn<Algorithm>("algorithm");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QByteArray>("listName");
        QTest::newRow("MD5") << Algorithm::MD5 << "md5sum" << QByteArray("MD5SUMS");
        QTest::newRow("SHA1") << Algorithm::SHA1 << "sha1sum" << QByteArray("SHA1SUMS");
        QTest::newRow("SHA256") << Algorithm::SHA256 << "sha256sum" << QByteArray("SHA256SUMS");
        QTest::newRow("SHA384") << Algorithm::SHA384 << "sha384sum" << QByteArray("SHA384SUMS");
        QTest::newRow("SHA512") << Algorithm::SHA512 << "sha512sum" << QByteArray("SHA512SUMS");
        QTest::newRow("BLAKE2b") << Algorithm::BLAKE2b512 << "b2sum" << QByteArray("B2SUMS");
        // A length with no suffix of its own: B2SUMS, read back by its digests' length.
        QTest::newRow("BLAKE2b-256") << Algorithm::BLAKE2b256 << "b2sum -l 256" << QByteArray("B2SUMS");
    }
    void roundTrip() {
        QFETCH(Algorithm, algorithm);
        QFETCH(QString, tool);
        QFETCH(QByteArray, listName);
        const QByteArray list = tree_ + '/' + listName;
        QVERIFY(WriteFile(list, "an older list\n"));
        const QString text = Create({tree_}, algorithm);
        QCOMPARE(LastLine(text), QStringLiteral("已生成校验列表: %1 (%2 个文件, 无法读取 1 个, 跳过特殊文件 2 个, 已替换原有的校验列表)")
                                     .arg(QFile::decodeName(list))
                                     .arg(treeFiles_));
        const QByteArray written = ReadFile(list);
        QCOMPARE(written, CoreutilsList(tree_, tool.toLatin1().constData(), listName));
        QCOMPARE(written.count('\n'), treeFiles_); // a line break in a name is escaped
        const Run check = Shell(tree_, tool + QStringLiteral(" -c -- '%1'").arg(QString::fromLatin1(listName)));
        QCOMPARE(check.status, 0);
        QCOMPARE(check.out.count(": OK\n"), treeFiles_);
        QCOMPARE(CheckSummary(list), QStringLiteral("校验完成: 正确 %1 个, 错误 0 个, 无法读取 0 个").arg(treeFiles_));
        QVERIFY(::unlink(list.constData()) == 0);
        QCOMPARE(Holding(Names(tree_), "SUMS"), QByteArrayList{}); // no temporary left behind
    }

    // SFV: names it cannot hold are counted and left out; the rest read back, also by rhash.
    void sfvRoundTrip() {
        const QString text = Create({tree_}, Algorithm::CRC32);
        const QByteArray list = tree_ + "/awkward tree.sfv";
        // The four names with a line break or carriage return, two more with a backslash,
        // two starting or ending in blanks and the one whose line would read as a comment.
        const int unnamable = 9;
        QCOMPARE(LastLine(text), QStringLiteral("已生成校验列表: %1 (%2 个文件, 无法读取 1 个, 跳过特殊文件 2 个, 名称无法写入列表 %3 个)")
                                     .arg(QFile::decodeName(list))
                                     .arg(treeFiles_ - unnamable)
                                     .arg(unnamable));
        QVERIFY(ReadFile(list).startsWith("; Generated by Pindlow\n"));
        QCOMPARE(CheckSummary(list), QStringLiteral("校验完成: 正确 %1 个, 错误 0 个, 无法读取 0 个").arg(treeFiles_ - unnamable));
        if (!QStandardPaths::findExecutable(QStringLiteral("rhash")).isEmpty()) {
            // rhash alone takes a leading "*" for a mode flag, as in an md5sum line.
            const Run check = Shell(tree_, QStringLiteral("rhash --skip-ok -c 'awkward tree.sfv' | grep -v '^star ' | "
                                                          "grep -c -e 'No such file' -e ERR"));
            QCOMPARE(check.out, QByteArray("0\n"));
        }
        QVERIFY(::unlink(list.constData()) == 0);
    }

    // The blocks come as for a drop, in list order, with the list's digest; the link that
    // leads nowhere gets the failure block and no line.
    void blocksInListOrder() {
        const QByteArray folder = at("blocks");
        QVERIFY(::mkdir(folder.constData(), 0755) == 0);
        QVERIFY(::mkdir((folder + "/a").constData(), 0755) == 0);
        QVERIFY(WriteFile(folder + "/a/b", "abc"));
        QVERIFY(WriteFile(folder + "/a-b", ""));
        QVERIFY(::symlink("gone", (folder + "/c").constData()) == 0);
        const QString text = Create({folder}, Algorithm::MD5);
        const QString f = QFile::decodeName(folder);
        QCOMPARE(text, QStringLiteral("d41d8cd98f00b204e9800998ecf8427e  0字节  a-b\r\n"
                                      "900150983cd24fb0d6963f7d28e17f72  3字节  b\r\n"
                                      "无法获取这个文件的MD5值。         无法获取文件大小。  c\r\n"
                                      "已生成校验列表: %1/MD5SUMS (2 个文件, 无法读取 1 个)\r\n")
                           .arg(f));
        QCOMPARE(ReadFile(folder + "/MD5SUMS"), QByteArray("d41d8cd98f00b204e9800998ecf8427e  a-b\n"
                                                           "900150983cd24fb0d6963f7d28e17f72  a/b\n"));
        const QString sha = Create({folder + "/a/b"}, Algorithm::SHA256);
        QCOMPARE(sha, QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad  3字节  b\r\n"
                                     "已生成校验列表: %1/a/b.sha256 (1 个文件)\r\n")
                          .arg(f));
        QCOMPARE(Shell(folder + "/a", QStringLiteral("sha256sum -c b.sha256")).out, QByteArray("b: OK\n"));
    }

    // The list never names itself, nor a temporary a killed save left beside it; a folder
    // named like the list is listed as any other.
    void listNeverNamesItself() {
        const QByteArray folder = at("self");
        QVERIFY(::mkdir(folder.constData(), 0755) == 0);
        QVERIFY(::mkdir((folder + "/sub").constData(), 0755) == 0);
        QVERIFY(::mkdir((folder + "/sub/MD5SUMS").constData(), 0755) == 0);
        QVERIFY(WriteFile(folder + "/sub/MD5SUMS/x", "x"));
        QVERIFY(WriteFile(folder + "/MD5SUMS", "old"));
        QVERIFY(WriteFile(folder + "/.MD5SUMS.k2x9.tmp", "stale, and locked by nobody"));
        QVERIFY(WriteFile(folder + "/.MD5SUMS.other", "not one of ours"));
        QVERIFY(WriteFile(folder + "/sub/.MD5SUMS.k2x9.tmp", "only the list's own folder is special"));
        const QString text = Create({folder}, Algorithm::MD5);
        QVERIFY2(LastLine(text).contains(QStringLiteral("(3 个文件, 已替换原有的校验列表)")), qPrintable(text));
        QCOMPARE(ReadFile(folder + "/MD5SUMS"), CoreutilsList(folder, "md5sum", "MD5SUMS"));
        QCOMPARE(ReadFile(folder + "/MD5SUMS").count('\n'), 3);
        QVERIFY(!ReadFile(folder + "/MD5SUMS").contains("k2x9.tmp  \n"));
        QCOMPARE(Names(folder), (QByteArrayList{".MD5SUMS.other", "MD5SUMS", "sub"})); // the stale one is gone too
    }

    // Several entries: one folder's go into its list, those of several into their nearest
    // common folder's; a file in a listed folder is not listed twice.
    void severalEntries() {
        const QByteArray t = tree_;
        const QString one = Create({t + "/a-b", t + "/sub", t + "/plain.txt", t + "/sub/deeper/file"}, Algorithm::MD5);
        QVERIFY2(LastLine(one).startsWith(QStringLiteral("已生成校验列表: %1/MD5SUMS (4 个文件)").arg(QFile::decodeName(t))),
                 qPrintable(one));
        QCOMPARE(ReadFile(t + "/MD5SUMS"), Shell(t, QStringLiteral("md5sum a-b plain.txt sub/MD5SUMS/inner sub/deeper/file")).out);
        QCOMPARE(Shell(t, QStringLiteral("md5sum -c --quiet MD5SUMS && echo fine")).out, QByteArray("fine\n"));
        QVERIFY(::unlink((t + "/MD5SUMS").constData()) == 0);

        const QString apart = Create({t + "/sub/deeper/file", t + "/a/b", t + "/.hidden"}, Algorithm::SHA1);
        QVERIFY2(LastLine(apart).startsWith(QStringLiteral("已生成校验列表: %1/SHA1SUMS (3 个文件)").arg(QFile::decodeName(t))),
                 qPrintable(apart));
        QCOMPARE(ReadFile(t + "/SHA1SUMS"), Shell(t, QStringLiteral("sha1sum .hidden/h a/b sub/deeper/file")).out);
        QVERIFY(::unlink((t + "/SHA1SUMS").constData()) == 0);

        // Relative names from the working folder given with them.
        const QString relative = Create({"awkward tree/a/b", "awkward tree/ab/c"}, Algorithm::MD5, dir_);
        QVERIFY2(LastLine(relative).startsWith(QStringLiteral("已生成校验列表: %1/MD5SUMS (2 个文件)").arg(QFile::decodeName(t))),
                 qPrintable(relative));
        QVERIFY(::unlink((t + "/MD5SUMS").constData()) == 0);
    }

    // A list that cannot be written says why, at once, with no block before it, and
    // leaves what stood there alone.
    void cannotWrite_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("line");
        QTest::newRow("the list's name is a folder")
            << QByteArray("sub") << QStringLiteral("无法写入校验列表: %1/sub/MD5SUMS (已有同名的文件夹)");
        QTest::newRow("the list's folder does not exist")
            << QByteArray("no such folder/file") << QStringLiteral("无法写入校验列表: %1/no such folder/file.md5 (文件夹不存在)");
    }
    void cannotWrite() {
        QFETCH(QByteArray, path);
        QFETCH(QString, line);
        const QString text = Create({tree_ + '/' + path}, Algorithm::MD5);
        QCOMPARE(text, line.arg(QFile::decodeName(tree_)) + QStringLiteral("\r\n"));
    }

    // Cancelled half way: nothing more comes, the old list stays and no temporary is left.
    void cancelLeavesOldList() {
        const QByteArray folder = at("cancel");
        QVERIFY(::mkdir(folder.constData(), 0755) == 0);
        for (int i = 0; i < 200; ++i) QVERIFY(WriteFile(folder + "/f" + QByteArray::number(i), QByteArray::number(i)));
        QVERIFY(WriteFile(folder + "/MD5SUMS", "old list\n"));
        std::atomic<int> hashed{0};
        std::atomic<bool> go{false};
        {
            BatchQueue queue;
            Recorder rec(queue);
            createlist::CreateOptions options;
            options.workers = 2;
            options.beforeHash = [&](const QByteArray&) {
                if (++hashed > 50)
                    while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            };
            queue.setCreateOptions(options);
            queue.addCreate({folder}, Algorithm::MD5, kBrief);
            QTRY_VERIFY_WITH_TIMEOUT(hashed > 50, 30000);
            QTest::qWait(50);
            queue.cancel();
            const QString before = rec.text;
            go = true;
            QTest::qWait(100);
            QCOMPARE(rec.text, before);
            QVERIFY(!rec.text.contains(QStringLiteral("校验列表")));
        }
        QCOMPARE(ReadFile(folder + "/MD5SUMS"), QByteArray("old list\n"));
        QCOMPARE(Holding(Names(folder), "MD5SUMS"), QByteArrayList{"MD5SUMS"});
    }

    // Out of threads: with none for the job it says so; with a single worker it still
    // writes the whole list.
    void threadsRefused_data() {
        QTest::addColumn<int>("allowed"); // starts that succeed
        QTest::addColumn<bool>("written");
        QTest::newRow("none") << 0 << false;
        QTest::newRow("writer only") << 1 << false;
        QTest::newRow("writer and walker") << 2 << false;
        QTest::newRow("one worker") << 3 << true;
    }
    void threadsRefused() {
        QFETCH(int, allowed);
        QFETCH(bool, written);
        const QByteArray folder = at("threads");
        QVERIFY(::mkdir(folder.constData(), 0755) == 0 || errno == EEXIST);
        for (int i = 0; i < 40; ++i) QVERIFY(WriteFile(folder + "/f" + QByteArray::number(i), QByteArray::number(i)));
        QString text;
        {
            const ThreadStartRefusal refuse([allowed](int n) { return n >= allowed; });
            text = Create({folder}, Algorithm::MD5);
        }
        if (written) {
            QCOMPARE(LastLine(text), QStringLiteral("已生成校验列表: %1/MD5SUMS (40 个文件)").arg(QFile::decodeName(folder)));
            QCOMPARE(ReadFile(folder + "/MD5SUMS"), CoreutilsList(folder, "md5sum", "MD5SUMS"));
            QVERIFY(::unlink((folder + "/MD5SUMS").constData()) == 0);
        } else {
            QCOMPARE(text, QStringLiteral("无法开始生成校验列表: %1\r\n").arg(QFile::decodeName(folder)));
        }
        QCOMPARE(Names(folder).size(), 40); // nothing left behind
    }

    // What the queue remembers for 保存为校验列表: every file shown with a digest, in the
    // order shown, and the count of those that could not be read; written back, names
    // below the list's folder are relative, others absolute, and md5sum reads them all.
    void hashedFilesSaved() {
        const QByteArray folder = at("saved");
        QVERIFY(::mkdir(folder.constData(), 0755) == 0);
        QVERIFY(::mkdir((folder + "/in").constData(), 0755) == 0);
        QVERIFY(WriteFile(folder + "/in/x", "x"));
        QVERIFY(WriteFile(folder + "/in/line\nbreak", "y"));
        QVERIFY(WriteFile(folder + "/outside", "z"));
        BatchQueue queue;
        Recorder rec(queue);
        queue.addCreate({folder + "/in"}, Algorithm::MD5, kBrief);
        queue.addFiles({folder + "/outside", folder + "/missing"}, kBrief);
        QVERIFY(Settle(queue));
        HashedFiles& files = queue.hashedFiles();
        QCOMPARE(files.count(), 3);
        QCOMPARE(files.failures(), 1);
        QByteArrayList order;
        HashedFiles::Snapshot s = files.snapshot();
        HashedFiles::Record r;
        while (s.next(r)) order << r.path;
        QCOMPARE(order, (QByteArrayList{folder + "/in/line\nbreak", folder + "/in/x", folder + "/outside"}));
        QCOMPARE(savedlist::DefaultListPath(files.snapshot()), folder + "/in/MD5SUMS");

        const savedlist::Outcome out = savedlist::WriteList(files.snapshot(), folder + "/in/MD5SUMS");
        QVERIFY(out.ok);
        QCOMPARE(out.written, 3);
        QCOMPARE(out.failures, 1);
        QCOMPARE(savedlist::OutcomeText(out),
                 QStringLiteral("已保存校验列表: %1/in/MD5SUMS (3 个文件, 未写入无法读取的文件 1 个, 已替换原有的校验列表)")
                     .arg(QFile::decodeName(folder)));
        QCOMPARE(ReadFile(folder + "/in/MD5SUMS"),
                 "\\" + Md5("y").toHex() + "  line\\nbreak\n" + Md5("x").toHex() + "  x\n" + Md5("z").toHex() + "  " +
                     folder + "/outside\n");
        QCOMPARE(Shell(folder + "/in", QStringLiteral("md5sum -c --quiet MD5SUMS && echo fine")).out, QByteArray("fine\n"));
        // Saved over one of its own files: the list is not in itself.
        const savedlist::Outcome over = savedlist::WriteList(files.snapshot(), folder + "/outside");
        QCOMPARE(over.written, 2);
        // Shown files are forgotten with the box.
        files.clear();
        QVERIFY(files.empty());
    }

    // A million files must not cost the window much: paths of one walk share their folders.
    void hashedFilesAreCompact() {
        HashedFiles files;
        const std::uint8_t digest[16] = {};
        const QByteArray folder = "/home/someone/a rather long folder name/photos/2026/holiday/";
        for (int i = 0; i < 100000; ++i)
            files.add(folder + "IMG_" + QByteArray::number(100000 + i) + ".jpg", Algorithm::MD5, digest, 16);
        QVERIFY2(files.bytesUsed() < 100000 * 32, QByteArray::number(qulonglong(files.bytesUsed())).constData());
        HashedFiles::Snapshot s = files.snapshot();
        HashedFiles::Record r;
        int n = 0;
        while (s.next(r)) {
            if (r.path != folder + "IMG_" + QByteArray::number(100000 + n) + ".jpg") QFAIL(r.path.constData());
            ++n;
        }
        QCOMPARE(n, 100000);
    }
};

QTEST_GUILESS_MAIN(CreateListTest)
#include "create_list_test.moc"
