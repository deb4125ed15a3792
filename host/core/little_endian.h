// Little-endian words as module files, resources and the processor's saved state hold them, read
// from bytes of any alignment. The one reader of such words in the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gauge_host {

inline std::uint16_t LittleEndian16(const std::uint8_t* bytes) { return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8); }
inline std::uint32_t LittleEndian32(const std::uint8_t* bytes) {
    return LittleEndian16(bytes) | static_cast<std::uint32_t>(LittleEndian16(bytes + 2)) << 16;
}

// Untrusted bytes read by offset: every read is checked with Has first, by its caller.
class LittleEndianBytes {
public:
    explicit LittleEndianBytes(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    std::size_t size() const { return bytes_.size(); }
    bool Has(std::size_t at, std::size_t count) const { return at <= bytes_.size() && count <= bytes_.size() - at; }
    std::uint16_t Word16(std::size_t at) const { return LittleEndian16(bytes_.data() + at); }
    std::uint32_t Word32(std::size_t at) const { return LittleEndian32(bytes_.data() + at); }
    std::vector<std::uint8_t> Slice(std::size_t at, std::size_t count) const {
        return std::vector<std::uint8_t>(bytes_.begin() + at, bytes_.begin() + at + count);
    }

private:
    const std::vector<std::uint8_t>& bytes_;
};

}  // namespace gauge_host
