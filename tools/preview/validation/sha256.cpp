/*
 * Computes the SHA-256 digest of a file by streaming it through a small hasher class. FileSha256
 * reads the file in 64 KiB chunks and feeds each to Add, which fills a 64-byte block and
 * compresses it whenever it is full. HexDigest then pads the message, compresses the last block
 * and formats the eight state words as hexadecimal. A hasher gives one digest: HexDigest pads into
 * the same state, so the object is not used after it.
 */
#include "tools/preview/validation/sha256.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace gauge_preview {

namespace {

// The 64 fixed words, one added into each round of Compress in order.
constexpr std::array<std::uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98, 0x12835b01,
    0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc,
    0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147,
    0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08,
    0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208,
    0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Every caller passes a count from 2 to 25, so both shifts stay below 32.
std::uint32_t RotateRight(std::uint32_t value, int bits) { return value >> bits | value << (32 - bits); }

class Sha256 {
public:
    void Add(const std::uint8_t* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            block_[filled_++] = bytes[i];
            if (filled_ == 64) Compress();
        }
        // Counts every byte added, padding included, which is why HexDigest reads it before
        // padding.
        length_ += count;
    }

    std::string HexDigest() {
        // Captured before padding, because the trailing length field holds the message length in
        // bits alone: 3 bytes gives 24.
        const std::uint64_t bits = length_ * 8;
        const std::uint8_t end = 0x80;
        Add(&end, 1);
        const std::uint8_t zero = 0;
        while (filled_ != 56) Add(&zero, 1);
        // The bit length, most significant byte first, fills bytes 56 to 63, so the block is full
        // for the final Compress.
        for (int shift = 56; shift >= 0; shift -= 8) block_[filled_++] = static_cast<std::uint8_t>(bits >> shift);
        Compress();
        std::string text;
        for (std::uint32_t word : state_) {
            char hex[9];
            std::snprintf(hex, sizeof hex, "%08x", word);
            text += hex;
        }
        return text;
    }

private:
    void Compress() {
        std::uint32_t w[64];
        // The block's 64 bytes become 16 big-endian words; the loop below extends them to 64
        // words, each mixing four earlier ones.
        for (int i = 0; i < 16; ++i)
            w[i] = std::uint32_t{block_[4 * i]} << 24 | std::uint32_t{block_[4 * i + 1]} << 16 | std::uint32_t{block_[4 * i + 2]} << 8 |
                   block_[4 * i + 3];
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::array<std::uint32_t, 8> v = state_;
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t s1 = RotateRight(v[4], 6) ^ RotateRight(v[4], 11) ^ RotateRight(v[4], 25);
            const std::uint32_t choice = (v[4] & v[5]) ^ (~v[4] & v[6]);
            const std::uint32_t t1 = v[7] + s1 + choice + kRoundConstants[i] + w[i];
            const std::uint32_t s0 = RotateRight(v[0], 2) ^ RotateRight(v[0], 13) ^ RotateRight(v[0], 22);
            const std::uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
            const std::uint32_t t2 = s0 + majority;
            // The eight working words shift down one place each round, with new values entering at
            // positions 0 and 4.
            v = {t1 + t2, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6]};
        }
        // The round results are added into the chained state, and filled_ is reset so Add starts
        // the next block at byte 0.
        for (int i = 0; i < 8; ++i) state_[i] += v[i];
        filled_ = 0;
    }

    std::array<std::uint32_t, 8> state_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                           0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::array<std::uint8_t, 64> block_{};
    std::size_t filled_ = 0;
    std::uint64_t length_ = 0;
};

}  // namespace

std::optional<std::string> FileSha256(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return std::nullopt;
    Sha256 hash;
    std::vector<std::uint8_t> buffer(1 << 16);
    // A short read just hashes the bytes it got; the loop ends when fread returns 0, at end of
    // file or on error.
    for (std::size_t read; (read = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;) hash.Add(buffer.data(), read);
    // A read error gives no digest rather than the digest of a truncated file.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return std::nullopt;
    return hash.HexDigest();
}

}  // namespace gauge_preview
