/*
 * Checks the module rules that come from the file itself rather than from walking records: its
 * exported symbols, base relocations, bitmap and version resources, and how the children of a
 * mouse group tile it. Each public function returns its own Findings, tagged with one Check per
 * rule, and records every problem instead of stopping at the first. ExportFindings and
 * BitmapFindings take the ModuleRecords already read. The first uses them to size Linkage by its
 * gauge count, the second to reach each element's bitmap. TilingFindings takes a finished
 * mouse-list walk.
 */
#include "host/records/module_rules.h"

#include <algorithm>
#include <cstring>

#include "host/file/bitmap.h"
#include "host/file/version_block.h"

namespace gauge_host {

namespace {

// The only two exports allowed. ExportFindings checks that each is present and reports every other
// export as extra.
constexpr const char* kRequiredExports[] = {"Linkage", "ImportTable"};

// Colours used, at offset 32 of the information header: 0 means all 256 of an 8-bit bitmap.
std::uint32_t ColoursUsed(const std::vector<std::uint8_t>& bytes) {
    // Bytes too short to hold the field give 0, the same as a header that claims the full palette,
    // so SeeThroughFindings raises nothing about the count for them.
    std::uint32_t word = 0;
    if (bytes.size() >= 36) std::memcpy(&word, bytes.data() + 32, 4);
    return word;
}

}  // namespace

Findings ExportFindings(const ModuleFile& file, const ModuleRecords& records) {
    Findings findings;
    auto failure = [&](std::string text) { findings.push_back({Check::ExportsGaugeRecords, std::move(text)}); };
    // The fixed part plus one 4-byte entry per gauge plus the null end. For example, three gauges
    // give offsetof(ModuleLinkage, gauges) + 16 bytes.
    const std::size_t linkage_size = offsetof(ModuleLinkage, gauges) + 4 * (records.gauges.size() + 1);
    for (const char* name : kRequiredExports) {
        const ExportedSymbol* symbol = file.FindExport(name);
        if (symbol == nullptr) {
            failure(std::string("it does not export ") + name);
            continue;
        }
        // ImportTable is expected to be the first entry and its end entry.
        const std::size_t size = std::string(name) == "Linkage" ? linkage_size : 2 * sizeof(ImportEntry);
        const ImageSegment* segment = file.image().SegmentAt(symbol->address);
        // These three placement checks exclude each other, so at most one is reported per export:
        // the first that fails.
        if (!symbol->is_data) failure(std::string(name) + " is exported as a routine, not as data");
        else if (segment == nullptr) failure(std::string(name) + " does not lie inside the module");
        else if ((segment->access & kExecute) || !(segment->access & kWrite))
            failure(std::string(name) + " lies in " +
                               ((segment->access & kExecute) ? "code" : "read-only memory") +
                               ", not in writable data");
        // A recorded size of 0 means the symbol table records none, and then no size is compared.
        // This check runs even when a placement check above failed.
        if (symbol->size != 0 && symbol->size != size)
            failure(std::string(name) + " is " + std::to_string(symbol->size) + " bytes in the symbol table, not " +
                               std::to_string(size));
    }
    // One line for all further exports, naming the first few.
    constexpr std::size_t kNamed = 5;
    std::string named;
    std::size_t extra = 0;
    // Every export not in kRequiredExports is counted, but only the first five in the file's
    // export order are named. With eight extras the line names five and ends "and 3 more".
    for (const ExportedSymbol& symbol : file.exports()) {
        if (std::any_of(std::begin(kRequiredExports), std::end(kRequiredExports), [&](const char* name) { return symbol.name == name; }))
            continue;
        if (++extra <= kNamed) named += (named.empty() ? "" : ", ") + symbol.name + (symbol.is_data ? " (data)" : " (a routine)");
    }
    if (extra > 0)
        findings.push_back({Check::ExportsOnlyTwo, "it also exports " + named +
                                                      (extra > kNamed ? " and " + std::to_string(extra - kNamed) + " more" : "") +
                                                      ": a gauge module exports nothing but Linkage and ImportTable"});
    return findings;
}

Findings RelocationFindings(const ModuleFile& file) {
    // Only a module that may be moved needs base relocations. A module that may not be moved
    // passes whether it carries them or not.
    if (file.movable() && !file.relocatable())
        return {{Check::RelocationsPresent, "the module may be moved, but carries no base relocations"}};
    return {};
}

namespace {

// The bitmap the host finds for `id`, or the finding that says why it finds none.
const Resource* FindBitmap(const ModuleResources& resources, const std::string& user, std::uint32_t id, Findings& findings) {
    // The exact lookup comes first. FindInAnyLanguage only shapes the message, so a bitmap present
    // under another language is still a finding, but one that names the language it has.
    if (const Resource* bitmap = resources.Find(kBitmapResource, id)) return bitmap;
    if (const Resource* other = resources.FindInAnyLanguage(kBitmapResource, id))
        findings.push_back({Check::BitmapsPresent, user + ": the module has bitmap " + std::to_string(id) + " only in language " +
                                                       std::to_string(other->language) +
                                                       "; the host looks for language 1033 (English, United States)"});
    else findings.push_back({Check::BitmapsPresent, user + ": the module has no bitmap " + std::to_string(id)});
    return nullptr;
}

// Checks every element of every gauge against the bitmap its resource_id names. An element whose
// bitmap is missing or does not decode gets that one finding and none of the size or picture
// checks.
void ElementBitmapFindings(const ModuleRecords& records, const ModuleResources& resources, Findings& findings) {
    for (const GaugeRecords& gauge : records.gauges)
        for (const ElementRecord& element : gauge.elements.elements) {
            const std::uint32_t first = element.record.base.resource_id;
            const Resource* bitmap = FindBitmap(resources, element.Name(), first, findings);
            if (bitmap == nullptr) continue;
            std::string error;
            const auto decoded = DecodeBitmap(bitmap->bytes, error);
            if (!decoded) {
                findings.push_back(
                    {Check::BitmapsPresent, element.Name() + ": its bitmap " + std::to_string(first) + " does not decode: " + error});
                continue;
            }
            // Only elements at depth 0 are held to kLargestGaugeSide. Either side over the limit
            // is enough.
            if (element.depth == 0 && (decoded->width > kLargestGaugeSide || decoded->height > kLargestGaugeSide))
                findings.push_back({Check::BitmapsBackgroundSize,
                                    "the background bitmap " + std::to_string(first) + " is " + std::to_string(decoded->width) +
                                        " x " + std::to_string(decoded->height) + " pixels; a gauge is at most " +
                                        std::to_string(kLargestGaugeSide) + " x " + std::to_string(kLargestGaugeSide)});
            if (element.type() != kIcon) continue;
            const std::uint32_t pictures = element.record.icon.picture_count;
            // Counts the bitmaps from the first id upward among the module's bitmap ids. The
            // icon's picture_count must not exceed that count.
            const std::size_t from_first = IconPicturesThere(BitmapIds(resources), first);
            if (static_cast<std::uint32_t>(from_first) < pictures)
                findings.push_back({Check::BitmapsIconPictures, element.Name() + " has " + std::to_string(pictures) +
                                                                    " pictures, but the module has only " + std::to_string(from_first) +
                                                                    " bitmaps from " + std::to_string(first) + " upward"});
        }
}

// Unlike the element checks, this runs over every bitmap resource in the module, whether an
// element names it or not.
void SeeThroughFindings(const ModuleResources& resources, Findings& findings) {
    auto finding = [&](std::string text) { findings.push_back({Check::BitmapsSeeThrough, std::move(text)}); };
    for (const Resource& resource : resources.all()) {
        if (resource.type != kBitmapResource) continue;
        const std::string name = "bitmap " + std::to_string(resource.id);
        std::string error;
        const auto bitmap = DecodeBitmap(resource.bytes, error);
        if (!bitmap) {
            finding(name + " does not decode as an 8-bit bitmap: " + error);
            continue;
        }
        // A colours-used value of 0 and one of 256 both pass. Any other count is reported.
        if (const std::uint32_t used = ColoursUsed(resource.bytes); used != 0 && used != 256)
            finding(name + " uses " + std::to_string(used) + " palette entries, not 256");
        const auto see_through = [](const Color& color) { return color.see_through(); };
        // Only the palette is checked for a see-through entry, not whether any pixel uses one.
        if (std::none_of(bitmap->palette.begin(), bitmap->palette.end(), see_through))
            finding(name + " has no pure black in its palette, so nothing of it can be see-through");
    }
}

}  // namespace

// The element checks run first. A named bitmap that does not decode is reported by both passes.
Findings BitmapFindings(const ModuleRecords& records, const ModuleResources& resources) {
    Findings findings;
    ElementBitmapFindings(records, resources, findings);
    SeeThroughFindings(resources, findings);
    return findings;
}

Findings VersionFindings(const ModuleResources& resources) {
    Findings findings;
    // Counts version resources of every id and language. Zero, or two or more, gives one count
    // finding, besides one finding for each block that does not parse.
    std::size_t blocks = 0;
    for (const Resource& resource : resources.all()) {
        if (resource.type != kVersionResource) continue;
        ++blocks;
        if (!ParseVersionBlock(resource.bytes))
            findings.push_back({Check::ResourcesVersionBlock, "version resource " + std::to_string(resource.id) + " (language " +
                                                                  std::to_string(resource.language) + ") is not a well-formed version block"});
    }
    if (blocks != 1)
        findings.push_back({Check::ResourcesVersionBlock, "the module carries " + std::to_string(blocks) +
                                                              " version blocks, where the person installing it looks for one"});
    return findings;
}

// Child boxes are taken as read, relative to their parent's corner. next_x holds where the
// children so far end. Each child must start there, stand at y = 0 and be as tall as the group,
// and the last must end at the group's width. For example, a 100-pixel group with children 40 wide
// at x 0 and 60 wide at x 40 passes. A gap or overlap is reported at the child where it begins.
Findings TilingFindings(const MouseListWalk& walk) {
    Findings findings;
    auto finding = [&](std::string text) { findings.push_back({Check::MouseChildrenTile, std::move(text)}); };
    auto record = [](std::size_t index) { return "record " + std::to_string(index); };
    for (const MouseGroup& group : walk.groups) {
        // A parent with no direct children is not checked at all.
        if (group.children.empty()) continue;
        const PixelRect& box = walk.records[group.parent].area.box;
        const std::string where = "the group at " + record(group.parent);
        std::int64_t next_x = 0;
        for (std::size_t index : group.children) {
            const PixelRect& child = walk.records[index].area.box;
            if (child.x != next_x)
                finding(where + ": child " + record(index) + " starts at x = " + std::to_string(child.x) +
                        ", where the children before it end at x = " + std::to_string(next_x));
            if (child.y != 0 || child.height != box.height)
                finding(where + ": child " + record(index) + " spans y " + std::to_string(child.y) + " to " +
                        std::to_string(std::int64_t{child.y} + child.height) + ", not the group's full height 0 to " +
                        std::to_string(box.height));
            // The sum is taken in 64 bits so a huge x plus width cannot overflow.
            next_x = std::int64_t{child.x} + child.width;
        }
        if (next_x != box.width)
            finding(where + ": its children end at x = " + std::to_string(next_x) + ", but the group is " + std::to_string(box.width) +
                    " pixels wide");
    }
    return findings;
}

}  // namespace gauge_host
