/*
 * Runs the checks a host makes on a gauge module before loading it, and gathers them into
 * outcomes, each a list of messages in the host's terms. CheckBeforeLoading calls the export,
 * bitmap and see-through helpers in turn, takes the record problems the records already found, and
 * adds a relocation outcome only for a movable module without relocations. The helpers read only
 * the parsed file, records and resources. Each helper that needs a bitmap decodes it itself.
 * TilingProblems stands apart: it judges a walked mouse list, not the file.
 */
#include "host/module_checks.h"

#include <algorithm>
#include <cstring>

#include "host/bitmap.h"

namespace gauge_host {

namespace {


// ExportFailures looks up both names, and it also skips them when it counts further exports, so a
// name added here becomes required and stops counting as extra.
constexpr const char* kRequiredExports[] = {"Linkage", "ImportTable"};

// Colours used, at offset 32 of the information header: 0 means all 256 of an 8-bit bitmap.
std::uint32_t ColoursUsed(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t word = 0;
    // The size guard keeps the 4-byte read at offset 32 inside the data. Shorter data gives 0,
    // which the caller lets pass in the same way as 256.
    if (bytes.size() >= 36) std::memcpy(&word, bytes.data() + 32, 4);
    return word;
}

// Faults of Linkage and ImportTable keep the host from installing; further exports break the
// rule but harm nothing, so they are counted separately.
struct ExportFaults {
    // Faults that block installing. CheckBeforeLoading appends `extra` to these only after it has
    // decided whether they block.
    std::vector<std::string> records;
    // Holds at most one line, for all exports beyond the two required ones.
    std::vector<std::string> extra;
};

ExportFaults ExportFailures(const ModuleFile& file, const ModuleRecords& records) {
    ExportFaults faults;
    std::vector<std::string>& failures = faults.records;
    // Linkage must hold its fixed part up to `gauges`, then one 4-byte word per gauge plus one
    // more. With 2 gauges, that is the offset of `gauges` plus 12 bytes.
    const std::size_t linkage_size = offsetof(ModuleLinkage, gauges) + 4 * (records.gauges.size() + 1);
    for (const char* name : kRequiredExports) {
        const ExportedSymbol* symbol = file.FindExport(name);
        // A missing export skips every other test of that name, so it gives exactly one message.
        if (symbol == nullptr) {
            failures.push_back(std::string("it does not export ") + name);
            continue;
        }
        const std::size_t size = std::string(name) == "Linkage" ? linkage_size : 2 * sizeof(ImportEntry);
        // The else-if chain below reports only the first of its faults: not data, then outside the
        // module, then the wrong access.
        const ImageSegment* segment = file.image().SegmentAt(symbol->address);
        if (!symbol->is_data) failures.push_back(std::string(name) + " is exported as a routine, not as data");
        else if (segment == nullptr) failures.push_back(std::string(name) + " does not lie inside the module");
        else if ((segment->access & kExecute) || !(segment->access & kWrite))
            failures.push_back(std::string(name) + " lies in " +
                               ((segment->access & kExecute) ? "code" : "read-only memory") +
                               ", not in writable data");
        // This size test is independent of the chain above. A recorded size of 0 means the symbol
        // table gives none, so nothing is compared.
        if (symbol->size != 0 && symbol->size != size)
            failures.push_back(std::string(name) + " is " + std::to_string(symbol->size) + " bytes in the symbol table, not " +
                               std::to_string(size));
    }
    // One line for all further exports, naming the first few.
    constexpr std::size_t kNamed = 5;
    std::string named;
    std::size_t extra = 0;
    // The walk keeps the file's export order, so the names given are the first five further
    // exports found there.
    for (const ExportedSymbol& symbol : file.exports()) {
        if (std::any_of(std::begin(kRequiredExports), std::end(kRequiredExports), [&](const char* name) { return symbol.name == name; }))
            continue;
        // The count goes on past five so the total stays right. With seven further exports, five
        // are named with their kinds and the line ends in "and 2 more".
        if (++extra <= kNamed) named += (named.empty() ? "" : ", ") + symbol.name + (symbol.is_data ? " (data)" : " (a routine)");
    }
    if (extra > 0)
        faults.extra.push_back("it also exports " + named + (extra > kNamed ? " and " + std::to_string(extra - kNamed) + " more" : "") +
                               ": a gauge module exports nothing but Linkage and ImportTable");
    return faults;
}

// The bitmap the host finds for `id`, or the failure that says why it finds none.
const Resource* FindBitmap(const ModuleResources& resources, const std::string& user,
                                       std::uint32_t id, std::vector<std::string>& failures) {
    // Find is called without a language, so its declared default applies. Only when that fails
    // does the fallback tell a bitmap in another language apart from a missing one.
    if (const Resource* bitmap = resources.Find(kBitmapResource, id)) return bitmap;
    if (const Resource* other = resources.FindInAnyLanguage(kBitmapResource, id))
        failures.push_back(user + ": the module has bitmap " + std::to_string(id) + " only in language " +
                           std::to_string(other->language) + "; the host looks for language 1033 (English, United States)");
    else failures.push_back(user + ": the module has no bitmap " + std::to_string(id));
    // On nullptr, the caller skips every further test of that element, so a missing bitmap gives
    // one message.
    return nullptr;
}

std::vector<std::string> BitmapFailures(const ModuleRecords& records, const ModuleResources& resources) {
    std::vector<std::string> failures;
    for (const GaugeRecords& gauge : records.gauges)
        for (const ElementRecord& element : gauge.elements.elements) {
            // The element's resource_id names its bitmap. For an icon, it is also the first of its
            // pictures.
            const std::uint32_t first = element.record.base.resource_id;
            const Resource* bitmap = FindBitmap(resources, element.Name(), first, failures);
            if (bitmap == nullptr) continue;
            std::string error;
            const auto decoded = DecodeBitmap(bitmap->bytes, error);
            if (!decoded) {
                failures.push_back(element.Name() + ": its bitmap " + std::to_string(first) + " does not decode: " + error);
                continue;
            }
            // Only the element at depth 0, the background, is held to the limit. A 1024 x 1024
            // bitmap passes; one 1025 pixels wide fails.
            if (element.depth == 0 && (decoded->width > kLargestGaugeSide || decoded->height > kLargestGaugeSide))
                failures.push_back("the background bitmap " + std::to_string(first) + " is " + std::to_string(decoded->width) +
                                   " x " + std::to_string(decoded->height) + " pixels; a gauge is at most " +
                                   std::to_string(kLargestGaugeSide) + " x " + std::to_string(kLargestGaugeSide));
            if (element.type() != kIcon) continue;
            const std::uint32_t pictures = element.record.icon.picture_count;
            // This counts every bitmap in kEnglishUnitedStates whose id is at least `first`,
            // whether or not the ids run on without gaps. For an icon with 3 pictures from id 100,
            // ids 100, 105 and 200 make a count of 3.
            const auto from_first = std::count_if(resources.all().begin(), resources.all().end(), [&](const auto& resource) {
                return resource.type == kBitmapResource && resource.language == kEnglishUnitedStates &&
                       resource.id >= first;
            });
            // count_if gives a signed count that is never negative, so the cast only aligns the
            // types for the comparison.
            if (static_cast<std::uint32_t>(from_first) < pictures)
                failures.push_back(element.Name() + " has " + std::to_string(pictures) + " pictures, but the module has only " +
                                   std::to_string(from_first) + " bitmaps from " + std::to_string(first) + " upward");
        }
    return failures;
}

// Covers every bitmap resource of the module, in any language, not only the ones that elements
// name.
std::vector<std::string> TransparentColourFailures(const ModuleResources& resources) {
    std::vector<std::string> failures;
    for (const Resource& resource : resources.all()) {
        if (resource.type != kBitmapResource) continue;
        const std::string name = "bitmap " + std::to_string(resource.id);
        std::string error;
        const auto bitmap = DecodeBitmap(resource.bytes, error);
        // A bitmap that does not decode gets one message and no palette tests.
        if (!bitmap) {
            failures.push_back(name + " does not decode as an 8-bit bitmap: " + error);
            continue;
        }
        // Both 0 and 256 pass. A header saying 16 gives "uses 16 palette entries, not 256".
        if (const std::uint32_t used = ColoursUsed(resource.bytes); used != 0 && used != 256)
            failures.push_back(name + " uses " + std::to_string(used) + " palette entries, not 256");
        const auto see_through = [](const Color& color) { return color.see_through(); };
        // One see-through entry anywhere in the palette is enough to pass.
        if (std::none_of(bitmap->palette.begin(), bitmap->palette.end(), see_through))
            failures.push_back(name + " has no pure black in its palette, so nothing of it can be see-through");
    }
    return failures;
}

}  // namespace

std::vector<CheckOutcome> CheckBeforeLoading(const ModuleFile& file, const ModuleRecords& records,
                                             const ModuleResources& resources) {
    ExportFaults exports = ExportFailures(file, records);
    // This is taken before the extras are merged in. Further exports alone never block installing,
    // but they still show under "exports".
    const bool exports_block = !exports.records.empty();
    exports.records.insert(exports.records.end(), exports.extra.begin(), exports.extra.end());
    // The order here is the order of the report. Failing records or bitmaps always block, and the
    // see-through colour never does.
    std::vector<CheckOutcome> outcomes{
        {"exports", exports.records, exports_block},
        {"records", records.problems, true},
        {"bitmaps the elements name", BitmapFailures(records, resources), true},
        {"see-through colour", TransparentColourFailures(resources), false},
    };
    // This outcome exists only when it fails, so a module that passes shows no "relocations" line
    // at all.
    if (file.movable() && !file.relocatable())
        outcomes.push_back({"relocations", {"the module may be moved, but carries no base relocations"}, true});
    return outcomes;
}

std::vector<std::string> TilingProblems(const MouseListWalk& walk) {
    std::vector<std::string> problems;
    auto record = [](std::size_t index) { return "record " + std::to_string(index); };
    for (const MouseGroup& group : walk.groups) {
        // A group without children has nothing to tile and gives no message, whatever its box.
        if (group.children.empty()) continue;
        const PixelRect& box = walk.records[group.parent].area.box;
        const std::string where = "the group at " + record(group.parent);
        // Children are measured from the group's own left edge. Ends are kept in 64 bits, so
        // adding a width to an x cannot overflow.
        std::int64_t next_x = 0;
        for (std::size_t index : group.children) {
            const PixelRect& child = walk.records[index].area.box;
            // In a group 100 wide, children at x 0 (width 40) and x 40 (width 60) pass. A second
            // child at x 50 gives "starts at x = 50 ... end at x = 40".
            if (child.x != next_x)
                problems.push_back(where + ": child " + record(index) + " starts at x = " + std::to_string(child.x) +
                                   ", where the children before it end at x = " + std::to_string(next_x));
            if (child.y != 0 || child.height != box.height)
                problems.push_back(where + ": child " + record(index) + " spans y " + std::to_string(child.y) + " to " +
                                   std::to_string(std::int64_t{child.y} + child.height) + ", not the group's full height 0 to " +
                                   std::to_string(box.height));
            // Moves on from where this child really ends, not from where it should have ended. One
            // gap then gives one message, not one for every child after it.
            next_x = std::int64_t{child.x} + child.width;
        }
        // With children ending at 90 in a box 100 wide, this reports "end at x = 90, but the group
        // is 100 pixels wide".
        if (next_x != box.width)
            problems.push_back(where + ": its children end at x = " + std::to_string(next_x) + ", but the group is " +
                               std::to_string(box.width) + " pixels wide");
    }
    return problems;
}

}  // namespace gauge_host
