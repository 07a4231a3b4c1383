// SPDX-License-Identifier: GPL-3.0-or-later
#include "hashed_files.h"

#include <algorithm>
#include <cstring>

namespace {
// Packs hashed files into a chain of byte chunks and reads them back in the same order. Each
// record holds two lengths, the path bytes that differ from the previous path, an algorithm byte
// and the digest. Because a path is rebuilt from the one before it, last_ must follow the stored
// records exactly, across chunk borders too. Sealed chunks are immutable and shared, which is what
// lets a snapshot read them while its store goes on growing.
constexpr qsizetype kChunk = qsizetype(1) << 20;

// Low seven bits first, with the high bit set while more follow: 300 becomes the bytes AC 02.
void PutNumber(QByteArray& out, std::uint64_t n) {
    while (n >= 0x80) {
        out += char(0x80 | (n & 0x7F));
        n >>= 7;
    }
    out += char(n);
}

std::uint64_t GetNumber(const QByteArray& in, qsizetype& at) {
    std::uint64_t n = 0;
    for (int shift = 0; at < in.size(); shift += 7) {
        const auto b = static_cast<unsigned char>(in[at++]);
        n |= std::uint64_t(b & 0x7F) << shift;
        if (!(b & 0x80)) break;
    }
    return n;
}
} // namespace

// After "/a/x.txt", the path "/a/y.txt" is stored as 3, 5 and "y.txt".
void HashedFiles::add(const QByteArray& nativePath, Algorithm algorithm, const std::uint8_t* digest, int digestBytes) {
    const qsizetype limit = std::min(last_.size(), nativePath.size());
    qsizetype shared = 0;
    while (shared < limit && last_[shared] == nativePath[shared]) ++shared;
    if (open_.isEmpty()) open_.reserve(kChunk + 4096);
    PutNumber(open_, std::uint64_t(shared));
    PutNumber(open_, std::uint64_t(nativePath.size() - shared));
    open_.append(nativePath.constData() + shared, nativePath.size() - shared);
    open_ += char(algorithm);
    const int bytes = DigestLength(algorithm);
    const qsizetype at = open_.size();
    open_.resize(at + bytes);
    // A digest shorter than the algorithm's length is padded with zeros, since next() reads
    // exactly DigestLength bytes.
    std::memset(open_.data() + at, 0, std::size_t(bytes));
    std::memcpy(open_.data() + at, digest, std::size_t(std::min(bytes, digestBytes)));
    last_ = nativePath;
    ++count_;
    if (open_.size() >= kChunk) seal();
}

void HashedFiles::seal() {
    if (open_.isEmpty()) return;
    open_.squeeze();
    sealed_.push_back(std::make_shared<const QByteArray>(std::exchange(open_, QByteArray())));
}

void HashedFiles::append(HashedFiles&& other) {
    if (other.empty()) return;
    // A store's first record shares nothing with what came before it, so its chunks
    // read the same after ours.
    seal();
    other.seal();
    sealed_.insert(sealed_.end(), other.sealed_.begin(), other.sealed_.end());
    // The next add() must measure its shared part against the last record a reader will have seen;
    // other may hold failures only.
    if (other.count_ > 0) last_ = other.last_;
    count_ += other.count_;
    failures_ += other.failures_;
    other.clear();
}

void HashedFiles::clear() {
    sealed_.clear();
    open_.clear();
    last_.clear();
    count_ = failures_ = 0;
}

std::size_t HashedFiles::bytesUsed() const {
    std::size_t n = std::size_t(open_.capacity());
    for (const auto& chunk : sealed_) n += std::size_t(chunk->capacity());
    return n;
}

HashedFiles::Snapshot HashedFiles::snapshot() {
    // Records still in open_ would otherwise be absent from the snapshot.
    seal();
    Snapshot s;
    s.chunks_ = sealed_;
    s.count_ = count_;
    s.failures_ = failures_;
    return s;
}

bool HashedFiles::Snapshot::next(Record& record) {
    while (chunk_ < chunks_.size() && at_ >= chunks_[chunk_]->size()) {
        ++chunk_;
        at_ = 0;
    }
    if (chunk_ == chunks_.size()) return false;
    const QByteArray& in = *chunks_[chunk_];
    const auto shared = qsizetype(GetNumber(in, at_));
    const auto rest = qsizetype(GetNumber(in, at_));
    // last_ carries over from chunk to chunk, because sealing does not restart the path sharing.
    last_.truncate(shared);
    last_.append(in.constData() + at_, rest);
    at_ += rest;
    record.path = last_;
    record.algorithm = Algorithm(static_cast<unsigned char>(in[at_++]));
    record.digestBytes = DigestLength(record.algorithm);
    std::memcpy(record.digest, in.constData() + at_, std::size_t(record.digestBytes));
    at_ += record.digestBytes;
    return true;
}
