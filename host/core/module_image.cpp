/*
 * Keeps a module's segments sorted by start address so SegmentAt finds an address's segment by
 * binary search; every check and read goes through it, so each access stays inside one segment
 * that has the requested access bits. MappedAt keeps the layout but drops the file bytes, so reads
 * go to the shifted addresses themselves.
 */
#include "host/core/module_image.h"

#include <algorithm>
#include <cstring>

namespace gauge_host {

ModuleImage::ModuleImage(std::vector<ImageSegment> segments) : segments_(std::move(segments)) {
    std::sort(segments_.begin(), segments_.end(),
              [](const ImageSegment& a, const ImageSegment& b) { return a.begin < b.begin; });
}

const ImageSegment* ModuleImage::SegmentAt(std::uintptr_t address) const {
    // This finds the first segment starting above the address, so only the one before it can hold
    // it: with [0x1000,0x2000) and [0x3000,0x4000), 0x2800 picks the first, which ends at 0x2000,
    // so the result is null.
    auto after = std::upper_bound(segments_.begin(), segments_.end(), address,
                                  [](std::uintptr_t value, const ImageSegment& segment) { return value < segment.begin; });
    if (after == segments_.begin()) return nullptr;
    const ImageSegment& segment = *(after - 1);
    return address < segment.end ? &segment : nullptr;
}

bool ModuleImage::Holds(std::uintptr_t address, std::uint64_t size, std::uint8_t access) const {
    const ImageSegment* segment = SegmentAt(address);
    // The size is compared with the room left in the segment rather than added to the address, so
    // no sum can wrap.
    return segment != nullptr && (segment->access & access) == access && size <= segment->end - address;
}

bool ModuleImage::HoldsArray(std::uintptr_t first, std::uint64_t count, std::uint64_t entry_size,
                             std::uint8_t access) const {
    if (count == 0) return true;
    const ImageSegment* segment = SegmentAt(first);
    // The room is divided by entry_size, after zero is refused, instead of multiplying count by
    // it.
    return segment != nullptr && (segment->access & access) == access && entry_size != 0 &&
           count <= (segment->end - first) / entry_size;
}

bool ModuleImage::Read(std::uintptr_t address, void* out, std::size_t size) const {
    if (!Holds(address, size, kRead)) return false;
    const ImageSegment& segment = *SegmentAt(address);
    const void* from = segment.contents != nullptr ? static_cast<const void*>(segment.contents + (address - segment.begin))
                                                   : reinterpret_cast<const void*>(address);
    std::memcpy(out, from, size);
    return true;
}

std::optional<std::string> ModuleImage::ReadText(std::uintptr_t address, std::size_t limit) const {
    std::string text;
    for (std::size_t length = 0; length <= limit; ++length) {
        char character;
        // An address that wraps past the top of memory ends the read.
        if (length > 0 && address + length < address) return std::nullopt;
        if (!Read(address + length, &character, 1)) return std::nullopt;
        if (character == '\0') return text;
        text.push_back(character);
    }
    return std::nullopt;
}

ModuleImage ModuleImage::MappedAt(std::uintptr_t shift) const {
    std::vector<ImageSegment> mapped;
    for (const ImageSegment& segment : segments_)
        mapped.push_back({segment.begin + shift, segment.end + shift, segment.access, nullptr});
    return ModuleImage(std::move(mapped));
}

}  // namespace gauge_host
