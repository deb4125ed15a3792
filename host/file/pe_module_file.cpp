// A DLL's file checked as the Windows loader will read it: the DOS and PE headers, the section
// table and the sections against the file, and the directories the loader or the host follows
// (exports, imports, base relocations, thread-local storage, resources). Each check names what
// the loader would have stumbled over; nothing here follows a value of the file before checking it.
//
// The file is read through the system's own PE record types, every read bounded by the file or
// the image.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "host/file/module_file.h"
#include "host/file/module_file_reading.h"

namespace gauge_host {

namespace {

// These limits bound loops and allocations that would otherwise run on counts taken from the file.
constexpr std::uint32_t kMostSections = 96;
constexpr std::uint32_t kMostExports = 1 << 16;
constexpr std::uint32_t kMostImports = 1 << 12;
// The machine value and optional-header magic of a 32-bit x86 PE32 image, as the rejections that
// test them report.
constexpr std::uint16_t kI386 = 0x14c;
constexpr std::uint16_t kPe32Magic = 0x10b;

}  // namespace

// Parses one file's bytes into a ModuleFile, filling its private fields as a friend. Every failed
// check throws LoaderRejection naming the file.
class ModuleFileReader {
public:
    ModuleFileReader(const std::string& path, std::vector<std::uint8_t> bytes) : path_(path), file_(std::move(bytes)) {}

    // The headers come first because each later step uses optional_, base_ and the section table
    // they validate. ReadSections must precede the directory readers, which resolve every address
    // through module_.image_.
    ModuleFile Read() {
        ReadHeaders();
        ReadSections();
        CheckDirectories();
        ReadExports();
        ReadImports();
        ReadRelocations();
        ReadThreadStorage();
        ReadResources();
        module_.path_ = path_;
        return std::move(module_);
    }

private:
    // Marked noreturn, so callers such as FileRecord and ImageName need no return after it.
    [[noreturn]] void Reject(const std::string& why) const { throw LoaderRejection(path_, why); }

    template <class Record>
    Record FileRecord(std::uint64_t offset, const char* what) const {
        if (auto record = RecordAt<Record>(file_, offset)) return *record;
        Reject(std::string(what) + " lie outside the file");
    }

    // Turns an RVA into the link-time address the image uses. Example: base 0x10000000 and rva
    // 0x1234 give 0x10001234.
    std::uintptr_t At(std::uint32_t rva) const { return base_ + rva; }

    template <class Record>
    Record ImageRecord(std::uint32_t rva, const std::string& what) const {
        Record record;
        if (!module_.image_.Read(At(rva), &record, sizeof record)) Reject(what + " lies outside the module's sections");
        return record;
    }

    std::string ImageName(std::uint32_t rva, const std::string& what) const {
        // Reads a text of at most kLongestModuleName bytes; where ReadText gives none, the file is
        // refused.
        if (auto name = module_.image_.ReadText(At(rva), kLongestModuleName)) return *name;
        Reject(what + " is not a text inside the module's sections");
    }

    // A directory past NumberOfRvaAndSizes reads as all zero, so callers treat a VirtualAddress of
    // 0 as absent.
    IMAGE_DATA_DIRECTORY Directory(int index) const {
        return index < static_cast<int>(optional_.NumberOfRvaAndSizes) ? optional_.DataDirectory[index] : IMAGE_DATA_DIRECTORY{};
    }

    // The section whose bytes hold [rva, rva + size), or null.
    const IMAGE_SECTION_HEADER* SectionHolding(std::uint32_t rva, std::uint64_t size) const {
        // The whole range must fit in one section; size is 64-bit, so rva + size cannot wrap. The
        // first match in table order is returned.
        for (const IMAGE_SECTION_HEADER& section : sections_)
            if (rva >= section.VirtualAddress && rva + size <= std::uint64_t{section.VirtualAddress} + SectionSize(section))
                return &section;
        return nullptr;
    }

    // A section whose VirtualSize is 0 takes its raw size as its size in the image.
    static std::uint32_t SectionSize(const IMAGE_SECTION_HEADER& section) {
        return section.Misc.VirtualSize != 0 ? section.Misc.VirtualSize : section.SizeOfRawData;
    }

    void ReadHeaders() {
        // The size is checked before the first two bytes are indexed, so a file shorter than a DOS
        // header is refused without reading past it.
        if (file_.size() < sizeof(IMAGE_DOS_HEADER) || file_[0] != 'M' || file_[1] != 'Z') Reject("it is not a PE file");
        const auto dos = FileRecord<IMAGE_DOS_HEADER>(0, "the DOS header");
        // e_lfanew is signed, and a negative value is refused on the next line before nt_offset_,
        // its unsigned copy, is used.
        nt_offset_ = static_cast<std::uint32_t>(dos.e_lfanew);
        if (dos.e_lfanew < 0 || nt_offset_ % 4 != 0) Reject("its PE header offset is not a place in the file");
        // The four-byte signature comes before the file header, hence the +4 below.
        if (FileRecord<std::uint32_t>(nt_offset_, "its PE headers") != IMAGE_NT_SIGNATURE) Reject("it is not a PE file");
        header_ = FileRecord<IMAGE_FILE_HEADER>(nt_offset_ + 4, "its PE headers");
        if (header_.Machine != kI386) Reject("it is not built for 32-bit x86 (machine " + std::to_string(header_.Machine) + ")");
        if (!(header_.Characteristics & IMAGE_FILE_DLL)) Reject("it is not a DLL");
        if (!(header_.Characteristics & IMAGE_FILE_EXECUTABLE_IMAGE)) Reject("it is not marked as an executable image");
        if (header_.NumberOfSections == 0 || header_.NumberOfSections > kMostSections)
            Reject("it has " + std::to_string(header_.NumberOfSections) + " sections (1 to 96 make sense)");
        // Only the fixed fields before the directory array are required here; the directories it
        // lists are checked against SizeOfOptionalHeader further down.
        if (header_.SizeOfOptionalHeader < offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory))
            Reject("its optional header is too short");
        const std::uint64_t optional_at = nt_offset_ + 4 + sizeof(IMAGE_FILE_HEADER);
        if (optional_at + header_.SizeOfOptionalHeader > file_.size()) Reject("its headers are truncated");
        // A shorter optional header leaves the trailing fields of optional_ zero, and a longer one
        // is cut to the structure's size.
        std::memset(&optional_, 0, sizeof optional_);
        std::memcpy(&optional_, file_.data() + optional_at, std::min<std::size_t>(header_.SizeOfOptionalHeader, sizeof optional_));
        if (optional_.Magic != kPe32Magic) Reject("it is not a 32-bit PE file (optional header magic)");
        // Example: 16 directories need 96 + 16 × 8 = 224 bytes of optional header.
        if (optional_.NumberOfRvaAndSizes > IMAGE_NUMBEROF_DIRECTORY_ENTRIES ||
            offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory) + optional_.NumberOfRvaAndSizes * sizeof(IMAGE_DATA_DIRECTORY) >
                header_.SizeOfOptionalHeader)
            Reject("its optional header lists more directories than it holds");
        if (!PowerOfTwo(optional_.FileAlignment) || optional_.FileAlignment < 512 || optional_.FileAlignment > 65536)
            Reject("its file alignment is not a power of two from 512 to 65536");
        // These bounds keep the rounding in ReadSections from dividing by zero.
        if (!PowerOfTwo(optional_.SectionAlignment) || optional_.SectionAlignment < optional_.FileAlignment)
            Reject("its section alignment is not a power of two at least its file alignment");
        if (optional_.ImageBase % 65536 != 0) Reject("its preferred base is not a multiple of 64 KiB");
        if (optional_.SizeOfImage == 0 || optional_.SizeOfImage > kLargestModuleImage) Reject("its image is empty or larger than 64 MiB");
        // The sum is 64-bit, so a base near the top of the range cannot wrap to a small end.
        if (std::uint64_t{optional_.ImageBase} + optional_.SizeOfImage > 0x80000000ull)
            Reject("its preferred place reaches past the first 2 GiB of the address space");
        // The section table follows the optional header at the size the file header gives, not at
        // sizeof(optional_).
        section_table_ = optional_at + header_.SizeOfOptionalHeader;
        if (section_table_ + std::uint64_t{header_.NumberOfSections} * sizeof(IMAGE_SECTION_HEADER) > file_.size())
            Reject("its section table runs past the end of the file");
        // SizeOfHeaders bounds the headers segment copied from offset 0, so it must cover the
        // section table and stay within the file.
        if (optional_.SizeOfHeaders < section_table_ + std::uint64_t{header_.NumberOfSections} * sizeof(IMAGE_SECTION_HEADER) ||
            optional_.SizeOfHeaders > file_.size())
            Reject("its headers' size does not cover its headers, or lies outside the file");
        base_ = optional_.ImageBase;
        // movable_ only mirrors DYNAMIC_BASE; ReadRelocations sets relocatable_ separately.
        module_.movable_ = (optional_.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE) != 0;
    }

    void ReadSections() {
        std::vector<ImageSegment> segments;
        // The headers are mapped too, read-only, at the module's base.
        const std::uint32_t headers_size = std::min<std::uint32_t>(optional_.SizeOfHeaders, optional_.SizeOfImage);
        Own(segments, 0, headers_size, headers_size, 0, kRead);
        // No section may start before the headers' end rounded up to the section alignment.
        // Example: SizeOfHeaders 0x400 with alignment 0x1000 gives 0x1000.
        std::uint64_t previous_end = (std::uint64_t{optional_.SizeOfHeaders} + optional_.SectionAlignment - 1) /
                                     optional_.SectionAlignment * optional_.SectionAlignment;
        for (std::uint32_t i = 0; i < header_.NumberOfSections; ++i) {
            // ReadHeaders has already checked that the whole table lies inside the file.
            const auto section = FileRecord<IMAGE_SECTION_HEADER>(section_table_ + i * sizeof(IMAGE_SECTION_HEADER), "its section table");
            // A name that fills all eight bytes has no terminator, so strnlen bounds it.
            const std::string name(reinterpret_cast<const char*>(section.Name), strnlen(reinterpret_cast<const char*>(section.Name), 8));
            const std::string which = "section " + std::to_string(i) + " (" + name + ")";
            const std::uint32_t size = SectionSize(section);
            if (section.VirtualAddress % optional_.SectionAlignment != 0) Reject(which + " is not aligned to its section alignment");
            // Sections must rise in address without overlap, each at or after the rounded end of
            // the one before.
            if (section.VirtualAddress < previous_end) Reject(which + " overlaps or precedes the one before it");
            if (std::uint64_t{section.VirtualAddress} + size > optional_.SizeOfImage) Reject(which + " reaches past the image's size");
            if (section.SizeOfRawData != 0 && std::uint64_t{section.PointerToRawData} + section.SizeOfRawData > file_.size())
                Reject(which + " has its bytes beyond the end of the file (the file is truncated)");
            // Example: a section at 0x1000 of size 0x1234 with alignment 0x1000 sets previous_end
            // to 0x3000.
            previous_end = (std::uint64_t{section.VirtualAddress} + size + optional_.SectionAlignment - 1) /
                           optional_.SectionAlignment * optional_.SectionAlignment;
            std::uint8_t access = 0;
            if (section.Characteristics & IMAGE_SCN_MEM_READ) access |= kRead;
            // Write or execute access implies read, so a section marked only writable maps
            // readable too.
            if (section.Characteristics & IMAGE_SCN_MEM_WRITE) access |= kWrite | kRead;
            if (section.Characteristics & IMAGE_SCN_MEM_EXECUTE) access |= kExecute | kRead;
            // A size-0 section gets no segment but still joins sections_. Only min(size,
            // SizeOfRawData) bytes come from the file, and the rest stay zero.
            if (size != 0)
                Own(segments, section.VirtualAddress, size, std::min<std::uint32_t>(size, section.SizeOfRawData),
                    section.PointerToRawData, access);
            sections_.push_back(section);
        }
        module_.image_ = ModuleImage(std::move(segments));
        const std::uint32_t entry = optional_.AddressOfEntryPoint;
        // An entry point of 0 means there is none; any other must land in an executable segment.
        if (entry != 0 && !module_.image_.Holds(At(entry), 1, kExecute)) Reject("its entry point is not in its code");
    }

    // Every directory the loader or a tool may follow lies inside the image; the certificate
    // table alone is given as a place in the file, not in the image.
    void CheckDirectories() const {
        static const char* const kNames[] = {"export", "import", "resource", "exception", "certificate", "base relocation",
                                             "debug", "architecture", "global pointer", "thread-local storage", "load configuration",
                                             "bound import", "import address table", "delay import", "runtime header", "reserved"};
        for (int index = 0; index < static_cast<int>(optional_.NumberOfRvaAndSizes); ++index) {
            const IMAGE_DATA_DIRECTORY directory = optional_.DataDirectory[index];
            // The certificate table gives a file offset, not an RVA, so it is skipped; an all-zero
            // entry is an absent directory.
            if (index == IMAGE_DIRECTORY_ENTRY_SECURITY || (directory.VirtualAddress == 0 && directory.Size == 0)) continue;
            // The sum is 64-bit, so a large size cannot wrap past the check.
            if (std::uint64_t{directory.VirtualAddress} + directory.Size > optional_.SizeOfImage)
                Reject(std::string("its ") + kNames[index] + " directory reaches past the end of its image");
        }
    }

    void Own(std::vector<ImageSegment>& segments, std::uint32_t rva, std::uint32_t size, std::uint32_t file_size,
             std::uint32_t file_offset, std::uint8_t access) {
        // The buffer is zero-filled to the section's full size before the file's bytes are copied
        // in.
        auto contents = std::make_unique<std::vector<std::uint8_t>>(size, 0);
        std::memcpy(contents->data(), file_.data() + file_offset, file_size);
        // The segment points into the vector's heap buffer, which stays put when the unique_ptr
        // moves into segment_contents_. The image therefore stays valid as the ModuleFile moves.
        segments.push_back({At(rva), At(rva) + size, access, contents->data()});
        module_.segment_contents_.push_back(std::move(contents));
    }

    void ReadExports() {
        const IMAGE_DATA_DIRECTORY directory = Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
        if (directory.VirtualAddress == 0) return;
        // The directory must lie inside one section and be at least one IMAGE_EXPORT_DIRECTORY
        // long.
        if (SectionHolding(directory.VirtualAddress, std::max<std::uint32_t>(directory.Size, sizeof(IMAGE_EXPORT_DIRECTORY))) == nullptr)
            Reject("its export directory points outside the image");
        const auto exports = ImageRecord<IMAGE_EXPORT_DIRECTORY>(directory.VirtualAddress, "its export directory");
        // kMostExports bounds the named vector and both loops; more names than address slots is
        // refused.
        if (exports.NumberOfFunctions > kMostExports || exports.NumberOfNames > exports.NumberOfFunctions)
            Reject("its export directory claims far too many exports");
        // This marks the slots reached by name, so the second loop adds only the exports known by
        // number alone.
        std::vector<bool> named(exports.NumberOfFunctions, false);
        for (std::uint32_t i = 0; i < exports.NumberOfNames; ++i) {
            const auto name_rva = ImageRecord<std::uint32_t>(exports.AddressOfNames + i * 4, "its export names");
            const auto ordinal = ImageRecord<std::uint16_t>(exports.AddressOfNameOrdinals + i * 2, "its export ordinals");
            // The ordinal here is an index into the address table, not yet offset by Base.
            if (ordinal >= exports.NumberOfFunctions) Reject("an export's ordinal lies past its address table");
            named[ordinal] = true;
            const auto address = ImageRecord<std::uint32_t>(exports.AddressOfFunctions + ordinal * 4u, "its export addresses");
            const std::string name = ImageName(name_rva, "an export's name");
            // An address inside the export directory's own range points at a forwarder string
            // rather than at code or data.
            if (address >= directory.VirtualAddress && address < std::uint64_t{directory.VirtualAddress} + directory.Size)
                Reject("its export " + name + " is forwarded to another library");
            AddExport(name, address);
        }
        // An export by number alone is an export too; an empty slot of the table is none.
        for (std::uint32_t ordinal = 0; ordinal < exports.NumberOfFunctions; ++ordinal) {
            if (named[ordinal]) continue;
            const auto address = ImageRecord<std::uint32_t>(exports.AddressOfFunctions + ordinal * 4, "its export addresses");
            // Unnamed exports take their public ordinal, Base plus the slot. Example: Base 1 and
            // slot 4 give "ordinal 5".
            if (address != 0) AddExport("ordinal " + std::to_string(exports.Base + ordinal), address);
        }
    }

    void AddExport(const std::string& name, std::uint32_t address) {
        const ImageSegment* segment = module_.image_.SegmentAt(At(address));
        // An export in a segment without execute access counts as data; one in no segment counts
        // as a routine. Size stays 0, since the PE file records none.
        module_.exports_.push_back({name, segment != nullptr && !(segment->access & kExecute), 0, At(address)});
    }

    void ReadImports() {
        const IMAGE_DATA_DIRECTORY directory = Directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
        if (directory.VirtualAddress == 0) return;
        for (std::uint32_t i = 0;; ++i) {
            // kMostImports bounds a descriptor list that has no terminating entry.
            if (i == kMostImports) Reject("its import directory does not end");
            const auto entry = ImageRecord<IMAGE_IMPORT_DESCRIPTOR>(directory.VirtualAddress + i * sizeof(IMAGE_IMPORT_DESCRIPTOR),
                                                                    "its import directory");
            // Only Name and FirstThunk are tested for the terminating entry.
            if (entry.Name == 0 && entry.FirstThunk == 0) break;
            module_.needed_libraries_.push_back(ImageName(entry.Name, "an imported library's name"));
            // The loader writes every imported address into the thunks: they must be the module's.
            for (std::uint32_t thunk = 0;; ++thunk) {
                if (thunk == kMostImports) Reject("an import list does not end");
                // Each thunk slot the loader writes must be readable in the image, which is
                // checked before the lookup entry for it is read.
                if (!module_.image_.Holds(At(entry.FirstThunk + thunk * 4), 4, kRead))
                    Reject("an import list lies outside the module's sections");
                // The lookup table names what to import; where it is absent, the address table
                // itself holds the names.
                const std::uint32_t lookup = entry.OriginalFirstThunk != 0 ? entry.OriginalFirstThunk : entry.FirstThunk;
                const auto value = ImageRecord<std::uint32_t>(lookup + thunk * 4, "an import list");
                if (value == 0) break;
                // An entry without the ordinal flag is the RVA of a 2-byte hint followed by the
                // name; the name is only checked here, not kept.
                if (!(value & IMAGE_ORDINAL_FLAG32)) ImageName(value + 2, "an imported routine's name");
            }
        }
    }

    void ReadRelocations() {
        const IMAGE_DATA_DIRECTORY directory = Directory(IMAGE_DIRECTORY_ENTRY_BASERELOC);
        // Being relocatable needs a nonempty relocation directory and no relocs-stripped flag; the
        // entries are still read when the flag is set.
        module_.relocatable_ = directory.VirtualAddress != 0 && directory.Size != 0 &&
                               !(header_.Characteristics & IMAGE_FILE_RELOCS_STRIPPED);
        if (directory.VirtualAddress == 0 || directory.Size == 0) return;
        if (SectionHolding(directory.VirtualAddress, directory.Size) == nullptr) Reject("its base relocations lie outside its sections");
        for (std::uint32_t at = 0; at < directory.Size;) {
            const auto block = ImageRecord<IMAGE_BASE_RELOCATION>(directory.VirtualAddress + at, "its base relocations");
            // A block is an 8-byte header followed by 2-byte entries, so its size must be even, at
            // least the header, and within what is left of the directory.
            if (block.SizeOfBlock < sizeof block || block.SizeOfBlock % 2 != 0 || block.SizeOfBlock > directory.Size - at)
                Reject("a block of its base relocations has a wrong size");
            for (std::uint32_t entry = sizeof block; entry < block.SizeOfBlock; entry += 2) {
                const auto word = ImageRecord<std::uint16_t>(directory.VirtualAddress + at + entry, "its base relocations");
                // Each entry keeps its kind in the top 4 bits and its page offset in the low 12.
                // Example: a block at 0x2000 with entry 0x3A10 gives kind 3 and target 0x2A10.
                const std::uint32_t type = word >> 12, target = block.VirtualAddress + (word & 0xFFF);
                // Absolute entries are padding and fix nothing.
                if (type == IMAGE_REL_BASED_ABSOLUTE) continue;
                if (type != IMAGE_REL_BASED_HIGHLOW) Reject("a base relocation is of a kind a 32-bit module never has");
                if (!module_.image_.Holds(At(target), 4, kRead)) Reject("a base relocation fixes a word outside the module's sections");
                module_.moved_words_.push_back(At(target));
            }
            at += block.SizeOfBlock;
        }
        // The blocks need not be in address order, so the words are sorted once at the end, as
        // moved_words promises.
        std::sort(module_.moved_words_.begin(), module_.moved_words_.end());
    }

    // Thread-local storage callbacks are code the loader runs at load: they must be the module's.
    void ReadThreadStorage() {
        const IMAGE_DATA_DIRECTORY directory = Directory(IMAGE_DIRECTORY_ENTRY_TLS);
        if (directory.VirtualAddress == 0) return;
        const auto tls = ImageRecord<IMAGE_TLS_DIRECTORY32>(directory.VirtualAddress, "its thread-local storage directory");
        if (tls.AddressOfCallBacks == 0) return;
        for (std::uint32_t i = 0;; ++i) {
            // 64 callbacks bound a list the file never ends.
            if (i == 64) Reject("its list of thread-local storage callbacks does not end");
            std::uint32_t callback = 0;
            // Callback addresses are absolute, at the link-time base, so they are read and checked
            // without At.
            if (!module_.image_.Read(tls.AddressOfCallBacks + i * 4, &callback, 4))
                Reject("its list of thread-local storage callbacks lies outside the module");
            if (callback == 0) break;
            if (!module_.image_.Holds(callback, 1, kExecute)) Reject("a thread-local storage callback is not code of the module");
        }
    }

    // The resource tree is read when the host looks up a bitmap, not at load: a damaged tree is
    // recorded for the host to report.
    void ReadResources() {
        const IMAGE_DATA_DIRECTORY directory = Directory(IMAGE_DIRECTORY_ENTRY_RESOURCE);
        if (directory.VirtualAddress == 0) return;
        // Only the root directory header must lie in a section. The section holding it is copied
        // whole, and the tree inside is left for the resource reader to check.
        const IMAGE_SECTION_HEADER* section = SectionHolding(directory.VirtualAddress, sizeof(IMAGE_RESOURCE_DIRECTORY));
        if (section == nullptr) {
            module_.resource_problem_ = "its resource directory lies outside its sections";
            return;
        }
        ResourceSection& resources = module_.resources_;
        resources.format = ResourceFormat::ResourceTree;
        // The copy comes from the image, so it includes the section's zero-filled tail, not only
        // its raw bytes.
        resources.bytes.resize(SectionSize(*section));
        module_.image_.Read(At(section->VirtualAddress), resources.bytes.data(), resources.bytes.size());
        // tree_address is the section's RVA, where the copied bytes begin, and tree_root is the
        // root's offset within them.
        resources.tree_address = section->VirtualAddress;
        resources.tree_root = directory.VirtualAddress - section->VirtualAddress;
    }

    std::string path_;
    std::vector<std::uint8_t> file_;
    ModuleFile module_;
    std::uint32_t nt_offset_ = 0;
    IMAGE_FILE_HEADER header_{};
    IMAGE_OPTIONAL_HEADER32 optional_{};
    std::uint64_t section_table_ = 0;
    std::uintptr_t base_ = 0;
    std::vector<IMAGE_SECTION_HEADER> sections_;
};

// ReadWholeFile applies the size limit; the reader lives only for this call.
ModuleFile ModuleFile::Read(const std::string& path) { return ModuleFileReader(path, ReadWholeFile(path)).Read(); }

// Where the loader looks for what a module imports when the host loads it by its full path: the
// module's own folder, then the system's folders and the search path. Names of the system's API
// sets are no files: the loader resolves them itself.
std::vector<std::string> LibrariesNotFound(const ModuleFile& file) {
    const std::string& path = file.path();
    // A colon counts as a separator too, so a drive-relative path still yields its folder.
    const std::size_t slash = path.find_last_of("\\/:");
    // The folder keeps its trailing separator, and a bare file name searches the current folder.
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::vector<std::string> missing;
    for (const std::string& library : file.needed_libraries()) {
        std::string lower;
        for (char character : library) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(character))));
        // API set names are matched by prefix, case-insensitively, and never reported missing.
        if (lower.rfind("api-ms-win-", 0) == 0 || lower.rfind("ext-ms-win-", 0) == 0) continue;
        // A library already loaded in the host process counts as found, by its plain name.
        if (GetModuleHandleA(library.c_str()) != nullptr) continue;
        char found[MAX_PATH];
        // The module's folder is searched first, then the default search path; only a name that
        // neither finds is reported.
        if (SearchPathA(folder.c_str(), library.c_str(), nullptr, MAX_PATH, found, nullptr) != 0) continue;
        if (SearchPathA(nullptr, library.c_str(), nullptr, MAX_PATH, found, nullptr) != 0) continue;
        missing.push_back(library);
    }
    return missing;
}

}  // namespace gauge_host
