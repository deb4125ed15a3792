/*
 * Decodes the module's bitmaps once into a map keyed by resource id; Find looks ids up, and the
 * icon lookups search the ids in order.
 */
#include "tools/preview/drawing/gauge_pictures.h"

namespace gauge_preview {

GaugePictures::GaugePictures(const gauge_host::ModuleResources& resources) {
    for (const gauge_host::Resource& resource : resources.all()) {
        // Only bitmap resources in this one language are kept; for a repeated id the first one
        // that decodes stays, because emplace keeps an existing key.
        if (resource.type != gauge_host::kBitmapResource || resource.language != gauge_host::kEnglishUnitedStates) continue;
        std::string error;
        if (auto bitmap = gauge_host::DecodeBitmap(resource.bytes, error)) bitmaps_.emplace(resource.id, *bitmap);
    }
}

const gauge_host::Bitmap* GaugePictures::Find(std::uint32_t resource_id) const {
    auto found = bitmaps_.find(resource_id);
    return found == bitmaps_.end() ? nullptr : &found->second;
}

std::optional<std::uint32_t> GaugePictures::IconPictureId(std::uint32_t first_id, std::uint32_t index) const {
    std::vector<std::uint32_t> ids;
    // The map is ordered, so the rule receives the ids in ascending order, and only ids that
    // decoded.
    for (const auto& [id, bitmap] : bitmaps_) ids.push_back(id);
    return gauge_host::IconPictureId(ids, first_id, index);
}

const gauge_host::Bitmap* GaugePictures::IconPicture(std::uint32_t first_id, std::uint32_t index) const {
    const std::optional<std::uint32_t> id = IconPictureId(first_id, index);
    return id ? Find(*id) : nullptr;
}

}  // namespace gauge_preview
