/*
 * Looks up a module's exports by name with a linear scan of the list the file reader built. It
 * also refuses a module that lacks either of the two gauge record exports.
 */
#include "host/file/module_file.h"

namespace gauge_host {

const ExportedSymbol* ModuleFile::FindExport(const std::string& name) const {
    for (const ExportedSymbol& symbol : exports_)
        if (symbol.name == name) return &symbol;
    return nullptr;
}

std::uintptr_t ModuleFile::ExportAddress(const std::string& name) const {
    const ExportedSymbol* symbol = FindExport(name);
    return symbol != nullptr ? symbol->address : 0;
}

void RequireGaugeExports(const ModuleFile& file) {
    // The names are tested in this order, so a module lacking both is reported as lacking Linkage.
    for (const char* name : {"Linkage", "ImportTable"})
        if (file.FindExport(name) == nullptr)
            throw ModuleLoadError(Check::ExportsGaugeRecords, file.path() + ": not a gauge module: it does not export " + name);
}

}  // namespace gauge_host
