/*
 * Loads a module with the platform's loader and snapshots the process before and after, so
 * whatever the module's start-up and clean-up code changed becomes findings. It also maps loaded
 * addresses back to the file's bytes. The constructors check the exports, then run the platform
 * Load under WatchProcess. Load ends in FindRecords, which fills linkage_ and import_table_. The
 * keep_loaded_until_exit flag is shared by every ModuleLibrary.
 */
#include "host/loading/module_library.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "host/loading/process_state.h"

namespace gauge_host {

ModuleLibrary::ModuleLibrary(const std::string& path, Placement placement) : file_(ModuleFile::Read(path)) {
    RequireGaugeExports(file_);
    WatchProcess(Check::LoadProcessState, "loading it", [&] { Load(placement); });
}

ModuleLibrary::ModuleLibrary(ModuleFile file, Placement placement) : file_(std::move(file)) {
    RequireGaugeExports(file_);
    WatchProcess(Check::LoadProcessState, "loading it", [&] { Load(placement); });
}

namespace {
// Set once and never cleared. From then on destructors leave their libraries loaded, while Unload
// still releases explicitly.
bool keep_loaded_until_exit = false;
}  // namespace

void KeepModulesLoadedUntilExit() { keep_loaded_until_exit = true; }

ModuleLibrary::~ModuleLibrary() {
    if (!keep_loaded_until_exit) Release();
}

void ModuleLibrary::Unload() {
    WatchProcess(Check::UnloadProcessState, "unloading it", [&] { Release(); });
}

void ModuleLibrary::WatchProcess(Check check, const char* when, const std::function<void()>& work) {
    // The snapshot is taken right before work, so the comparison covers only what the loader's run
    // of module code changed. The floating-point control is put back even when no change was
    // found.
    const ProcessState before = ProcessState::Now();
    work();
    for (std::string& change : ProcessStateChanges(before, ProcessState::Now()))
        process_changes_.push_back({check, when + (": " + change)});
    RestoreFloatingPointControl(before);
}

std::vector<std::uint8_t> ModuleLibrary::AsBuilt(std::uintptr_t address, std::size_t size) const {
    const std::uintptr_t link_time = address - load_shift_;
    std::vector<std::uint8_t> bytes(size);
    if (!file_.image().Read(link_time, bytes.data(), size)) return {};
    // Each moved word that overlaps the range, moved by the load shift, the part of it inside.
    const std::vector<std::uintptr_t>& moved = file_.moved_words();
    // The search starts 3 below link_time because a 4-byte word starting that far back still
    // reaches into the range. lower_bound needs moved_words sorted. Example: a moved word at
    // 0x1000 and a request for 4 bytes at link-time 0x1002 overlap in 0x1002 and 0x1003, which
    // take bytes 2 and 3 of the shifted word.
    for (auto word = std::lower_bound(moved.begin(), moved.end(), link_time < 3 ? 0 : link_time - 3);
         word != moved.end() && *word < link_time + size; ++word) {
        std::uint32_t value = 0;
        if (!file_.image().Read(*word, &value, 4)) continue;
        value += static_cast<std::uint32_t>(load_shift_);
        for (std::uintptr_t byte = std::max(*word, link_time); byte < std::min<std::uintptr_t>(*word + 4, link_time + size); ++byte)
            bytes[byte - link_time] = reinterpret_cast<const std::uint8_t*>(&value)[byte - *word];
    }
    return bytes;
}

void ModuleLibrary::FindRecords() {
    const std::string& path = file_.path();
    for (const char* name : {"Linkage", "ImportTable"}) {
        const ExportedSymbol* symbol = file_.FindExport(name);
        void* found = FindSymbol(name);
        const char* fault = nullptr;
        if (found == nullptr) fault = "the loader does not find its export ";
        else if (reinterpret_cast<std::uintptr_t>(found) != symbol->address + load_shift_)
            fault = "the loader finds another record than its own symbol table names for ";
        // Release comes before the throw because the destructor does not run for an object whose
        // constructor throws, so the loaded library would otherwise stay mapped.
        if (fault != nullptr) {
            Release();
            throw ModuleLoadError(Check::LoadExportsFound, path + ": not a gauge module: " + fault + name);
        }
        if (std::string(name) == "Linkage") linkage_ = static_cast<ModuleLinkage*>(found);
        else import_table_ = static_cast<ImportEntry*>(found);
    }
}

}  // namespace gauge_host
