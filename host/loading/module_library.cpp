#include "host/loading/module_library.h"

#include <cstdint>
#include <string>

namespace gauge_host {

ModuleLibrary::ModuleLibrary(const std::string& path, Placement placement) : file_(ModuleFile::Read(path)) {
    RequireGaugeExports(file_);
    Load(placement);
}

ModuleLibrary::ModuleLibrary(ModuleFile file, Placement placement) : file_(std::move(file)) {
    RequireGaugeExports(file_);
    Load(placement);
}

namespace {
bool keep_loaded_until_exit = false;
}  // namespace

void KeepModulesLoadedUntilExit() { keep_loaded_until_exit = true; }

ModuleLibrary::~ModuleLibrary() {
    if (!keep_loaded_until_exit) Release();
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
        if (fault != nullptr) {
            Release();
            throw ModuleLoadError(Check::LoadExportsFound, path + ": not a gauge module: " + fault + name);
        }
        if (std::string(name) == "Linkage") linkage_ = static_cast<ModuleLinkage*>(found);
        else import_table_ = static_cast<ImportEntry*>(found);
    }
}

}  // namespace gauge_host
