// The ELF file checks at their edges, on the tiny gauge's shared object changed in one word and
// read in-process: the module's own library search path refused, the hash table's bound, a
// relocation that reaches into a table the loader reads after relocating.
#include <elf.h>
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

class TinyGaugeFile {
public:
    TinyGaugeFile() {
        std::ifstream file(PathBesideProgram("tiny_gauge.so"), std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(file), {});
        const auto header = Read<Elf32_Ehdr>(0);
        for (std::size_t i = 0; i < header.e_phnum; ++i) {
            const auto segment = Read<Elf32_Phdr>(header.e_phoff + i * sizeof(Elf32_Phdr));
            if (segment.p_type == PT_LOAD) loads_.push_back(segment);
            if (segment.p_type == PT_DYNAMIC) dynamic_ = segment;
        }
    }

    template <class Record>
    Record Read(std::size_t offset) const {
        Record record;
        std::memcpy(&record, bytes_.data() + offset, sizeof record);
        return record;
    }
    void Write(std::size_t offset, std::uint32_t word) { std::memcpy(bytes_.data() + offset, &word, 4); }

    // The file offset of the dynamic entry with that tag.
    std::size_t DynamicEntry(std::int32_t tag) const {
        for (std::size_t at = dynamic_.p_offset;; at += sizeof(Elf32_Dyn)) {
            const auto entry = Read<Elf32_Dyn>(at);
            if (entry.d_tag == tag) return at;
            if (entry.d_tag == DT_NULL) throw std::runtime_error("no dynamic entry " + std::to_string(tag));
        }
    }
    std::uint32_t DynamicValue(std::int32_t tag) const { return Read<Elf32_Dyn>(DynamicEntry(tag)).d_un.d_val; }
    std::size_t FileOffset(std::uint32_t address) const {
        for (const Elf32_Phdr& segment : loads_)
            if (address >= segment.p_vaddr && address < segment.p_vaddr + segment.p_filesz) return address - segment.p_vaddr + segment.p_offset;
        throw std::runtime_error("no file bytes at " + std::to_string(address));
    }
    std::uint32_t DynamicAddress() const { return dynamic_.p_vaddr; }
    std::uint32_t DynamicEnd() const { return dynamic_.p_vaddr + dynamic_.p_memsz; }

    // The check that reading the file fails, or nothing where it passes.
    std::optional<Check> FailedCheck() const {
        const std::string path = PathBesideProgram("inprocess_tiny_gauge_" + std::to_string(++written_) + ".so");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
        std::optional<Check> failed;
        try {
            gauge_host::ModuleFile::Read(path);
        } catch (const gauge_host::ModuleLoadError& error) {
            failed = error.check;
        }
        std::remove(path.c_str());
        return failed;
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::vector<Elf32_Phdr> loads_;
    Elf32_Phdr dynamic_{};
    static inline int written_ = 0;
};

TEST(ElfFileChecks, TheTinyGaugeAsBuiltPasses) { EXPECT_EQ(TinyGaugeFile().FailedCheck(), std::nullopt); }

// A search path of the module's own would make the loader look for libraries where the module says.
class ElfSearchPath : public testing::TestWithParam<std::int32_t> {};

TEST_P(ElfSearchPath, AModulesOwnLibrarySearchPathIsRefused) {
    TinyGaugeFile file;
    const std::size_t entry = file.DynamicEntry(DT_FLAGS_1);
    file.Write(entry, static_cast<std::uint32_t>(GetParam()));
    file.Write(entry + 4, 1);  // a name inside the string table
    EXPECT_EQ(file.FailedCheck(), Check::FileSelfContained);
}

INSTANTIATE_TEST_SUITE_P(Tags, ElfSearchPath, testing::Values(DT_RPATH, DT_RUNPATH),
                         [](const testing::TestParamInfo<std::int32_t>& info) { return info.param == DT_RPATH ? "RPath" : "RunPath"; });

// The GNU hash table turned into a classic one of one bucket and a chain per symbol, in the same
// bytes; the symbol table's first word (the null symbol's, 0) ends the chain. The bucket names
// symbol `GetParam()`: the last symbol passes, one past the table fails.
class ElfHashBound : public testing::TestWithParam<std::uint32_t> {};

constexpr std::uint32_t kTinyGaugeSymbols = 7;

TEST_P(ElfHashBound, EveryEntryNamesASymbolOfTheTable) {
    TinyGaugeFile file;
    const std::uint32_t table = file.DynamicValue(DT_GNU_HASH);
    ASSERT_EQ((file.DynamicValue(DT_SYMTAB) - table) / 4, 3 + kTinyGaugeSymbols - 1) << "the tiny gauge's tables moved";
    file.Write(file.DynamicEntry(DT_GNU_HASH), DT_HASH);
    const std::size_t at = file.FileOffset(table);
    const std::uint32_t words[] = {1, kTinyGaugeSymbols, GetParam(), 0, 0, 0, 0, 0, 0};
    for (std::size_t i = 0; i < std::size(words); ++i) file.Write(at + 4 * i, words[i]);
    if (GetParam() < kTinyGaugeSymbols) EXPECT_EQ(file.FailedCheck(), std::nullopt);
    else EXPECT_EQ(file.FailedCheck(), Check::FileLoaderAccepts);
}

INSTANTIATE_TEST_SUITE_P(AtTheEdge, ElfHashBound, testing::Values(kTinyGaugeSymbols - 1, kTinyGaugeSymbols));

// The first relocation moved to end at the dynamic section's first byte, or to reach two bytes
// into it: no relocation may write a table the loader reads after relocating.
class ElfRelocationIntoLoaderTable : public testing::TestWithParam<std::uint32_t> {};

TEST_P(ElfRelocationIntoLoaderTable, MayEndWhereTheTableBeginsAndNotReachIntoIt) {
    TinyGaugeFile file;
    const std::size_t first_relocation = file.FileOffset(file.DynamicValue(DT_REL));
    file.Write(first_relocation, file.DynamicAddress() - GetParam());
    if (GetParam() >= 4) EXPECT_EQ(file.FailedCheck(), std::nullopt);
    else EXPECT_EQ(file.FailedCheck(), Check::FileLoaderAccepts);
}

INSTANTIATE_TEST_SUITE_P(AtTheEdge, ElfRelocationIntoLoaderTable, testing::Values(4u, 2u));

// The same at the dynamic section's end: a relocation may begin at its end, not two bytes before.
class ElfRelocationOutOfLoaderTable : public testing::TestWithParam<std::uint32_t> {};

TEST_P(ElfRelocationOutOfLoaderTable, MayBeginWhereTheTableEndsAndNotReachBackIntoIt) {
    TinyGaugeFile file;
    const std::size_t first_relocation = file.FileOffset(file.DynamicValue(DT_REL));
    file.Write(first_relocation, file.DynamicEnd() - GetParam());
    if (GetParam() == 0) EXPECT_EQ(file.FailedCheck(), std::nullopt);
    else EXPECT_EQ(file.FailedCheck(), Check::FileLoaderAccepts);
}

INSTANTIATE_TEST_SUITE_P(AtTheEdge, ElfRelocationOutOfLoaderTable, testing::Values(0u, 2u));

}  // namespace
