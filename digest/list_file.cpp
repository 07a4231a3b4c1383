// SPDX-License-Identifier: GPL-3.0-or-later
#include "list_file.h"

#include "file_reader.h"

#include <algorithm>
#include <cerrno>

namespace {

ChecksumListStatus ListFailure(int e, int& error) {
    error = e;
    if (e == ENOENT || e == ENOTDIR) return ChecksumListStatus::NotFound;
    if (e == EACCES || e == EPERM) return ChecksumListStatus::NoAccess;
    return ChecksumListStatus::ReadError;
}

// Ok with the list open and a regular file, else why not.
ChecksumListStatus OpenList(const std::string& path, InputFile& file, int& error) {
    error = 0;
    if (!file.open(path.c_str())) return ListFailure(file.error(), error);
    // The opened descriptor decides, not the name: a FIFO put in a list's place is
    // refused before any read could wait on it.
    if (!file.isRegular())
        return file.error() != 0 ? ListFailure(file.error(), error) : ChecksumListStatus::NotRegular;
    return ChecksumListStatus::Ok;
}

} // namespace

// Opens, checks and reads a list of at most maxBytes bytes.
ChecksumListStatus ReadListBytes(const std::string& path, std::int64_t maxBytes, std::string& bytes, int& error) {
    bytes.clear();
    InputFile file;
    if (const ChecksumListStatus opened = OpenList(path, file, error); opened != ChecksumListStatus::Ok) return opened;
    if (file.size() > maxBytes) return ChecksumListStatus::TooLarge;

    // To the end, whatever size it reported, and one byte more than allowed, which tells
    // a file that grew past the limit from one that fits exactly.
    ChunkReader reader(file, ChunkReader::Length::ToEnd);
    const std::size_t cap = std::size_t(maxBytes) + 1;
    bytes.resize(std::min(cap, std::size_t(file.size()) + 1));
    std::size_t got = 0;
    while (!reader.atEnd()) {
        if (got == bytes.size()) {
            if (bytes.size() >= cap) break;
            bytes.resize(std::min(cap, bytes.size() * 2));
        }
        const qint64 n = reader.next(bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            bytes.clear();
            return ListFailure(file.error(), error);
        }
        got += std::size_t(n);
    }
    bytes.resize(got);
    if (std::int64_t(got) > maxBytes) {
        bytes.clear();
        return ChecksumListStatus::TooLarge;
    }
    return ChecksumListStatus::Ok;
}

ChecksumListFile ReadChecksumList(const std::string& listPath) {
    ChecksumListFile out;
    std::string bytes;
    out.status = ReadListBytes(listPath, kMaxChecksumListBytes, bytes, out.error);
    if (out.status == ChecksumListStatus::Ok) out.list = ParseChecksumList(bytes, listPath);
    return out;
}

ChecksumListStatus StreamChecksumList(const std::string& listPath, ChecksumListParser& parser,
                                      const std::function<bool(std::vector<ChecksumEntry>&)>& take, int& error,
                                      const std::atomic<bool>* stop) {
    InputFile file;
    if (const ChecksumListStatus opened = OpenList(listPath, file, error); opened != ChecksumListStatus::Ok)
        return opened;
    // Parsed in slices of a chunk, so that the entries in hand at a time stay few however
    // short the lines are.
    constexpr std::size_t kSlice = std::size_t(64) << 10;
    ChunkReader reader(file, ChunkReader::Length::ToEnd);
    ChunkBuffer buffer(kReadChunk);
    if (!buffer) return ListFailure(ENOMEM, error);
    std::vector<ChecksumEntry> entries;
    auto hand = [&] { return entries.empty() || take(entries); };
    while (!reader.atEnd()) {
        if (StopRequested(stop)) return ChecksumListStatus::Ok;
        const qint64 n = reader.next(buffer.get(), kReadChunk);
        if (n < 0) return ListFailure(file.error() ? file.error() : EIO, error);
        for (std::size_t at = 0; at < std::size_t(n); at += kSlice) {
            parser.feed(std::string_view(buffer.get() + at, std::min(kSlice, std::size_t(n) - at)), entries);
            if (!hand()) return ChecksumListStatus::Ok;
            entries.clear();
        }
    }
    parser.finish(entries);
    hand();
    return ChecksumListStatus::Ok;
}

