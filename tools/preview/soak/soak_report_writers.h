// A soak's report for a person (text: a table per routine, the hitches, the resource lines and the
// verdict) and for a machine (JSON, as soak_report.schema.json describes it).
#pragma once

#include <ostream>

#include "tools/preview/soak/soak_report.h"

namespace gauge_preview {

void WriteSoakText(const SoakReport& report, std::ostream& out);
void WriteSoakJson(const SoakReport& report, std::ostream& out);

}  // namespace gauge_preview
