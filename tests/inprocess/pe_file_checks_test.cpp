// The PE file checks at their edges, on the tiny gauge's DLL changed in one word and read
// in-process: an export's ordinal must name an entry of the export address table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "built_files.h"
#include "host/file/module_file.h"

namespace {

using gauge_host::Check;
using Bytes = std::vector<std::uint8_t>;

std::uint32_t Word(const Bytes& bytes, std::size_t at) {
    std::uint32_t word;
    std::memcpy(&word, bytes.data() + at, 4);
    return word;
}

// The file offset of an address of the image (relative to its base), through the section table.
std::size_t FileOffset(const Bytes& dll, std::uint32_t rva) {
    const std::size_t pe = Word(dll, 0x3C);
    const std::size_t sections = Word(dll, pe + 4) >> 16;
    const std::size_t table = pe + 24 + (Word(dll, pe + 20) & 0xFFFF);
    for (std::size_t i = 0; i < sections; ++i) {
        const std::size_t section = table + i * 40;
        const std::uint32_t address = Word(dll, section + 12), size = Word(dll, section + 16), raw = Word(dll, section + 20);
        if (rva >= address && rva < address + size) return raw + (rva - address);
    }
    throw std::runtime_error("no section holds that address");
}

// The check that refuses the file, and its verdict.
struct Refusal {
    Check check;
    std::string verdict;
};

std::optional<Refusal> RefusalOf(const Bytes& dll) {
    const std::string path = PathBesideProgram("inprocess_tiny_gauge.dll");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(dll.data()), static_cast<std::streamsize>(dll.size()));
    std::optional<Refusal> refusal;
    try {
        gauge_host::ModuleFile::Read(path);
    } catch (const gauge_host::ModuleLoadError& error) {
        refusal = Refusal{error.check, error.what()};
    }
    std::remove(path.c_str());
    return refusal;
}

// The first named export's ordinal set to the table's last entry (passes) or one past it (fails).
class PeExportOrdinal : public testing::TestWithParam<int> {};

TEST_P(PeExportOrdinal, NamesAnEntryOfTheAddressTable) {
    std::ifstream file(PathBesideProgram("tiny_gauge.dll"), std::ios::binary);
    Bytes dll(std::istreambuf_iterator<char>(file), {});
    const std::size_t pe = Word(dll, 0x3C);
    const std::size_t exports = FileOffset(dll, Word(dll, pe + 24 + 96));
    const std::uint32_t functions = Word(dll, exports + 20);
    const std::size_t first_ordinal = FileOffset(dll, Word(dll, exports + 36));
    const std::uint16_t ordinal = static_cast<std::uint16_t>(functions - 1 + GetParam());
    std::memcpy(dll.data() + first_ordinal, &ordinal, 2);
    const std::optional<Refusal> refusal = RefusalOf(dll);
    if (GetParam() == 0) {
        EXPECT_FALSE(refusal) << refusal->verdict;
        return;
    }
    // Refused for the ordinal itself: the word past the table, read as an address, may break
    // another rule of the same check and hide a bound one entry too wide.
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->check, Check::FileLoaderAccepts);
    EXPECT_NE(refusal->verdict.find("an export's ordinal lies past its address table"), std::string::npos) << refusal->verdict;
}

INSTANTIATE_TEST_SUITE_P(AtTheEdge, PeExportOrdinal, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& info) { return info.param == 0 ? "LastEntry" : "OnePast"; });

}  // namespace
