// The rules of a module that no walker settles: what it exports, whether the loader can move it,
// the bitmaps its elements name, and how the children of a mouse group tile it. Each finding is
// tagged with its check (check_registry.h).
#pragma once

#include <cstdint>

#include "host/core/check_registry.h"
#include "host/file/module_file.h"
#include "host/records/module_records.h"
#include "host/file/module_resources.h"
#include "host/records/mouse_list.h"

namespace gauge_host {

// The largest gauge the host draws: its background bitmap, at most this many pixels each way.
inline constexpr std::int32_t kLargestGaugeSide = 1024;

// Exactly Linkage and ImportTable, both data, in writable memory that is not code, of the sizes
// their records have (where the symbol table records sizes).
Findings ExportFindings(const ModuleFile& file, const ModuleRecords& records);

// A module that may be moved tells the loader how (DLLs).
Findings RelocationFindings(const ModuleFile& file);

// Every bitmap an element names is there in language 1033 and decodes; the background is at most
// 1024 x 1024 pixels; an icon's pictures are there; every bitmap is 8-bit with a 256-entry palette
// holding pure black.
Findings BitmapFindings(const ModuleRecords& records, const ModuleResources& resources);

// One version block, well formed.
Findings VersionFindings(const ModuleResources& resources);

// Where the children of a group do not tile its box: side by side from x = 0, each at y = 0 and as
// tall as the group, their widths adding up to the group's width.
Findings TilingFindings(const MouseListWalk& walk);

}  // namespace gauge_host
