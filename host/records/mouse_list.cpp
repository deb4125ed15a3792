/*
 * Walks a gauge's mouse list one MouseArea at a time, copying each record along with its box
 * placed in background pixels, and gathers the groups that parents form. A stack of open group
 * indices tracks nesting: a parent pushes its group, a child joins the innermost open group, and
 * an end-of-parent pops it. Most rule breaks are recorded while the walk goes on. An unreadable or
 * unplaceable record ends the walk without being kept. Nesting too deep, an unknown kind or the
 * end-of-list record ends it after the record is kept.
 */
#include "host/records/mouse_list.h"

#include "host/records/element_tree.h"

namespace gauge_host {

const char* MouseKindName(std::uint32_t kind) {
    switch (kind) {
        case kEndOfList: return "end of list";
        case kParent: return "parent";
        case kChild: return "child";
        case kEndOfParent: return "end of parent";
        default: return "unknown";
    }
}

namespace {

std::string Record(std::size_t index) { return "record " + std::to_string(index); }

// Used on 64-bit sums, so a box edge past the int32 range is caught before it is narrowed.
bool Fits32Bits(std::int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

}  // namespace

MouseListWalk WalkMouseList(const ModuleImage& image, std::uintptr_t list) {
    MouseListWalk walk;
    std::vector<std::size_t> open;  // the open parents' groups, innermost last
    auto problem = [&](Check check, std::string text) { walk.problems.push_back({check, std::move(text)}); };
    // outermost_closed is set once the group opened by record 0 closes. The two reported_ flags
    // keep their problems to one per walk.
    bool outermost_closed = false, reported_past_outermost = false, reported_read_only = false;
    for (std::size_t index = 0;; ++index) {
        if (index == kMostMouseRecords) {
            problem(Check::MouseListEnds, "the list has no end-of-list record (kind 0) within its first " + std::to_string(kMostMouseRecords) +
                    " records");
            break;
        }
        // The address < list test catches the address wrapping past the top of the address space.
        const std::uintptr_t address = list + index * sizeof(MouseArea);
        MouseArea area{};
        if (address < list || !image.ReadRecord(address, area)) {
            problem(Check::MouseListEnds, "the list has no end-of-list record (kind 0) inside the module");
            break;
        }
        // Only the first record outside writable memory is reported. Later records are still
        // walked.
        if (!reported_read_only && !image.Holds(address, sizeof area, kRead | kWrite)) {
            reported_read_only = true;
            problem(Check::MouseWritable, Record(index) + " lies in read-only memory, where the host writes its fields");
        }
        // A box is placed from the innermost open parent's placed corner, so offsets add up
        // through every level of nesting. At the outermost level the origin is 0, 0. For example,
        // a parent placed at (10, 20) holding a child at (5, 5) places the child at (15, 25).
        PixelPos origin{0, 0};
        if (!open.empty()) {
            const PixelRect& parent = walk.records[walk.groups[open.back()].parent].placed;
            origin = {parent.x, parent.y};
        }
        // End records carry no box, so they are placed at the origin with size 0.
        const bool has_box = area.kind == kParent || area.kind == kChild;
        const std::int64_t x = std::int64_t{origin.x} + (has_box ? area.box.x : 0);
        const std::int64_t y = std::int64_t{origin.y} + (has_box ? area.box.y : 0);
        const std::int64_t width = has_box ? area.box.width : 0, height = has_box ? area.box.height : 0;
        if (!Fits32Bits(x) || !Fits32Bits(y) || !Fits32Bits(x + width) || !Fits32Bits(y + height)) {
            problem(Check::MousePlacement, Record(index) + "'s box is placed beyond 32-bit background coordinates");
            break;
        }
        const PixelRect placed{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                               static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
        // An end-of-parent takes the depth of the parent it closes, one less than the open count,
        // so the outermost parent and its end both stand at 0.
        walk.records.push_back({address, area, static_cast<int>(open.size()) - (area.kind == kEndOfParent ? 1 : 0), placed});
        // This is only reported. The walk goes on with whatever record 0 is.
        if (index == 0 && area.kind != kParent)
            problem(Check::MouseStructure, "the list does not start with the outermost parent: record 0 is " +
                    std::string(area.kind == kChild ? "a " : "an ") + MouseKindName(area.kind));
        if (outermost_closed && area.kind != kEndOfList && !reported_past_outermost) {
            reported_past_outermost = true;
            problem(Check::MouseStructure, Record(index) + " follows the end of the outermost parent, which must be the last record "
                                    "before the end of the list");
        }
        switch (area.kind) {
            case kParent:
                // The deep parent is already kept in records when the walk stops here.
                if (static_cast<int>(open.size()) == kDeepestMouseNesting) {
                    problem(Check::MouseStructure, Record(index) + " opens a group deeper than " + std::to_string(kDeepestMouseNesting) + " levels");
                    return walk;
                }
                // The group's index is taken before the group is appended, so it points at the
                // entry added next.
                open.push_back(walk.groups.size());
                walk.groups.push_back({index, {}});
                break;
            case kChild: {
                const auto handler = reinterpret_cast<std::uintptr_t>(reinterpret_cast<const void*>(area.handler));
                if (handler == 0) problem(Check::MouseChildrenHandlers, "child " + Record(index) + " names no handler");
                else if (!IsCodeOrNull(image, handler)) problem(Check::MouseChildrenHandlers, "child " + Record(index) + "'s handler is not code of the module");
                // A child outside every parent joins no group, so TilingFindings never sees it.
                if (open.empty()) problem(Check::MouseChildrenHandlers, "child " + Record(index) + " stands outside every parent");
                else walk.groups[open.back()].children.push_back(index);
                break;
            }
            case kEndOfParent:
                if (open.empty()) {
                    problem(Check::MouseStructure, Record(index) + " ends a parent, but no parent is open");
                    break;
                }
                // Only the group whose parent is record 0 marks the outermost as closed. If record
                // 0 is not a parent, no group has parent 0 and this flag never gets set.
                if (walk.groups[open.back()].parent == 0) outermost_closed = true;
                open.pop_back();
                break;
            case kEndOfList:
                // Every parent still open at the end gets its own problem.
                for (std::size_t group : open)
                    problem(Check::MouseStructure, "the parent at " + Record(walk.groups[group].parent) +
                            " is never closed: no end-of-parent record before the end of the list");
                return walk;
            default:
                problem(Check::MouseStructure, Record(index) + " has the unknown kind " + std::to_string(area.kind));
                return walk;
        }
    }
    return walk;
}

}  // namespace gauge_host
