// The record watch over every record the host reads in place, driven by its table of fields: the
// table covers each record of the frame to its last byte with the host-owned fields where the
// frame puts them; a field the module owns that changes alone is one records.unchanged finding
// naming it; a field the host owns that the host wrote is none. A field added to a table is
// covered by the same cases.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "gauge_frame/gauge_frame.h"
#include "host/session/record_watch.h"

namespace {

using gauge_host::Check;
using gauge_host::Findings;
using gauge_host::WatchedField;

// A field as the frame lays it out; a field of a record held inside another is named by both.
struct FrameField {
    std::string name;
    std::size_t offset;
    std::size_t size;
    bool host_owned;
    bool operator==(const FrameField&) const = default;
};

#define FRAME_FIELD(record, field, host_owned) FrameField{#field, offsetof(record, field), sizeof(record::field), host_owned}

std::vector<FrameField> Within(const std::string& outer, std::size_t at, std::vector<FrameField> fields) {
    for (FrameField& field : fields) {
        field.name = outer + "." + field.name;
        field.offset += at;
    }
    return fields;
}

// The host-owned fields of the frame's records, as its comments mark them.
std::vector<FrameField> ElementBaseHostFields(std::size_t at) {
    return Within("header", at,
                  {FRAME_FIELD(ElementBase, host_pair, true), FRAME_FIELD(ElementBase, host_word_1, true),
                   FRAME_FIELD(ElementBase, host_word_2, true), FRAME_FIELD(ElementBase, host_word_3, true),
                   FRAME_FIELD(ElementBase, host_word_4, true)});
}
// All of a binding but its variable's number: the host binds it and keeps its value.
std::vector<FrameField> BindingHostFields() {
    return {FRAME_FIELD(VarBinding, host_word_1, true), FRAME_FIELD(VarBinding, host_word_2, true), FRAME_FIELD(VarBinding, value, true),
            FRAME_FIELD(VarBinding, host_value, true)};
}

std::vector<FrameField> Joined(std::initializer_list<std::vector<FrameField>> parts) {
    std::vector<FrameField> joined;
    for (const auto& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

struct RecordCase {
    std::string record;
    std::span<const WatchedField> fields;
    std::size_t size;                    // as far as the host reads the record as one
    std::vector<FrameField> host_owned;  // in offset order
    FrameField last;                     // the field that ends the record
};

std::vector<RecordCase> RecordCases() {
    using namespace gauge_host;
    return {
        {"LinkageHead", LinkageHeadFields(), offsetof(ModuleLinkage, gauges), {}, FRAME_FIELD(ModuleLinkage, reserved, false)},
        {"ImportEntry", ImportEntryFields(false), sizeof(ImportEntry), {}, FRAME_FIELD(ImportEntry, services, false)},
        {"ImportEntryTheHostWrites", ImportEntryFields(true), sizeof(ImportEntry), {FRAME_FIELD(ImportEntry, services, true)},
         FRAME_FIELD(ImportEntry, services, true)},
        {"GaugeHeader", GaugeHeaderFields(), sizeof(GaugeHeader), {}, FRAME_FIELD(GaugeHeader, reserved2, false)},
        {"StaticImageElement", ElementFields(kStaticImage), sizeof(StaticImageElement),
         Joined({ElementBaseHostFields(offsetof(StaticImageElement, header)),
                 {FRAME_FIELD(StaticImageElement, image, true), FRAME_FIELD(StaticImageElement, host_area, true)}}),
         FRAME_FIELD(StaticImageElement, host_area, true)},
        {"NeedleElement", ElementFields(kNeedle), sizeof(NeedleElement),
         Joined({ElementBaseHostFields(offsetof(NeedleElement, header)),
                 Within("input_var", offsetof(NeedleElement, input_var), BindingHostFields()),
                 {FRAME_FIELD(NeedleElement, host_area_1, true), FRAME_FIELD(NeedleElement, host_area_2, true)}}),
         FRAME_FIELD(NeedleElement, host_area_2, true)},
        {"SliderElement", ElementFields(kSlider), sizeof(SliderElement),
         Joined({ElementBaseHostFields(offsetof(SliderElement, header)),
                 Within("input_var_x", offsetof(SliderElement, input_var_x), BindingHostFields()),
                 {FRAME_FIELD(SliderElement, host_word, true)},
                 Within("input_var_y", offsetof(SliderElement, input_var_y), BindingHostFields()),
                 {FRAME_FIELD(SliderElement, host_area, true)}}),
         FRAME_FIELD(SliderElement, host_area, true)},
        {"IconElement", ElementFields(kIcon), sizeof(IconElement),
         Joined({ElementBaseHostFields(offsetof(IconElement, header)),
                 Within("input_var", offsetof(IconElement, input_var), BindingHostFields()),
                 {FRAME_FIELD(IconElement, host_area_1, true), FRAME_FIELD(IconElement, host_area_2, true)}}),
         FRAME_FIELD(IconElement, host_area_2, true)},
        {"ScalePoint", ScalePointFields(), sizeof(ScalePoint), {FRAME_FIELD(ScalePoint, host_value, true)},
         FRAME_FIELD(ScalePoint, host_value, true)},
        {"MouseArea", MouseAreaFields(), sizeof(MouseArea),
         {FRAME_FIELD(MouseArea, host_word_1, true), FRAME_FIELD(MouseArea, host_word_2, true), FRAME_FIELD(MouseArea, host_word_3, true)},
         FRAME_FIELD(MouseArea, host_word_3, true)},
        {"VarBinding", BindingFields(), sizeof(VarBinding), BindingHostFields(), FRAME_FIELD(VarBinding, host_value, true)},
    };
}

#undef FRAME_FIELD

void PrintTo(const RecordCase& record, std::ostream* out) { *out << record.record; }

FrameField AsFrameField(const WatchedField& field) { return {field.name, field.offset, field.size, field.host_owned()}; }

// The record's bytes as the watch first sees them: every byte distinct from its neighbours.
std::vector<std::uint8_t> FirstImage(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return bytes;
}

// The record in memory of the test's own, watched as it first stands.
struct WatchedRecord {
    explicit WatchedRecord(const RecordCase& record) : bytes(FirstImage(record.size)) {
        watch.Watch(Address(), record.fields, "the " + record.record);
    }
    std::uintptr_t Address() const { return reinterpret_cast<std::uintptr_t>(bytes.data()); }
    // The second image: the bytes [offset, offset + size) changed, all others as they were.
    void Change(std::size_t offset, std::size_t size) {
        for (std::size_t i = offset; i < offset + size; ++i) bytes[i] ^= 0xFF;
    }
    std::vector<std::uint8_t> bytes;
    gauge_host::RecordWatch watch;
};

class RecordFields : public testing::TestWithParam<RecordCase> {};

TEST_P(RecordFields, CoverTheFrameRecordWithItsHostOwnedFieldsWhereTheFramePutsThem) {
    const RecordCase& record = GetParam();
    std::size_t next = 0;
    std::vector<FrameField> host_owned;
    for (const WatchedField& field : record.fields) {
        EXPECT_EQ(field.offset, next) << field.name << " leaves a gap or overlaps the field before it";
        next = field.offset + field.size;
        if (field.host_owned()) host_owned.push_back(AsFrameField(field));
    }
    EXPECT_EQ(next, record.size);
    EXPECT_EQ(host_owned, record.host_owned);
    EXPECT_EQ(AsFrameField(record.fields.back()), record.last);
}

TEST_P(RecordFields, AModuleFieldChangedAloneIsAFindingNamingIt) {
    for (const WatchedField& field : GetParam().fields) {
        if (field.host_owned()) continue;
        WatchedRecord record(GetParam());
        record.Change(field.offset, field.size);
        const Findings findings = record.watch.Compare("GaugeDraw");
        ASSERT_EQ(findings.size(), 1u) << field.name;
        EXPECT_EQ(findings[0].check, Check::RecordsUnchanged);
        EXPECT_NE(findings[0].text.find(std::string("field ") + field.name + " changed"), std::string::npos) << findings[0].text;
        EXPECT_EQ(findings[0].text.find("host-owned"), std::string::npos) << findings[0].text;
    }
}

TEST_P(RecordFields, AHostFieldTheHostWroteIsNoFinding) {
    for (const WatchedField& field : GetParam().fields) {
        if (!field.host_owned()) continue;
        WatchedRecord record(GetParam());
        record.Change(field.offset, field.size);
        record.watch.HostWrote(record.bytes.data() + field.offset, field.size);
        EXPECT_TRUE(record.watch.Compare("GaugeDraw").empty()) << field.name;
    }
}

// The record's last byte, changed by the module, is the last field's, whoever owns it.
TEST_P(RecordFields, ItsLastByteChangedIsTheLastFieldChanged) {
    const RecordCase& expected = GetParam();
    WatchedRecord record(expected);
    record.Change(expected.size - 1, 1);
    const Findings findings = record.watch.Compare("GaugeDraw");
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].check, Check::RecordsUnchanged);
    EXPECT_NE(findings[0].text.find("field " + expected.last.name + " changed"), std::string::npos) << findings[0].text;
}

INSTANTIATE_TEST_SUITE_P(EachRecord, RecordFields, testing::ValuesIn(RecordCases()),
                         [](const testing::TestParamInfo<RecordCase>& info) { return info.param.record; });

// The reason tells the module's author that the field it wrote is the host's.
TEST(RecordWatch, AHostOwnedFieldTheModuleChangedIsSaidToBeTheHosts) {
    VarBinding binding{.var_id = 352};
    gauge_host::RecordWatch watch;
    watch.Watch(reinterpret_cast<std::uintptr_t>(&binding), gauge_host::BindingFields(), "the binding of variable 352");
    binding.host_word_2 = 7;
    const Findings findings = watch.Compare("GaugeUpdate");
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].check, Check::RecordsUnchanged);
    EXPECT_NE(findings[0].text.find("its host-owned field host_word_2 changed"), std::string::npos) << findings[0].text;
}

// Records side by side are compared as one block; a word between them that the module uses for
// itself is no record, and a change there hides no change in a record after it.
TEST(RecordWatch, RecordsSideBySideAreEachComparedWhateverTheBytesBetween) {
    struct {
        VarBinding first{.var_id = 1};
        std::uint32_t modules_own = 0;
        VarBinding second{.var_id = 2};
    } memory;
    gauge_host::RecordWatch watch;
    watch.Watch(reinterpret_cast<std::uintptr_t>(&memory.first), gauge_host::BindingFields(), "the binding of variable 1");
    watch.Watch(reinterpret_cast<std::uintptr_t>(&memory.second), gauge_host::BindingFields(), "the binding of variable 2");
    memory.modules_own = 5;
    EXPECT_TRUE(watch.Compare("GaugeDraw").empty());
    memory.first.value = 3.5;
    watch.HostWrote(&memory.first.value, sizeof memory.first.value);
    memory.modules_own = 6;
    EXPECT_TRUE(watch.Compare("GaugeDraw").empty());
    memory.second.var_id = 9;
    const Findings findings = watch.Compare("GaugeUpdate");
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_NE(findings[0].text.find("the binding of variable 2: its field var_id changed"), std::string::npos) << findings[0].text;
    // A record watched after the first comparison is compared as well.
    VarBinding third{.var_id = 3};
    watch.Watch(reinterpret_cast<std::uintptr_t>(&third), gauge_host::BindingFields(), "the binding of variable 3");
    EXPECT_TRUE(watch.Compare("GaugeDraw").empty());
    third.var_id = 4;
    EXPECT_EQ(watch.Compare("GaugeDraw").size(), 1u);
}

// Another gauge's records are compared when the host asks for them, after as many calls as keep
// each call's share of the work no larger than the called gauge's own records.
TEST(RecordWatch, AnotherGaugesRecordsAreComparedAfterFewCalls) {
    VarBinding own{.var_id = 1};
    VarBinding others[3] = {{.var_id = 2}, {.var_id = 3}, {.var_id = 4}};
    gauge_host::RecordWatch watch;
    watch.Watch(reinterpret_cast<std::uintptr_t>(&own), gauge_host::BindingFields(), "the binding of variable 1");
    for (VarBinding& other : others)
        watch.Watch(reinterpret_cast<std::uintptr_t>(&other), gauge_host::BindingFields(), "another gauge's binding", {},
                    gauge_host::CompareAfter::FewCalls);
    EXPECT_TRUE(watch.WatchesOtherGauges());
    EXPECT_FALSE(watch.FewCallsDue(2));
    EXPECT_TRUE(watch.FewCallsDue(3));
    others[1].var_id = 7;
    EXPECT_TRUE(watch.Compare("GaugeDraw").empty());
    const Findings findings = watch.Compare("one of the 3 calls from GaugeDraw to GaugeKill", gauge_host::CompareAfter::FewCalls);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_NE(findings[0].text.find("var_id changed from 0x00000003 to 0x00000007 in one of the 3 calls"), std::string::npos)
        << findings[0].text;
}

// A field of the module's that already differs from the bytes the file built when the host starts
// watching was written by the module before: the first call after shows it. The host's own fields
// are what the host wrote, whatever the file held there.
TEST(RecordWatch, ModuleFieldsAreComparedWithTheRecordAsBuilt) {
    GaugeHeader header{};
    header.header_constant = 181;
    const std::vector<std::uint8_t> as_built(reinterpret_cast<const std::uint8_t*>(&header),
                                             reinterpret_cast<const std::uint8_t*>(&header) + sizeof header);
    header.header_constant = 180;
    gauge_host::RecordWatch watch;
    watch.Watch(reinterpret_cast<std::uintptr_t>(&header), gauge_host::GaugeHeaderFields(), "the gauge header", as_built);
    const Findings findings = watch.Compare("the needle callback");
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].check, Check::RecordsUnchanged);
    EXPECT_NE(findings[0].text.find("header_constant changed from 0x000000b5 to 0x000000b4"), std::string::npos) << findings[0].text;
    EXPECT_TRUE(watch.Compare("the needle callback").empty()) << "each field is told once";

    VarBinding binding{.var_id = 352};
    const std::vector<std::uint8_t> binding_built(reinterpret_cast<const std::uint8_t*>(&binding),
                                                  reinterpret_cast<const std::uint8_t*>(&binding) + sizeof binding);
    binding.value = 0.5;
    binding.host_word_1 = 0xA5A5A5A5;
    watch.Watch(reinterpret_cast<std::uintptr_t>(&binding), gauge_host::BindingFields(), "the binding of variable 352", binding_built);
    EXPECT_TRUE(watch.Compare("GaugeUpdate").empty());
}

// Bytes the module owns wholly are compared with the file's as well.
TEST(RecordWatch, ModuleBytesAreComparedWithTheBytesAsBuilt) {
    char name[] = "Gauge";
    const std::vector<std::uint8_t> as_built = {'G', 'a', 'u', 'g', 'e', 0};
    name[0] = 'g';
    gauge_host::RecordWatch watch;
    watch.WatchBytes(reinterpret_cast<std::uintptr_t>(name), sizeof name, "the name", as_built);
    const Findings findings = watch.Compare("GaugeInstall");
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].check, Check::RecordsUnchanged);
}

}  // namespace
