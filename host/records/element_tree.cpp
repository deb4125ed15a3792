/*
 * Walks a gauge's element tree out of module memory without recursion, copying each record and
 * gathering every broken rule as a problem rather than stopping at the first. Walk visits the
 * root, then keeps taking the most recently opened children list from a stack, reads its next
 * 4-byte entry and visits that child, whose own list goes on top, so elements come out depth
 * first. Visit checks limits, bounds, loops, type, writability and overlap in that order and
 * passes type-specific checks to CheckKind. A walker's seen addresses and claimed ranges last for
 * one walk.
 */
#include "host/records/element_tree.h"

#include <cmath>
#include <set>

namespace gauge_host {

// Unknown types give 0, which Visit takes as the signal to stop the branch before reading more of
// the record.
std::size_t ElementRecordSize(std::uint32_t element_type) {
    switch (element_type) {
        case kStaticImage: return sizeof(StaticImageElement);
        case kNeedle: return sizeof(NeedleElement);
        case kSlider: return sizeof(SliderElement);
        case kIcon: return sizeof(IconElement);
        default: return 0;
    }
}

const char* ElementKindName(std::uint32_t element_type) {
    switch (element_type) {
        case kStaticImage: return "static image";
        case kNeedle: return "needle";
        case kSlider: return "slider";
        case kIcon: return "icon";
        default: return "unknown";
    }
}

std::string ElementRecord::Name() const {
    return std::string(ElementKindName(type())) + " element at " + AddressText(address) + " (bitmap " +
           std::to_string(record.base.resource_id) + ")";
}

// Only the routine's first byte is tested for execute access; 0 passes, since a null routine means
// none.
bool IsCodeOrNull(const ModuleImage& image, std::uintptr_t routine) {
    return routine == 0 || image.Holds(routine, 1, kExecute);
}

namespace {

std::uintptr_t Address(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

class TreeWalker {
public:
    TreeWalker(const ModuleImage& image, std::uintptr_t header) : image_(image), header_(header) {}

    // The result is moved out of walk_, so a walker serves a single call.
    ElementWalk Walk(std::uintptr_t root) {
        // The root's problem is reported but the walk goes on, so its children are still checked;
        // front() is the root because Visit pushes it first.
        if (Visit(root, 0, "the root element") && walk_.elements.front().type() != kStaticImage)
            Problem(Check::ElementsRootBackground, walk_.elements.front().Name() + " is the root, which must be a static image: the gauge's background");
        while (!open_.empty()) {
            OpenList& list = open_.back();
            // Entries are 4-byte words; a list ends at its first zero word.
            const std::uintptr_t entry = list.first + std::uintptr_t{list.next} * 4;
            std::uint32_t child = 0;
            // entry < list.first catches the sum wrapping past the top of the address space for a
            // huge next; either failure drops only this list, not the walk.
            if (entry < list.first || !image_.Read(entry, &child, 4)) {
                Problem(Check::ElementsInsideModule, list.owner + ": its children list runs outside the module");
                open_.pop_back();
                continue;
            }
            if (child == 0) {
                open_.pop_back();
                continue;
            }
            // depth and where are copied and next advanced before Visit, because Visit may push
            // onto open_ and reallocate it, which would leave list dangling.
            const std::string where = "child " + std::to_string(list.next) + " of " + list.owner;
            const int depth = list.depth;
            ++list.next;
            Visit(child, depth, where);
        }
        return std::move(walk_);
    }

private:
    struct OpenList {
        std::uintptr_t first;
        std::uint32_t next;
        int depth;  // of the elements the list holds
        std::string owner;
    };

    void Problem(Check check, std::string text) { walk_.problems.push_back({check, std::move(text)}); }

    // The host writes into these ranges: no two may overlap, or one record's host fields would
    // land in another record.
    bool Claim(std::uintptr_t begin, std::uint64_t size, const std::string& what) {
        // Ranges are half open: [0x100, 0x120) and [0x110, 0x118) overlap since 0x100 < 0x118 and
        // 0x110 < 0x120, while a range starting at 0x120 does not.
        for (const auto& [other_begin, other_end, other] : claimed_)
            if (begin < other_end && other_begin < begin + size) {
                Problem(Check::ElementsNoOverlap, what + " overlaps " + other);
                return false;
            }
        claimed_.push_back({begin, begin + size, what});
        return true;
    }

    bool Visit(std::uintptr_t address, int depth, const std::string& where) {
        const std::string at = where + ", at " + AddressText(address);
        // Reaching the element limit clears every open list, ending the whole walk rather than
        // just this branch.
        if (walk_.elements.size() == kMostElements) {
            Problem(Check::ElementsLimits, "the element tree holds more than " + std::to_string(kMostElements) + " elements");
            open_.clear();
            return false;
        }
        if (depth > kDeepestElement) {
            Problem(Check::ElementsLimits, at + ", stands deeper than " + std::to_string(kDeepestElement) + " levels in the element tree");
            return false;
        }
        ElementRecord element;
        element.address = address;
        element.depth = depth;
        // Only the common base is read first, since it holds the type that fixes the full record's
        // size.
        if (!image_.ReadRecord(address, element.record.base)) {
            Problem(Check::ElementsInsideModule, at + ", lies outside the module");
            return false;
        }
        // The address enters met_ before the later checks, so an element whose branch fails
        // further down is still reported as met twice if another list points at it.
        if (!met_.insert(address).second) {
            Problem(Check::ElementsNoLoop, at + ", is an element met before: the tree has a loop or shares an element");
            return false;
        }
        const std::size_t size = ElementRecordSize(element.type());
        if (size == 0) {
            Problem(Check::ElementsKnownKind, at + ", has the unknown element type " + std::to_string(element.type()));
            return false;
        }
        if (!image_.Read(address, &element.record, size)) {
            Problem(Check::ElementsInsideModule, element.Name() + ": its " + std::to_string(size) + "-byte record runs outside the module");
            return false;
        }
        // The full record must be readable and writable, because the host writes its own fields
        // into it.
        if (!image_.Holds(address, size, kRead | kWrite)) {
            Problem(Check::ElementsWritable, element.Name() + " lies in read-only memory, where the host writes its fields");
            return false;
        }
        if (!Claim(address, size, element.Name())) return false;
        // Owner problems are reported but do not stop the branch.
        if (element.record.base.owner != nullptr && Address(element.record.base.owner) != header_)
            Problem(Check::ElementsOwner, element.Name() + ": its owner is not the gauge's header");
        if (element.record.base.owner == nullptr) Problem(Check::ElementsOwner, element.Name() + " names no owner");
        if (!CheckKind(element)) return false;
        walk_.elements.push_back(std::move(element));
        const ElementRecord& walked = walk_.elements.back();
        // The children list is pushed after the element is stored, so Walk takes it next, ahead of
        // this element's remaining siblings: this yields the depth-first drawing order.
        if (walked.record.base.children != nullptr)
            open_.push_back({Address(walked.record.base.children), 0, depth + 1, walked.Name()});
        return true;
    }

    void Callback(const ElementRecord& element, ElementCallback callback, const char* which) {
        if (!IsCodeOrNull(image_, Address(reinterpret_cast<const void*>(callback))))
            Problem(Check::ElementsCallbacks, element.Name() + ": its " + which + " is not code of the module");
    }

    bool CheckKind(ElementRecord& element) {
        switch (element.type()) {
            case kNeedle: {
                const NeedleElement& needle = element.record.needle;
                Callback(element, needle.callback, "callback");
                const std::uint32_t count = needle.scale_point_count;
                if (count > kMostScalePoints) {
                    Problem(Check::NeedlesCalibrationInside, element.Name() + " claims " + std::to_string(count) + " calibration points; at most " +
                            std::to_string(kMostScalePoints) + " make sense");
                    return false;
                }
                const std::uintptr_t first = Address(needle.scale_points);
                // The second test, without access flags, only tells a read-only array from one
                // outside the module for the message.
                if (!image_.HoldsArray(first, count, sizeof(ScalePoint), kRead | kWrite)) {
                    Problem(Check::NeedlesCalibrationInside, element.Name() + ": its " + std::to_string(count) + " calibration points" +
                            (image_.HoldsArray(first, count, sizeof(ScalePoint)) ? " lie in read-only memory, where the host writes their fields"
                                                                                 : " lie outside the module"));
                    return false;
                }
                // An empty calibration is not claimed: a zero-size range starting inside another
                // record would pass the overlap test and be reported falsely.
                if (count > 0 && !Claim(first, std::uint64_t{count} * sizeof(ScalePoint), "the calibration of " + element.Name()))
                    return false;
                element.scale.resize(count);
                for (std::uint32_t i = 0; i < count; ++i) image_.ReadRecord(first + i * sizeof(ScalePoint), element.scale[i]);
                // Values must rise strictly, so 0, 10, 10 flags point 2; such breaks are reported
                // without stopping the branch.
                for (std::uint32_t i = 1; i < count; ++i)
                    if (!(element.scale[i].value > element.scale[i - 1].value))
                        Problem(Check::NeedlesCalibrationAscending, element.Name() + ": calibration point " + std::to_string(i) +
                                " does not stand above the one before it in value");
                return true;
            }
            case kSlider: {
                const SliderElement& slider = element.record.slider;
                Callback(element, slider.callback_x, "x callback");
                Callback(element, slider.callback_y, "y callback");
                // NaN and infinity both fail isfinite.
                if (!std::isfinite(slider.scale_x) || !std::isfinite(slider.scale_y))
                    Problem(Check::SlidersFiniteScales, element.Name() + ": a scale is not a finite number");
                return true;
            }
            case kIcon: {
                const IconElement& icon = element.record.icon;
                Callback(element, icon.callback, "callback");
                // A picture count of 0 or above kMostPictures is reported, yet the icon is still
                // kept in the walk.
                if (icon.picture_count == 0 || icon.picture_count > kMostPictures)
                    Problem(Check::IconsPictureCount, element.Name() + " claims " + std::to_string(icon.picture_count) + " pictures; 1 to " +
                            std::to_string(kMostPictures) + " make sense");
                return true;
            }
            // Static images need no checks beyond Visit's; unknown types were already turned away
            // there.
            default: return true;
        }
    }

    const ModuleImage& image_;
    std::uintptr_t header_;
    ElementWalk walk_;
    std::vector<OpenList> open_;
    std::set<std::uintptr_t> met_;
    struct Claimed {
        std::uintptr_t begin;
        std::uint64_t end;
        std::string what;
    };
    std::vector<Claimed> claimed_;
};

}  // namespace

// A fresh walker per call, so no seen addresses or claimed ranges carry over between walks.
ElementWalk WalkElementTree(const ModuleImage& image, std::uintptr_t root, std::uintptr_t header) {
    return TreeWalker(image, header).Walk(root);
}

}  // namespace gauge_host
