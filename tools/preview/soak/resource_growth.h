// How the process's resources grew over a flight, and what that growth means for a pilot: a
// straight line fitted over each resource's samples after the first ten simulated minutes, against
// the noise of sound gauges' flights, and for memory the flight time after which a 32-bit host's
// 2 GiB address space is used up at that rate.
#pragma once

#include <vector>

#include "tools/preview/soak/soak_report.h"

namespace gauge_preview {

std::vector<ResourceGrowth> FitResourceGrowth(const std::vector<ResourceSample>& samples);

// A failure for memory used up within 24 simulated hours; a warning for memory that grows past
// noise, and for handles, GDI objects, open files or threads that grow.
void JudgeResourceGrowth(const std::vector<ResourceGrowth>& growth, std::vector<SoakFinding>& findings);

}  // namespace gauge_preview
