// The soak's report as one self-contained HTML page: the verdict and findings first, the flight's
// facts, a table of every routine's call times, and inline SVG plots of memory and system objects
// over the flight, of each routine's call times and of the hitches along it. No script, no file or
// address outside the page: it reads the same opened from a disk, a CI artefact or an e-mail.
#pragma once

#include <string>

#include "tools/preview/soak/soak_report.h"

namespace gauge_preview {

std::string SoakHtml(const SoakReport& report);

}  // namespace gauge_preview
