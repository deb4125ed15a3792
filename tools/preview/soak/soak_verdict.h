// What the call times of a flight mean for a pilot: a routine whose module hitches are more than 1%
// of its calls (its 99th percentile is a hitch of the module's) fails; any module hitch warns.
#pragma once

#include <string>
#include <vector>

#include "tools/preview/soak/soak_report.h"

namespace gauge_preview {

void JudgeCallTimes(const SoakReport& report, std::vector<SoakFinding>& findings);

// 1 where a finding is a failure, else 0.
int SoakStatus(const std::vector<SoakFinding>& findings);

}  // namespace gauge_preview
