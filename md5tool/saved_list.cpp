// SPDX-License-Identifier: GPL-3.0-or-later
#include "saved_list.h"

#include "atomic_file.h"
#include "block_texts.h"
#include "checksum_list.h"
#include "file_reader.h"
#include "list_writer.h"

#include <string>

namespace savedlist {

namespace {
// Tested after each appended line, so a chunk can pass 262144 bytes by part of a line.
constexpr std::size_t kWriteChunk = std::size_t(256) << 10;


// Works on the text alone: "/a/b" gives "/a", "/b" gives "/", and a bare "b" gives ".".
std::string FolderOf(const std::string& normal) {
    const std::size_t slash = normal.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : normal.substr(0, slash);
}
} // namespace

// WriteList still needs the first record after this call, so the read here must advance only the
// by-value copy.
Algorithm ListAlgorithm(HashedFiles::Snapshot snapshot) {
    HashedFiles::Record first;
    return snapshot.next(first) ? first.algorithm : Algorithm::MD5;
}

// Empty when the snapshot holds no record.
QByteArray DefaultListPath(HashedFiles::Snapshot snapshot) {
    HashedFiles::Record first;
    if (!snapshot.next(first)) return {};
    const std::string folder = FolderOf(LexicallyNormalPath(first.path.toStdString()));
    const std::size_t slash = folder.rfind('/');
    const std::string name =
        listformat::FolderListName(first.algorithm, slash == std::string::npos ? folder : folder.substr(slash + 1));
    // The root already is a slash; joining it like other folders would give "//name".
    const std::string path = folder == "/" ? "/" + name : folder + '/' + name;
    return QByteArray(path.data(), qsizetype(path.size()));
}

Outcome WriteList(HashedFiles::Snapshot snapshot, const QByteArray& nativeListPath, const std::atomic<bool>* stop) {
    Outcome out;
    out.listPath = nativeListPath;
    out.failures = snapshot.failures();
    out.algorithm = ListAlgorithm(snapshot);
    AtomicFileWriter list;
    if (!list.open(nativeListPath)) {
        out.error = list.error();
        return out;
    }
    out.replaced = list.replacing();
    // Normalised like the record paths below, so that the two compare equal as text.
    const std::string self = LexicallyNormalPath(nativeListPath.toStdString());
    const std::string folder = FolderOf(self);
    // The closing slash keeps siblings out: with the list in "/a/b", "/a/b/c" becomes "c" while
    // "/a/bc" stays absolute.
    const std::string below = folder == "/" ? folder : folder + '/';
    std::string buffer(listformat::Header(out.algorithm));
    HashedFiles::Record record;
    while (snapshot.next(record)) {
        // Leaves before commit, with ok false and error still 0.
        if (StopRequested(stop)) return out; // the old list stays
        if (record.algorithm != out.algorithm) {
            ++out.otherAlgorithm;
            continue;
        }
        const std::string path = LexicallyNormalPath(record.path.toStdString());
        // Skipped without being counted anywhere in the outcome.
        if (path == self) continue;
        const bool inside = path.size() > below.size() && path.compare(0, below.size(), below) == 0;
        const std::string_view name = inside ? std::string_view(path).substr(below.size()) : std::string_view(path);
        if (!listformat::AppendLine(buffer, out.algorithm, record.digest, std::size_t(record.digestBytes), name)) {
            ++out.unnamable;
            continue;
        }
        ++out.written;
        if (buffer.size() < kWriteChunk) continue;
        if (!list.write(buffer.data(), buffer.size())) {
            out.error = list.error();
            return out;
        }
        buffer.clear();
    }
    // Writes what the last full chunk left over, or just the header text when no line was added.
    // Commit runs only if that write succeeded, and it comes last so the old list is replaced by a
    // complete one.
    out.ok = list.write(buffer.data(), buffer.size()) && list.commit();
    if (!out.ok) out.error = list.error();
    return out;
}

QString OutcomeText(const Outcome& outcome) {
    const QString path = blocktext::ShownName(outcome.listPath);
    if (!outcome.ok)
        return QStringLiteral("无法写入校验列表: ") + path + QStringLiteral(" (") +
               blocktext::WriteFailureReason(outcome.error) + u')';
    // arg() binds to the last literal alone, before the joining, so a "%1" within the path is left
    // as it is.
    QString text = QStringLiteral("已保存校验列表: ") + path + QStringLiteral(" (%1 个文件").arg(outcome.written);
    if (outcome.failures > 0) text += QStringLiteral(", 未写入无法读取的文件 %1 个").arg(outcome.failures);
    if (outcome.otherAlgorithm > 0)
        text += QStringLiteral(", 未写入其他算法的文件 %1 个").arg(outcome.otherAlgorithm);
    if (outcome.unnamable > 0) text += QStringLiteral(", 名称无法写入列表 %1 个").arg(outcome.unnamable);
    if (outcome.replaced) text += QStringLiteral(", 已替换原有的校验列表");
    return text + u')';
}

} // namespace savedlist
