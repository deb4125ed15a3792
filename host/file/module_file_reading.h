// What both file checkers (elf_module_file.cpp, pe_module_file.cpp) share: reading the whole
// file, bounded reads of its records, and the limits a gauge module's file and image keep.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace gauge_host {

// Far above any gauge module, low enough that checking one stays cheap.
inline constexpr std::uint64_t kLargestModuleFile = std::uint64_t{256} << 20;
inline constexpr std::uint64_t kLargestModuleImage = std::uint64_t{64} << 20;
inline constexpr std::size_t kLongestModuleName = 4096;  // a symbol's, a library's or an export's name

// The whole of a regular file of at most kLargestModuleFile bytes. Throws ModuleLoadError
// (file.readable) where it cannot be read, and LoadRefused where it is larger.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);

inline bool PowerOfTwo(std::uint64_t value) { return value != 0 && (value & (value - 1)) == 0; }

// Whether `size` bytes from `offset` lie inside `bytes` (no sum to overflow).
inline bool Inside(const std::vector<std::uint8_t>& bytes, std::uint64_t offset, std::uint64_t size) {
    return offset <= bytes.size() && size <= bytes.size() - offset;
}

// The record at `offset` of `bytes`, copied, or nothing where it does not lie wholly inside them.
template <class Record>
std::optional<Record> RecordAt(const std::vector<std::uint8_t>& bytes, std::uint64_t offset) {
    if (!Inside(bytes, offset, sizeof(Record))) return std::nullopt;
    Record record;
    std::memcpy(&record, bytes.data() + offset, sizeof record);
    return record;
}

}  // namespace gauge_host
