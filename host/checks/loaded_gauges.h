// The gauges of a loaded module, read in place as a host reads them, and the one a command names.
#pragma once

#include <string>

#include "gauge_frame/gauge_frame.h"
#include "host/loading/module_library.h"
#include "host/records/module_records.h"

namespace gauge_host {

// The records of the loaded module, read through its exports where the loader placed them.
ModuleRecords ReadLoadedRecords(const ModuleLibrary& module);

// The header of the gauge named `name` (the first where empty) of the loaded module; throws
// std::runtime_error with one line naming the gauges there are where none has that name.
GaugeHeader& NamedGaugeHeader(const ModuleLibrary& module, const std::string& name);

}  // namespace gauge_host
