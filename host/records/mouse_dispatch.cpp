/*
 * Finds the mouse child whose placed box holds a background pixel, testing children in list order
 * and measuring the point from the first hit's corner.
 */
#include "host/records/mouse_dispatch.h"

namespace gauge_host {

std::optional<MouseHit> HitMouseArea(const MouseListWalk& walk, std::int32_t x, std::int32_t y) {
    if (!walk.problems.empty()) return std::nullopt;
    for (const MouseRecord& record : walk.records) {
        if (record.area.kind != kChild) continue;
        const PixelRect& box = record.placed;
        // Boxes are half-open: the right and bottom edges lie outside.
        if (x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height)
            return MouseHit{record, {x - box.x, y - box.y}};
    }
    return std::nullopt;
}

}  // namespace gauge_host
