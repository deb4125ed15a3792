#include "host/file/resource_formats.h"

#include <algorithm>
#include <set>
#include <string>

#include "host/core/little_endian.h"

namespace gauge_host {

namespace {

// The resource tree: a directory of types, each a directory of ids, each a directory of
// languages, whose entries point at the data. Offsets inside the tree count from the section's
// start; the data's own offsets are addresses in the image, and must lie in the section too. The
// walk is bounded: three levels, and no directory twice.
class ResourceTree {
public:
    explicit ResourceTree(const ResourceSection& section) : section_(section), bytes_(section.bytes) {}

    ResourceList Read() {
        Directory(section_.tree_root, 0, {});
        return std::move(list_);
    }

private:
    [[noreturn]] static void Damaged(const std::string& why) { throw ResourceDamage("its resource tree " + why); }

    void Directory(std::uint32_t at, int level, std::vector<std::uint32_t> path) {
        if (level == 3) Damaged("is deeper than type, id and language");
        if (!bytes_.Has(at, 16)) Damaged("points outside its resource section");
        if (std::find(path.begin(), path.end(), at) != path.end()) Damaged("loops: a directory contains itself");
        if (!visited_.insert(at).second) Damaged("reaches one directory twice");
        path.push_back(at);
        const std::size_t entries = std::size_t{bytes_.Word16(at + 12)} + bytes_.Word16(at + 14);
        if (!bytes_.Has(at + 16, entries * 8)) Damaged("points outside its resource section");
        for (std::size_t i = 0; i < entries; ++i) {
            const std::uint32_t name = bytes_.Word32(at + 16 + i * 8), target = bytes_.Word32(at + 20 + i * 8);
            if (name & 0x80000000u) {
                list_.has_named = true;
                continue;
            }
            ids_[level] = name;
            if ((target & 0x80000000u) != 0) {
                if (level == 2) Damaged("has a directory where a language's data belongs");
                Directory(target & 0x7FFFFFFFu, level + 1, path);
            } else {
                if (level != 2) Damaged("has data where a directory belongs");
                Data(target);
            }
        }
    }

    void Data(std::uint32_t at) {
        if (!bytes_.Has(at, 16)) Damaged("points outside its resource section");
        const std::uint32_t address = bytes_.Word32(at), size = bytes_.Word32(at + 4);
        const std::uint32_t section = section_.tree_address;
        if (address < section || !bytes_.Has(address - section, size)) Damaged("has data outside its resource section");
        if (list_.resources.size() == kMostResources) Damaged("holds more than 4096 resources");
        list_.resources.push_back({ids_[0], ids_[1], static_cast<std::uint16_t>(ids_[2]), bytes_.Slice(address - section, size)});
    }

    const ResourceSection& section_;
    LittleEndianBytes bytes_;
    ResourceList list_;
    std::uint32_t ids_[3] = {};
    std::set<std::uint32_t> visited_;
};

}  // namespace

ResourceList ReadResourceTree(const ResourceSection& section) {
    if (section.bytes.empty()) return {};
    return ResourceTree(section).Read();
}

// The resource compiler's .res file: a run of entries, each its data size, header size, type and
// name (each 0xFFFF and a 16-bit number, or a UTF-16 text), aligned to 4, data version, memory
// flags, language, version, characteristics; then the data, aligned to 4. The first entry of a
// file is empty.
ResourceList ReadCompiledResources(const std::vector<std::uint8_t>& section) {
    const LittleEndianBytes bytes(section);
    auto damaged = [](const std::string& why) { return ResourceDamage("its resource section is damaged: " + why); };
    ResourceList list;
    std::size_t at = 0;
    while (bytes.Has(at, 8)) {
        const std::uint32_t data_size = bytes.Word32(at);
        const std::uint32_t header_size = bytes.Word32(at + 4);
        if (header_size < 32 || !bytes.Has(at, header_size) || !bytes.Has(at + header_size, data_size))
            throw damaged("an entry at byte " + std::to_string(at) + " runs past its end");
        std::size_t field = at + 8;
        bool numbered = true;
        std::uint32_t numbers[2] = {};
        const std::size_t header_end = at + header_size;
        for (std::uint32_t& number : numbers) {
            if (field + 4 > header_end) throw damaged("an entry's header at byte " + std::to_string(at) + " is cut short");
            if (bytes.Word16(field) == 0xFFFF) {
                number = bytes.Word16(field + 2);
                field += 4;
            } else {
                numbered = false;
                while (field + 2 <= header_end && bytes.Word16(field) != 0) field += 2;
                field += 2;
            }
        }
        field = (field + 3) & ~std::size_t{3};
        if (field + 16 > header_end) throw damaged("an entry's header at byte " + std::to_string(at) + " is cut short");
        const std::uint16_t language = bytes.Word16(field + 6);
        const std::size_t data = at + header_size;
        if (!numbered) list.has_named = true;
        else if (numbers[0] != 0) {
            if (list.resources.size() == kMostResources) throw damaged("it holds more than 4096 resources");
            list.resources.push_back({numbers[0], numbers[1], language, bytes.Slice(data, data_size)});
        }
        at = (data + data_size + 3) & ~std::size_t{3};
    }
    return list;
}

}  // namespace gauge_host
