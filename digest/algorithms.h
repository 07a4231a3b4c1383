// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every digest the programs know, one row each: what it is called, how checksum lists
// name it, how long it is, who computes it and how strong it is. Plain C++, so the list
// parser needs no Qt. A new algorithm is one row in algorithms.cpp (and, for a new kind
// of engine, its digest state in provider.cpp); the checker's menus choose from the
// rows in checker/algorithm_menus.cpp.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

// In table order. The menus' two families come first in their menu order, which tests
// that count through the seven rely on. BLAKE2b has a row for each length b2sum -l writes
// (multiples of 8 bits); BLAKE2b512 is plain b2sum's.
enum class Algorithm {
    MD5, MD4, MD2, SHA1, SHA256, SHA384, SHA512, CRC32,
    SHA224, SHA512_224, SHA512_256, SHA3_224, SHA3_256, SHA3_384, SHA3_512, BLAKE2s256, SM3, XXH32, XXH64, XXH3, XXH128, BLAKE2b8, BLAKE2b16, BLAKE2b24, BLAKE2b32, BLAKE2b40, BLAKE2b48, BLAKE2b56, BLAKE2b64, BLAKE2b72, BLAKE2b80, BLAKE2b88, BLAKE2b96, BLAKE2b104, BLAKE2b112, BLAKE2b120, BLAKE2b128, BLAKE2b136, BLAKE2b144, BLAKE2b152, BLAKE2b160, BLAKE2b168, BLAKE2b176, BLAKE2b184, BLAKE2b192, BLAKE2b200, BLAKE2b208, BLAKE2b216, BLAKE2b224, BLAKE2b232, BLAKE2b240, BLAKE2b248, BLAKE2b256, BLAKE2b264, BLAKE2b272, BLAKE2b280, BLAKE2b288, BLAKE2b296, BLAKE2b304, BLAKE2b312, BLAKE2b320, BLAKE2b328, BLAKE2b336, BLAKE2b344, BLAKE2b352, BLAKE2b360, BLAKE2b368, BLAKE2b376, BLAKE2b384, BLAKE2b392, BLAKE2b400, BLAKE2b408, BLAKE2b416, BLAKE2b424, BLAKE2b432, BLAKE2b440, BLAKE2b448, BLAKE2b456, BLAKE2b464, BLAKE2b472, BLAKE2b480, BLAKE2b488, BLAKE2b496, BLAKE2b504, BLAKE2b512
};
inline constexpr int kAlgorithmCount = int(Algorithm::BLAKE2b512) + 1;

// What computes a row's digest (provider.cpp).
enum class DigestEngine {
    OpenSsl,   // fetched by engineName from the "default" or "legacy" provider
    NettleMd2, // OpenSSL 3 no longer offers MD2
    Libdeflate, // CRC-32 as zip, gzip and PNG use it; big-endian bytes
    Libb2,      // BLAKE2b of other lengths than 512 bits: OpenSSL 3.0 has no unkeyed one
    Xxhash      // libxxhash, canonical (big-endian) bytes as xxhsum prints them
};

struct AlgorithmRow {
    Algorithm algorithm;
    const char* name; // shown in menus, captions and reports
    int digestBytes;
    // Tags a list line may carry, compared without case: coreutils, BSD and rhash write
    // "SHA256", OpenSSL 3 "SHA2-256", some tools "SHA-256". Unused places are empty.
    std::array<std::string_view, 3> tags;
    // Lower-case words a list's file name ends in: "sha256" stands for x.sha256,
    // x.sha256sum, SHA256SUMS, ... Unused places are empty.
    std::array<std::string_view, 3> listSuffixes;
    DigestEngine engine;
    const char* engineName; // OpenSSL's name for it; null for the other engines
    // Rows that differ only in length ("SHA3", "BLAKE2b"): a list named by a suffix of
    // one that names no length (B2SUMS, SHA3SUMS; not .sha3-256) holds whichever length
    // its digests have. Null for the others.
    const char* family;
    // Whether an untagged digest of this length in an unnamed list is taken as this row.
    bool lengthDefault;
    // Higher is stronger, for preferring one of several lists that name a file: against
    // a substituted file what counts is how hard a second preimage is.
    int strength;
    // Upper-case digest of empty input, known without any engine: the string view shows
    // it for an empty text even when the provider cannot be had.
    const char* emptyDigest;
};

// The rows, in enum order.
std::span<const AlgorithmRow> AlgorithmTable();
const AlgorithmRow& AlgorithmInfo(Algorithm algorithm);

inline const char* AlgorithmName(Algorithm a) { return AlgorithmInfo(a).name; }
inline int DigestLength(Algorithm a) { return AlgorithmInfo(a).digestBytes; } // bytes
inline int HexLength(Algorithm a) { return 2 * AlgorithmInfo(a).digestBytes; }
inline int Strength(Algorithm a) { return AlgorithmInfo(a).strength; }
inline const char* EmptyTextDigest(Algorithm a) { return AlgorithmInfo(a).emptyDigest; }

// What an untagged digest of this many hex digits is taken as when nothing names it:
// 32 digits MD5, 40 SHA1, 64 SHA256, 96 SHA384, 128 SHA512, 8 CRC32. Other lengths
// (56: SHA224, SHA512/224 or SHA3-224; 16: XXH64 or XXH3) are not guessed.
std::optional<Algorithm> AlgorithmFromHexLength(std::size_t digits);

// The row of named's family with this many hex digits: named itself when its length
// fits, BLAKE2b-256 for BLAKE2b-512 and 64 digits (a B2SUMS line of b2sum -l 256);
// none when no row fits.
std::optional<Algorithm> AlgorithmOfLength(Algorithm named, std::size_t digits);

// The row a user or a list calls so (its name or one of its tags, without case):
// "SHA3-256", "sha256", "BLAKE2b-256", "XXH128".
std::optional<Algorithm> AlgorithmByName(std::string_view name);
