// Both resource formats read from bytes made here, on every target: a DLL's resource tree and the
// resource compiler's .res output. What each finds, and each way its bytes can break it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/file/resource_formats.h"

namespace {

using gauge_host::ResourceDamage;
using Bytes = std::vector<std::uint8_t>;

// Writes the value little-endian at byte `at`, first growing the vector so that a write may land
// past its end; any bytes between the old end and `at` are zero-filled by resize.
void Put16(Bytes& bytes, std::size_t at, std::uint16_t value) {
    if (bytes.size() < at + 2) bytes.resize(at + 2);
    bytes[at] = value & 0xFF;
    bytes[at + 1] = value >> 8;
}
void Put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    Put16(bytes, at, value & 0xFFFF);
    Put16(bytes, at + 2, value >> 16);
}

// One .res entry: a numbered type and id, a language, the data.
void AddEntry(Bytes& file, std::uint16_t type, std::uint16_t id, std::uint16_t language, const Bytes& data) {
    const std::size_t at = file.size();
    Put32(file, at, static_cast<std::uint32_t>(data.size()));
    // The header size is 32 because the last field written, at +28, ends at byte 32 of the entry,
    // so the data follows right after it.
    Put32(file, at + 4, 32);
    // A numbered type is a 0xFFFF word followed by the number, with the low half written first:
    // type 2 becomes the bytes FF FF 02 00. The name at +12 takes the same form.
    Put32(file, at + 8, 0xFFFFu | std::uint32_t{type} << 16);
    Put32(file, at + 12, 0xFFFFu | std::uint32_t{id} << 16);
    Put16(file, at + 22, language);
    Put32(file, at + 28, 0);
    file.insert(file.end(), data.begin(), data.end());
    // Pads the file to a multiple of four, so an entry with 3 bytes of data takes 32 + 3 = 35
    // bytes, rounded up to 36, and the next entry starts on a four-byte boundary.
    file.resize((file.size() + 3) & ~std::size_t{3});
}

// The leading empty entry takes bytes 0 to 31, so the first bitmap's entry starts at 32 and each
// bitmap entry takes 36 bytes; CompiledFile(1) is 68 bytes long.
Bytes CompiledFile(std::size_t bitmaps) {
    Bytes file;
    AddEntry(file, 0, 0, 0, {});  // a .res file starts with an empty entry
    for (std::size_t i = 0; i < bitmaps; ++i) AddEntry(file, 2, static_cast<std::uint16_t>(200 + i), 1033, {1, 2, 3});
    return file;
}

TEST(CompiledResources, EachNumberedEntryIsAResource) {
    const gauge_host::ResourceList list = gauge_host::ReadCompiledResources(CompiledFile(2));
    ASSERT_EQ(list.resources.size(), 2u);
    EXPECT_EQ(list.resources[1].type, 2u);
    EXPECT_EQ(list.resources[1].id, 201u);
    EXPECT_EQ(list.resources[1].language, 1033);
    EXPECT_EQ(list.resources[1].bytes, (Bytes{1, 2, 3}));
    EXPECT_FALSE(list.has_named);
}

TEST(CompiledResources, AnEntryNamedByTextIsNotedNotListed) {
    Bytes file = CompiledFile(0);
    const std::size_t at = file.size();
    AddEntry(file, 2, 200, 1033, {});
    Put32(file, at + 12, 'A');  // the name as UTF-16 text: "A", then the NUL of the next word
    const gauge_host::ResourceList list = gauge_host::ReadCompiledResources(file);
    EXPECT_TRUE(list.resources.empty());
    EXPECT_TRUE(list.has_named);
}

// kMostResources numbered entries are all listed, but one more makes the reader throw
// ResourceDamage instead of returning a list.
TEST(CompiledResources, HoldsTheMostResourcesAndNoMore) {
    EXPECT_EQ(gauge_host::ReadCompiledResources(CompiledFile(gauge_host::kMostResources)).resources.size(), gauge_host::kMostResources);
    EXPECT_THROW(gauge_host::ReadCompiledResources(CompiledFile(gauge_host::kMostResources + 1)), ResourceDamage);
}

// One four-byte value written over a well-formed file at `offset`, breaking a single field.
struct Damage {
    const char* name;
    std::size_t offset;
    std::uint32_t value;
};

class CompiledResourcesDamaged : public testing::TestWithParam<Damage> {};

TEST_P(CompiledResourcesDamaged, IsRefused) {
    Bytes file = CompiledFile(1);
    // In a 68-byte file, a header size of 31 at byte 36 is shorter than the 32 bytes of fields. A
    // header size of 64 from byte 32 ends at 96, and a data size of 5 ends at 32 + 32 + 5 = 69.
    Put32(file, GetParam().offset, GetParam().value);
    EXPECT_THROW(gauge_host::ReadCompiledResources(file), ResourceDamage);
}

// The bitmap's entry starts at byte 32.
INSTANTIATE_TEST_SUITE_P(Entries, CompiledResourcesDamaged,
                         testing::Values(Damage{"HeaderShorterThanItsFields", 36, 31}, Damage{"HeaderPastTheEnd", 36, 64},
                                         Damage{"DataPastTheEnd", 32, 5}),
                         [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// A resource tree of one bitmap (type 2, id 200, language 1033) whose data follows the
// directories; the section stands at image address 0x3000.
constexpr std::uint32_t kTreeAddress = 0x3000;
// Each directory is a 16-byte head and one 8-byte entry, 24 bytes in all, so the directories stand
// at 0, 24 and 48. The 16-byte data entry follows at 72, and the bitmap's bytes start at 88.
constexpr std::size_t kTypes = 0, kIds = 24, kLanguages = 48, kData = 72, kBitmap = 88;

gauge_host::ResourceSection Tree() {
    gauge_host::ResourceSection section{gauge_host::ResourceFormat::ResourceTree, {}, 0, kTreeAddress};
    Bytes& bytes = section.bytes;
    // A target with the high bit set is another directory's offset; without it, the target is a
    // data entry's offset. So types lead to ids, ids lead to languages, and the language entry
    // leads to the data entry.
    for (const auto& [directory, id, target] : {std::tuple{kTypes, 2u, 0x80000000u | kIds}, std::tuple{kIds, 200u, 0x80000000u | kLanguages},
                                               std::tuple{kLanguages, 1033u, std::uint32_t{kData}}}) {
        Put16(bytes, directory + 14, 1);  // one entry by number
        Put32(bytes, directory + 16, id);
        Put32(bytes, directory + 20, target);
    }
    // The data entry gives the bitmap by its image address, not by its section offset: 0x3000 + 88
    // is where byte 88 of the section lands.
    Put32(bytes, kData, kTreeAddress + kBitmap);
    Put32(bytes, kData + 4, 3);
    Put32(bytes, kData + 12, 0);
    // Put32 at kData + 12 grew the bytes to 88, so the three bitmap bytes fill 88 to 90 and the
    // section ends at 91.
    bytes.insert(bytes.end(), {7, 8, 9});
    return section;
}

TEST(ResourceTree, EachLanguageEntryIsAResource) {
    const gauge_host::ResourceList list = gauge_host::ReadResourceTree(Tree());
    ASSERT_EQ(list.resources.size(), 1u);
    EXPECT_EQ(list.resources[0].type, 2u);
    EXPECT_EQ(list.resources[0].id, 200u);
    EXPECT_EQ(list.resources[0].language, 1033);
    EXPECT_EQ(list.resources[0].bytes, (Bytes{7, 8, 9}));
}

class ResourceTreeDamaged : public testing::TestWithParam<Damage> {};

TEST_P(ResourceTreeDamaged, IsRefused) {
    gauge_host::ResourceSection section = Tree();
    Put32(section.bytes, GetParam().offset, GetParam().value);
    EXPECT_THROW(gauge_host::ReadResourceTree(section), ResourceDamage);
}

// DataBeforeTheSection points at 0x2FFF, one byte below the section. DataPastTheSection's 4 bytes
// from 88 end at 92, one past the section's end at 91.
INSTANTIATE_TEST_SUITE_P(
    Directories, ResourceTreeDamaged,
    testing::Values(Damage{"DirectoryContainsItself", kIds + 20, 0x80000000u | kIds},
                    Damage{"DirectoryWhereALanguagesDataBelongs", kLanguages + 20, 0x80000000u | kTypes},
                    Damage{"DataWhereADirectoryBelongs", kTypes + 20, kData},
                    Damage{"DirectoryOutsideTheSection", kTypes + 20, 0x80000000u | 0x1000},
                    Damage{"DataBeforeTheSection", kData, kTreeAddress - 1},
                    Damage{"DataPastTheSection", kData + 4, 4}),
    [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

}  // namespace
