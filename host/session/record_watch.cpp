/*
 * Describes each record the host reads as a table of fields, each with its name, offset, size,
 * owner and value kind, taken from the frame's structs with offsetof and sizeof so the tables
 * follow their layout. Watch and WatchBytes store a record's expected bytes as a range indexed by
 * address, and HostWrote brings those bytes up to date after each host write. Compare merges
 * ranges lying close together into blocks. It compares each block whole, then field by field only
 * where a block differs, reports each changed field once, and takes the new bytes as expected. The
 * blocks are rebuilt on demand after any range is added.
 */
#include "host/session/record_watch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gauge_frame/gauge_frame.h"

namespace gauge_host {

namespace {

// Records at most this far apart are compared as one block.
constexpr std::uintptr_t kMostBytesBetweenRecords = 64;

// Short aliases so that the tables below fit one field to a line.
constexpr FieldOwner kModule = FieldOwner::Module;
constexpr FieldOwner kFill = FieldOwner::HostFill;
constexpr FieldOwner kValue = FieldOwner::HostValue;
constexpr FieldOwner kImage = FieldOwner::HostImage;
constexpr FieldOwner kTable = FieldOwner::HostTable;
constexpr FieldValue kDouble = FieldValue::Double;
constexpr FieldValue kBytes = FieldValue::Bytes;

// Names the field as it is spelled in the struct. The optional last argument sets its value kind,
// and WatchedField's default Word applies when it is left out; ##__VA_ARGS__ drops the trailing
// comma in that case.
#define FIELD(record, field, owner, ...) \
    WatchedField { #field, offsetof(record, field), sizeof(record::field), owner, ##__VA_ARGS__ }
// A field of a binding or point inside a record, named by both.
#define INNER(record, outer, inner, owner, ...)                                                       \
    WatchedField {                                                                                     \
        #outer "." #inner, static_cast<std::uint32_t>(offsetof(record, outer) + offsetof(decltype(record::outer), inner)), \
            sizeof(decltype(record::outer)::inner), owner, ##__VA_ARGS__                               \
    }

// The header that every element record begins with, twelve fields, of which the host fills
// host_pair and host_word_1 to host_word_4.
#define BASE_FIELDS(record)                                                                                        \
    INNER(record, header, element_type, kModule), INNER(record, header, resource_id, kModule),                      \
        INNER(record, header, position, kModule, kBytes), INNER(record, header, host_pair, kFill, kBytes),          \
        INNER(record, header, offset, kModule, kBytes), INNER(record, header, owner, kModule),                      \
        INNER(record, header, host_word_1, kFill), INNER(record, header, children, kModule),                        \
        INNER(record, header, host_word_2, kFill), INNER(record, header, picture_flags, kModule),                   \
        INNER(record, header, host_word_3, kFill), INNER(record, header, host_word_4, kFill)

// The host binds an element's input and keeps its value current: all but the id are the host's.
#define BINDING_FIELDS(record, binding)                                                                       \
    INNER(record, binding, var_id, kModule), INNER(record, binding, host_word_1, kFill),                        \
        INNER(record, binding, host_word_2, kFill), INNER(record, binding, value, kValue, kDouble),               \
        INNER(record, binding, host_value, kFill, kBytes)

// Every table lists its fields in offset order up to the record's last byte, because RecordSize
// takes the end of the last entry as the record's size.
constexpr WatchedField kLinkageHeadFields[] = {
    FIELD(ModuleLinkage, module_id, kModule), FIELD(ModuleLinkage, init_routine, kModule),
    FIELD(ModuleLinkage, deinit_routine, kModule), FIELD(ModuleLinkage, reserved, kModule, kBytes)};
// When the host writes its service table's address into services, that field is the host's, so the
// value HostWrote records there is expected. Otherwise the table below makes it the module's, and
// any change to it is reported.
constexpr WatchedField kImportEntryHostWritesFields[] = {FIELD(ImportEntry, module_id, kModule), FIELD(ImportEntry, services, kTable)};
constexpr WatchedField kImportEntryFields[] = {FIELD(ImportEntry, module_id, kModule), FIELD(ImportEntry, services, kModule)};
// The host never writes a gauge header, so every field of it is module-owned.
constexpr WatchedField kGaugeHeaderFields[] = {
    FIELD(GaugeHeader, header_version, kModule), FIELD(GaugeHeader, gauge_name, kModule), FIELD(GaugeHeader, root_ref, kModule),
    FIELD(GaugeHeader, query, kModule), FIELD(GaugeHeader, install, kModule), FIELD(GaugeHeader, initialize, kModule),
    FIELD(GaugeHeader, update, kModule), FIELD(GaugeHeader, generate, kModule), FIELD(GaugeHeader, draw, kModule),
    FIELD(GaugeHeader, kill, kModule), FIELD(GaugeHeader, reserved1, kModule), FIELD(GaugeHeader, header_constant, kModule),
    FIELD(GaugeHeader, reserved2, kModule, kBytes)};
// The image field is host-owned: InstallElements hangs the background's image record there.
constexpr WatchedField kStaticImageFields[] = {BASE_FIELDS(StaticImageElement), FIELD(StaticImageElement, image, kImage),
                                         FIELD(StaticImageElement, host_area, kFill, kBytes)};
// A needle's binding sits between its header and its callback, so its fields are placed by the
// binding's offset within the needle.
constexpr WatchedField kNeedleFields[] = {
    BASE_FIELDS(NeedleElement),
    BINDING_FIELDS(NeedleElement, input_var),
    FIELD(NeedleElement, callback, kModule),
    FIELD(NeedleElement, host_area_1, kFill, kBytes),
    FIELD(NeedleElement, needle_tip, kModule, kBytes),
    FIELD(NeedleElement, scale_points, kModule),
    FIELD(NeedleElement, scale_point_count, kModule),
    FIELD(NeedleElement, needle_param, kModule),
    FIELD(NeedleElement, host_area_2, kFill, kBytes)};
// A slider has two inputs, x and y, each with its own binding, callback and scale.
constexpr WatchedField kSliderFields[] = {
    BASE_FIELDS(SliderElement),         BINDING_FIELDS(SliderElement, input_var_x), FIELD(SliderElement, callback_x, kModule),
    FIELD(SliderElement, host_word, kFill), FIELD(SliderElement, scale_x, kModule, kDouble), BINDING_FIELDS(SliderElement, input_var_y),
    FIELD(SliderElement, callback_y, kModule), FIELD(SliderElement, scale_y, kModule, kDouble), FIELD(SliderElement, host_area, kFill, kBytes)};
constexpr WatchedField kIconFields[] = {BASE_FIELDS(IconElement),
                                  BINDING_FIELDS(IconElement, input_var),
                                  FIELD(IconElement, callback, kModule),
                                  FIELD(IconElement, host_area_1, kFill, kBytes),
                                  FIELD(IconElement, picture_count, kModule),
                                  FIELD(IconElement, host_area_2, kFill, kBytes)};
constexpr WatchedField kScalePointFields[] = {FIELD(ScalePoint, point, kModule, kBytes), FIELD(ScalePoint, value, kModule, kDouble),
                                        FIELD(ScalePoint, host_value, kFill, kBytes)};
constexpr WatchedField kMouseAreaFields[] = {
    FIELD(MouseArea, kind, kModule),        FIELD(MouseArea, box, kModule, kBytes), FIELD(MouseArea, rect_code, kModule),
    FIELD(MouseArea, host_word_1, kFill),   FIELD(MouseArea, mouse_mask, kModule),  FIELD(MouseArea, host_word_2, kFill),
    FIELD(MouseArea, handler, kModule),     FIELD(MouseArea, host_word_3, kFill)};
// The same layout as BINDING_FIELDS, for a binding the module hands to BindVar on its own rather
// than inside an element.
constexpr WatchedField kBindingFields[] = {FIELD(VarBinding, var_id, kModule), FIELD(VarBinding, host_word_1, kFill),
                                     FIELD(VarBinding, host_word_2, kFill), FIELD(VarBinding, value, kValue, kDouble),
                                     FIELD(VarBinding, host_value, kFill, kBytes)};

#undef FIELD
#undef INNER
#undef BASE_FIELDS
#undef BINDING_FIELDS

// Doubles print with %.17g so that two different values never print alike, and 4-byte words print
// as eight hex digits. Anything else, including a Double field not 8 bytes long, prints as hex
// bytes.
std::string ValueText(const std::uint8_t* bytes, std::uint32_t size, FieldValue kind) {
    char text[64];
    if (kind == FieldValue::Double && size == 8) {
        double value;
        std::memcpy(&value, bytes, 8);
        std::snprintf(text, sizeof text, "%.17g", value);
        return text;
    }
    if (kind == FieldValue::Word && size == 4) {
        std::uint32_t word;
        std::memcpy(&word, bytes, 4);
        std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(word));
        return text;
    }
    std::string hex;
    // At most 24 bytes are shown: a 32-byte host area prints 48 hex digits followed by "...".
    for (std::uint32_t i = 0; i < size && i < 24; ++i) {
        std::snprintf(text, sizeof text, "%02x", bytes[i]);
        hex += text;
    }
    return hex + (size > 24 ? "..." : "");
}

}  // namespace

std::span<const WatchedField> LinkageHeadFields() { return kLinkageHeadFields; }
std::span<const WatchedField> ImportEntryFields(bool host_writes_services) {
    return host_writes_services ? std::span<const WatchedField>(kImportEntryHostWritesFields) : std::span<const WatchedField>(kImportEntryFields);
}
std::span<const WatchedField> GaugeHeaderFields() { return kGaugeHeaderFields; }
// An unknown element type gives an empty span, which Watch ignores, so such a record goes
// unwatched.
std::span<const WatchedField> ElementFields(std::uint32_t element_type) {
    switch (element_type) {
        case kStaticImage: return kStaticImageFields;
        case kNeedle: return kNeedleFields;
        case kSlider: return kSliderFields;
        case kIcon: return kIconFields;
        default: return {};
    }
}
std::span<const WatchedField> ScalePointFields() { return kScalePointFields; }
std::span<const WatchedField> MouseAreaFields() { return kMouseAreaFields; }
std::span<const WatchedField> BindingFields() { return kBindingFields; }

// Example: a last field at offset 40 of size 8 gives 48. A table with no fields gives 0.
std::uint32_t RecordSize(std::span<const WatchedField> fields) { return fields.empty() ? 0 : fields.back().offset + fields.back().size; }

void RecordWatch::Watch(std::uintptr_t address, std::span<const WatchedField> fields, std::string name,
                        std::span<const std::uint8_t> as_built, CompareAfter when) {
    // A second Watch of the same address is dropped, even with other fields, and the first watch
    // stands.
    if (fields.empty() || Watches(address)) return;
    const std::uint32_t size = RecordSize(fields);
    const auto* first = reinterpret_cast<const std::uint8_t*>(address);
    // Starts from the bytes as they lie now, so host-owned fields expect what the host last wrote.
    // Module-owned fields take as_built only when it is exactly the record's size; otherwise the
    // current bytes stand for them as well.
    std::vector<std::uint8_t> expected(first, first + size);
    if (as_built.size() == size)
        for (const WatchedField& field : fields)
            if (!field.host_owned()) std::memcpy(expected.data() + field.offset, as_built.data() + field.offset, field.size);
    Add({address, std::move(expected), fields, std::move(name), when});
}

void RecordWatch::WatchBytes(std::uintptr_t address, std::size_t size, std::string name, std::span<const std::uint8_t> as_built,
                             CompareAfter when) {
    if (size == 0 || Watches(address)) return;
    const auto* first = reinterpret_cast<const std::uint8_t*>(address);
    // as_built replaces the current bytes only when its size matches exactly.
    std::vector<std::uint8_t> expected = as_built.size() == size ? std::vector<std::uint8_t>(as_built.begin(), as_built.end())
                                                                 : std::vector<std::uint8_t>(first, first + size);
    Add({address, std::move(expected), {}, std::move(name), when});
}

void RecordWatch::Add(Range range) {
    // ranges_.size() is the index the range will have once it is pushed below, so the map and both
    // index lists are filled before the push.
    by_address_[range.address] = ranges_.size();
    (range.when == CompareAfter::EveryCall ? every_call_ : few_calls_).push_back(ranges_.size());
    (range.when == CompareAfter::EveryCall ? every_call_blocks_ : few_calls_blocks_).clear();
    // The longest range bounds how far before a host write HostWrote must look for a range that
    // overlaps it.
    longest_ = std::max(longest_, range.expected.size());
    ranges_.push_back(std::move(range));
}

// The blocks of the ranges compared `when`, made from the ranges in address order the first time
// they are asked for after a range was added.
std::vector<RecordWatch::Block>& RecordWatch::BlocksOf(CompareAfter when) {
    std::vector<Block>& blocks = when == CompareAfter::EveryCall ? every_call_blocks_ : few_calls_blocks_;
    // Non-empty blocks are still current. Add empties them, which makes this call rebuild them.
    if (!blocks.empty()) return blocks;
    // A copy of the index list, so that sorting by address leaves the insertion order intact.
    std::vector<std::size_t> order = when == CompareAfter::EveryCall ? every_call_ : few_calls_;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return ranges_[a].address < ranges_[b].address; });
    std::uintptr_t end = 0;
    for (const std::size_t index : order) {
        const Range& range = ranges_[index];
        // Example: a range at 0x1000 of 48 bytes ends at 0x1030. A range at 0x1070 is not past
        // 0x1030 + 64 = 0x1070, so it joins the same block, which then spans 0x1000 to 0x1080.
        if (blocks.empty() || range.address > end + kMostBytesBetweenRecords) {
            blocks.push_back({range.address, {}, {}});
            end = range.address;
        }
        blocks.back().ranges.push_back(index);
        end = std::max(end, range.address + range.expected.size());
        const auto* first = reinterpret_cast<const std::uint8_t*>(blocks.back().address);
        // Each time the block grows it is read again from memory, so the bytes between records
        // hold what they hold now.
        blocks.back().expected.assign(first, first + (end - blocks.back().address));
    }
    // The ranges' expected bytes are then laid over the block. A record is compared with what it
    // should hold, and a gap with what it held when read.
    for (Block& block : blocks)
        for (const std::size_t index : block.ranges)
            std::copy(ranges_[index].expected.begin(), ranges_[index].expected.end(),
                      block.expected.begin() + (ranges_[index].address - block.address));
    return blocks;
}

bool RecordWatch::Watches(std::uintptr_t address) const { return by_address_.contains(address); }

// Only ranges that begin less than the longest range's length before the write can overlap it.
void RecordWatch::HostWrote(const void* address, std::size_t size) {
    const auto begin = reinterpret_cast<std::uintptr_t>(address);
    const auto end = by_address_.lower_bound(begin + size);
    // The search starts longest_ bytes before the write, clamped at 0 so the subtraction cannot
    // wrap. Example: with longest_ 64 and an 8-byte write at 0x2010, ranges starting from 0x1FD0
    // up to, but not at, 0x2018 are checked.
    for (auto at = by_address_.lower_bound(begin > longest_ ? begin - longest_ : 0); at != end; ++at) {
        Range& range = ranges_[at->second];
        // Only the overlap of the write and the range is copied from memory into the expected
        // bytes.
        const std::uintptr_t from = std::max(begin, range.address);
        const std::uintptr_t to = std::min(begin + size, range.address + range.expected.size());
        if (from < to)
            std::memcpy(range.expected.data() + (from - range.address), reinterpret_cast<const void*>(from), to - from);
    }
    // Blocks hold their own copy of the expected bytes, so they take the same write. Blocks not
    // built yet will read it from the ranges.
    for (std::vector<Block>* blocks : {&every_call_blocks_, &few_calls_blocks_})
        for (Block& block : *blocks) {
            const std::uintptr_t from = std::max(begin, block.address);
            const std::uintptr_t to = std::min(begin + size, block.address + block.expected.size());
            if (from < to)
                std::memcpy(block.expected.data() + (from - block.address), reinterpret_cast<const void*>(from), to - from);
        }
}

Findings RecordWatch::Compare(const std::string& call, CompareAfter when) {
    Findings findings;
    for (Block& block : BlocksOf(when)) {
        const auto* actual = reinterpret_cast<const std::uint8_t*>(block.address);
        // A whole block equal to its expected bytes needs no field-by-field check.
        if (std::memcmp(actual, block.expected.data(), block.expected.size()) == 0) continue;
        // A block can differ only in the bytes between its records, and then no range reports
        // anything.
        for (const std::size_t index : block.ranges) CompareRange(ranges_[index], call, findings);
        // Every record now holds what it should from here on, and the bytes between as they are.
        std::memcpy(block.expected.data(), actual, block.expected.size());
    }
    return findings;
}

// The range is compared on its own first, so that records which did not change are skipped
// quickly.
void RecordWatch::CompareRange(Range& range, const std::string& call, Findings& findings) {
    const auto* actual = reinterpret_cast<const std::uint8_t*>(range.address);
    if (std::memcmp(actual, range.expected.data(), range.expected.size()) == 0) return;
    // A range from WatchBytes has no fields and is checked as a single module-owned field named
    // bytes.
    const WatchedField whole{"bytes", 0, static_cast<std::uint32_t>(range.expected.size()), kModule, FieldValue::Bytes};
    const std::span<const WatchedField> fields = range.fields.empty() ? std::span<const WatchedField>(&whole, 1) : range.fields;
    for (const WatchedField& field : fields) {
        const std::uint8_t* was = range.expected.data() + field.offset;
        if (std::memcmp(actual + field.offset, was, field.size) == 0) continue;
        // reported_ holds the pairs of range address and field offset already reported, so a field
        // that keeps changing is reported only the first time.
        if (reported_.insert({range.address, field.offset}).second)
            findings.push_back({Check::RecordsUnchanged,
                                range.name + ": " + (field.host_owned() ? "its host-owned field " : "its field ") + field.name +
                                    " changed from " + ValueText(was, field.size, field.value) + " to " +
                                    ValueText(actual + field.offset, field.size, field.value) + " in " + call});
        // The new bytes become the expected ones, whether or not they were reported, so the next
        // comparison sees only later changes.
        std::memcpy(range.expected.data() + field.offset, actual + field.offset, field.size);
    }
}

}  // namespace gauge_host
