/*
 * Turns a module file's resource section into a sorted list of numbered resources and answers
 * lookups on it. It also derives icon picture ids from the bitmaps. The constructor first reports
 * any problem the file reader recorded. It then parses the section by its format, turns
 * ResourceDamage into ModuleLoadError, and sorts by type, id and language. BitmapIds relies on
 * that order, and the icon helpers take its ascending output.
 */
#include "host/file/module_resources.h"

#include <algorithm>
#include <tuple>

namespace gauge_host {

namespace {

ResourceList ReadSection(const ResourceSection& section) {
    switch (section.format) {
        case ResourceFormat::ResourceTree: return ReadResourceTree(section);
        case ResourceFormat::CompiledFile: return ReadCompiledResources(section.bytes);
        // A module without a resource section gets an empty list, not an error.
        case ResourceFormat::None: break;
    }
    return {};
}

}  // namespace

ModuleResources::ModuleResources(const ModuleFile& file) {
    if (!file.resource_problem().empty()) throw ModuleLoadError(Check::ResourcesReadable, file.path() + ": its resources cannot be read: " + file.resource_problem());
    try {
        ResourceList list = ReadSection(file.resources());
        resources_ = std::move(list.resources);
        has_named_resources_ = list.has_named;
    } catch (const ResourceDamage& damage) {
        throw ModuleLoadError(Check::ResourcesReadable, file.path() + ": " + damage.what());
    }
    // The order is needed by all(), by BitmapIds' removal of duplicates, and by
    // FindInAnyLanguage's choice of language.
    std::sort(resources_.begin(), resources_.end(), [](const Resource& a, const Resource& b) {
        return std::tie(a.type, a.id, a.language) < std::tie(b.type, b.id, b.language);
    });
}

const Resource* ModuleResources::Find(std::uint32_t type, std::uint32_t id, std::uint16_t language) const {
    for (const Resource& resource : resources_)
        if (resource.type == type && resource.id == id && resource.language == language) return &resource;
    return nullptr;
}

// With the sort, the match returned is the one with the lowest language number for that type and
// id.
const Resource* ModuleResources::FindInAnyLanguage(std::uint32_t type, std::uint32_t id) const {
    for (const Resource& resource : resources_)
        if (resource.type == type && resource.id == id) return &resource;
    return nullptr;
}

std::vector<std::uint32_t> BitmapIds(const ModuleResources& resources) {
    std::vector<std::uint32_t> ids;
    for (const Resource& resource : resources.all())  // sorted by type, then id
        if (resource.type == kBitmapResource && resource.language == kEnglishUnitedStates && (ids.empty() || ids.back() != resource.id))
            ids.push_back(resource.id);
    return ids;
}

std::optional<std::uint32_t> IconPictureId(const std::vector<std::uint32_t>& bitmap_ids, std::uint32_t first, std::uint32_t index) {
    // lower_bound finds the first id at or above `first`, so an icon whose first bitmap is missing
    // starts at the next higher one. Example: ids {500, 503, 510}, first 500, index 1 gives 503;
    // index 3 gives nothing.
    const auto from_first = std::lower_bound(bitmap_ids.begin(), bitmap_ids.end(), first);
    if (static_cast<std::size_t>(bitmap_ids.end() - from_first) <= index) return std::nullopt;
    return from_first[index];
}

std::size_t IconPicturesThere(const std::vector<std::uint32_t>& bitmap_ids, std::uint32_t first) {
    // A `first` above every id gives 0.
    return static_cast<std::size_t>(bitmap_ids.end() - std::lower_bound(bitmap_ids.begin(), bitmap_ids.end(), first));
}

}  // namespace gauge_host
