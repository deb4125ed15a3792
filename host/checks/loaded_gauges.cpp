/*
 * Reads a loaded module's records through the addresses its loader placed, and turns the named
 * gauge's record into a reference to its header.
 */
#include "host/checks/loaded_gauges.h"

#include "host/session/recording_host.h"

namespace gauge_host {

ModuleRecords ReadLoadedRecords(const ModuleLibrary& module) {
    return ReadModuleRecords(module.image(), Word(&module.linkage()), Word(module.import_table()));
}

GaugeHeader& NamedGaugeHeader(const ModuleLibrary& module, const std::string& name) {
    // The reference points into the loaded module's own memory, so writes through it reach the
    // gauge.
    return *reinterpret_cast<GaugeHeader*>(ReadLoadedRecords(module).Named(name).header_address);
}

}  // namespace gauge_host
