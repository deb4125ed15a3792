// The bitmap and version resources a gauge module carries, found by type, id and language, read
// from the module's file: a DLL's resource tree, which the Windows loader reads the same way; a
// shared object, on a platform without a resource facility, carries the same compiled resources
// in a section of its own. Either is untrusted input, read with bounds (resource_formats.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/file/module_file.h"
#include "host/file/resource_formats.h"

namespace gauge_host {

inline constexpr std::uint32_t kBitmapResource = 2;
inline constexpr std::uint32_t kVersionResource = 16;
inline constexpr std::uint16_t kEnglishUnitedStates = 1033;

class ModuleResources {
public:
    // Throws ModuleLoadError, naming the file and the fault, where the resources cannot be read
    // at all; a module without resources simply has none.
    explicit ModuleResources(const ModuleFile& file);

    // Every numbered resource, in ascending order of type, then id, then language.
    const std::vector<Resource>& all() const { return resources_; }
    const Resource* Find(std::uint32_t type, std::uint32_t id, std::uint16_t language = kEnglishUnitedStates) const;
    // The resource of that type and id in any language, where none is in the language asked for.
    const Resource* FindInAnyLanguage(std::uint32_t type, std::uint32_t id) const;
    // Whether the module names any resource by string, which the host cannot look up by number.
    bool has_named_resources() const { return has_named_resources_; }

private:
    std::vector<Resource> resources_;
    bool has_named_resources_ = false;
};

// The ids of the module's bitmaps in the language the host looks for (1033), ascending, each once.
std::vector<std::uint32_t> BitmapIds(const ModuleResources& resources);

// An icon's pictures are the module's bitmaps from its `resource_id` upward, in id order, so the
// ids need not follow one another (the ammeter's switch shows bitmap 500, then 503). Picture
// `index` of an icon whose first picture is `first`, among `bitmap_ids` (ascending), or nothing
// where there are too few.
std::optional<std::uint32_t> IconPictureId(const std::vector<std::uint32_t>& bitmap_ids, std::uint32_t first, std::uint32_t index);
// How many pictures an icon whose first picture is `first` can show: the bitmaps from it upward.
std::size_t IconPicturesThere(const std::vector<std::uint32_t>& bitmap_ids, std::uint32_t first);

}  // namespace gauge_host
