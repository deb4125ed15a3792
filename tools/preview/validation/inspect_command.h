// `inspect`: what the host sees of a gauge module, and the checks of the registry up to the install
// of its gauges, with their outcomes (`validate` drives the gauges through their lives as well).
// The file and every record reachable from Linkage are checked before any code of the module runs;
// only a module that passes is loaded, and each of its gauges installed to see its mouse list.
#pragma once

#include <ostream>
#include <string>

namespace gauge_preview {

// Prints what the host sees of the module to `out`, then each check with its outcome. Returns 1
// where a check failed, 0 otherwise. Throws gauge_host::ModuleLoadError where the file is not a
// gauge module at all (unreadable, refused by the loader's checks, without the two exports, or
// with resources that cannot be read).
int InspectModule(const std::string& path, std::ostream& out);

}  // namespace gauge_preview
