/*
 * Reads a module's resources into one flat list: from the DLL's resource tree on Windows, or from
 * a resource compiler's .res data elsewhere. It then sorts the list by type, id and language. Both
 * readers test every offset through Bytes before reading, throw ModuleLoadError on damage, and
 * stop at 4096 resources. A resource named by text is not kept; it only sets has_named. Find and
 * FindInAnyLanguage scan the sorted list, so FindInAnyLanguage returns the lowest language present
 * for an id.
 */
#include "host/module_resources.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <tuple>

namespace gauge_host {

namespace {

// Reaching this count throws rather than growing further, which bounds both memory and the work on
// a damaged tree.
constexpr std::size_t kMostResources = 4096;

// Little-endian words of a byte span, every read checked against its end.
class Bytes {
public:
    explicit Bytes(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    std::size_t size() const { return bytes_.size(); }
    // Written as count <= size - at, after at <= size, so at + count cannot wrap. On 10 bytes,
    // Has(10, 0) is true and Has(11, 0) is false.
    bool Has(std::size_t at, std::size_t count) const { return at <= bytes_.size() && count <= bytes_.size() - at; }
    // Word16, Word32 and Slice test nothing themselves; every caller calls Has on the range first.
    std::uint16_t Word16(std::size_t at) const { return static_cast<std::uint16_t>(bytes_[at] | bytes_[at + 1] << 8); }
    std::uint32_t Word32(std::size_t at) const { return static_cast<std::uint32_t>(Word16(at) | Word16(at + 2) << 16); }
    std::vector<std::uint8_t> Slice(std::size_t at, std::size_t count) const {
        return std::vector<std::uint8_t>(bytes_.begin() + at, bytes_.begin() + at + count);
    }

private:
    // Only a reference is kept, so the vector must outlive this Bytes.
    const std::vector<std::uint8_t>& bytes_;
};

#if defined(_WIN32)

// The DLL's resource tree: a directory of types, each a directory of ids, each a directory of
// languages, whose entries point at the data. Offsets inside the tree count from the section's
// start; the data's own offsets are addresses in the image, and must lie in the section too.
class ResourceTree {
public:
    ResourceTree(const ModuleFile& file, std::vector<Resource>& resources, bool& has_named)
        : file_(file), bytes_(file.resources().bytes), resources_(resources), has_named_(has_named) {}

    // Starts at the root at level 0, which holds types. Level 1 holds ids and level 2 holds
    // languages.
    void Read() { Directory(file_.resources().root, 0, {}); }

private:
    [[noreturn]] void Damaged(const std::string& why) const {
        throw ModuleLoadError(Check::ResourcesReadable, file_.path() + ": its resource tree " + why);
    }

    // `path` is taken by value, so each branch carries only its own ancestors. visited_ is shared,
    // so it also catches two branches meeting at one directory.
    void Directory(std::uint32_t at, int level, std::vector<std::uint32_t> path) {
        if (level == 3) Damaged("is deeper than type, id and language");
        if (!bytes_.Has(at, 16)) Damaged("points outside its resource section");
        // Tested before visited_, so a directory that contains itself gets its own message rather
        // than the one for reaching a directory twice.
        if (std::find(path.begin(), path.end(), at) != path.end()) Damaged("loops: a directory contains itself");
        if (!visited_.insert(at).second) Damaged("reaches one directory twice");
        path.push_back(at);
        // The words at 12 and 14 count the entries named by text and those named by number. Both
        // kinds follow as 8-byte entries from offset 16.
        const std::size_t entries = std::size_t{bytes_.Word16(at + 12)} + bytes_.Word16(at + 14);
        if (!bytes_.Has(at + 16, entries * 8)) Damaged("points outside its resource section");
        for (std::size_t i = 0; i < entries; ++i) {
            const std::uint32_t name = bytes_.Word32(at + 16 + i * 8), target = bytes_.Word32(at + 20 + i * 8);
            // A high bit in the name word marks a text name. The entry is flagged and its whole
            // subtree is skipped.
            if (name & 0x80000000u) {
                has_named_ = true;
                continue;
            }
            // ids_ holds the id at each level of the current path, and Data reads all three. This
            // works because the walk is depth-first, so each level is set before its subtree is
            // entered.
            ids_[level] = name;
            // A high bit in the target marks a subdirectory; the low 31 bits give its offset. Data
            // may appear only at level 2, the languages.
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
        // The data entry gives the data's address in the image and its size, not an offset in the
        // section.
        const std::uint32_t address = bytes_.Word32(at), size = bytes_.Word32(at + 4);
        const std::uint32_t section = file_.resources().section_offset;
        // address < section is tested first, so the subtraction cannot wrap. With the section at
        // 0x5000, data at 0x5100 of size 0x40 must fit at byte 0x100 of the section.
        if (address < section || !bytes_.Has(address - section, size)) Damaged("has data outside its resource section");
        if (resources_.size() == kMostResources) Damaged("holds more than 4096 resources");
        // The language id is kept as 16 bits, so only the low half of its word is kept.
        resources_.push_back({ids_[0], ids_[1], static_cast<std::uint16_t>(ids_[2]), bytes_.Slice(address - section, size)});
    }

    const ModuleFile& file_;
    Bytes bytes_;
    std::vector<Resource>& resources_;
    bool& has_named_;
    std::uint32_t ids_[3] = {};
    std::set<std::uint32_t> visited_;
};

void ReadResources(const ModuleFile& file, std::vector<Resource>& resources, bool& has_named) {
    // A module without resource bytes gets an empty list and no error.
    if (file.resources().bytes.empty()) return;
    ResourceTree(file, resources, has_named).Read();
}

#else

// The resource compiler's .res file: a run of entries, each its data size, header size, type and
// name (each 0xFFFF and a 16-bit number, or a UTF-16 text), aligned to 4, data version, memory
// flags, language, version, characteristics; then the data, aligned to 4. The first entry of a
// file is empty.
void ReadResources(const ModuleFile& file, std::vector<Resource>& resources, bool& has_named) {
    const Bytes bytes(file.resources().bytes);
    auto damaged = [&](const std::string& why) {
        return ModuleLoadError(Check::ResourcesReadable, file.path() + ": its resource section is damaged: " + why);
    };
    std::size_t at = 0;
    // Stops once fewer than 8 bytes remain, so trailing padding is ignored.
    while (bytes.Has(at, 8)) {
        const std::uint32_t data_size = bytes.Word32(at);
        const std::uint32_t header_size = bytes.Word32(at + 4);
        // 32 bytes is the smallest header: two sizes, a numbered type and name, and the 16 bytes
        // after them.
        if (header_size < 32 || !bytes.Has(at, header_size) || !bytes.Has(at + header_size, data_size))
            throw damaged("an entry at byte " + std::to_string(at) + " runs past its end");
        std::size_t field = at + 8;
        bool numbered = true;
        std::uint32_t numbers[2] = {};
        const std::size_t header_end = at + header_size;
        // The first pass reads the type and the second reads the name. A text in either one clears
        // `numbered`.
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
        // Rounds up to 4, so 42 becomes 44.
        field = (field + 3) & ~std::size_t{3};
        if (field + 16 > header_end) throw damaged("an entry's header at byte " + std::to_string(at) + " is cut short");
        // The language is the 16-bit word 6 bytes into the 16 that follow, after the data version
        // and memory flags.
        const std::uint16_t language = bytes.Word16(field + 6);
        const std::size_t data = at + header_size;
        if (!numbered) has_named = true;
        else if (numbers[0] != 0) {
            if (resources.size() == kMostResources) throw damaged("it holds more than 4096 resources");
            resources.push_back({numbers[0], numbers[1], language, bytes.Slice(data, data_size)});
        }
        // Next entry: an entry at 0 with a 32-byte header and 10 bytes of data puts the next one
        // at (32 + 10 + 3) & ~3 = 44.
        at = (data + data_size + 3) & ~std::size_t{3};
    }
}

#endif

}  // namespace

ModuleResources::ModuleResources(const ModuleFile& file) {
    // A problem the file met while finding its resources stops here, before any reading.
    if (!file.resource_problem().empty()) throw ModuleLoadError(Check::ResourcesReadable, file.path() + ": its resources cannot be read: " + file.resource_problem());
    ReadResources(file, resources_, has_named_resources_);
    // The sort makes the list's order independent of the tree's order, and puts the lowest
    // language first for each type and id.
    std::sort(resources_.begin(), resources_.end(), [](const Resource& a, const Resource& b) {
        return std::tie(a.type, a.id, a.language) < std::tie(b.type, b.id, b.language);
    });
}

const Resource* ModuleResources::Find(std::uint32_t type, std::uint32_t id, std::uint16_t language) const {
    for (const Resource& resource : resources_)
        if (resource.type == type && resource.id == id && resource.language == language) return &resource;
    return nullptr;
}

const Resource* ModuleResources::FindInAnyLanguage(std::uint32_t type, std::uint32_t id) const {
    for (const Resource& resource : resources_)
        if (resource.type == type && resource.id == id) return &resource;
    return nullptr;
}

}  // namespace gauge_host
