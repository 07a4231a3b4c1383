// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "algorithms.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <vector>

// Every file a window has hashed, in the order its blocks were shown: the path's bytes
// as opened, the algorithm and the digest, so that the results can be saved as a
// checksum list. A million files must cost little, so records are packed into shared
// chunks, each path stored as the length it shares with the one before and the rest
// (paths of one walk share most of their folders): some 30 bytes a file. A snapshot is a
// few shared pointers, so a save can read it on another thread while more files come.
class HashedFiles {
public:
    void add(const QByteArray& nativePath, Algorithm algorithm, const std::uint8_t* digest, int digestBytes);
    void addFailure() { ++failures_; }
    // Moves other's records after these, other left empty.
    void append(HashedFiles&& other);
    void clear();

    qint64 count() const { return count_; }
    qint64 failures() const { return failures_; } // files whose blocks said they could not be read
    bool empty() const { return count_ == 0 && failures_ == 0; }
    std::size_t bytesUsed() const;

    struct Record {
        QByteArray path;
        Algorithm algorithm = Algorithm::MD5;
        std::uint8_t digest[64] = {};
        int digestBytes = 0;
    };
    // The records so far, frozen: later adds do not show in it.
    class Snapshot {
    public:
        // The next record in order; false after the last.
        bool next(Record& record);
        qint64 count() const { return count_; }
        qint64 failures() const { return failures_; }

    private:
        friend class HashedFiles;
        std::vector<std::shared_ptr<const QByteArray>> chunks_;
        std::size_t chunk_ = 0;
        qsizetype at_ = 0;
        QByteArray last_;
        qint64 count_ = 0, failures_ = 0;
    };
    Snapshot snapshot();

private:
    void seal();

    std::vector<std::shared_ptr<const QByteArray>> sealed_;
    QByteArray open_; // the chunk being filled
    QByteArray last_; // the path of the last record
    qint64 count_ = 0, failures_ = 0;
};
