// How the process's resources grew over a flight, and what that growth means for a pilot: a
// straight line fitted over each resource's samples after the first ten simulated minutes, against
// the noise of sound gauges' flights, and for memory the flight time after which a 32-bit host's
// 2 GiB address space is used up at that rate.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/preview/soak/soak_report.h"

namespace gauge_preview {

// What the soak measures of the process, one row each in the order the reports list them: its name
// as the reports write it, its value in a sample (absent where the system does not give it),
// whether it is memory (bytes) or a count, what sound gauges' flights move it by, and what a module
// does that grows it, as an author reads it.
struct MeasuredResource {
    const char* name;
    std::optional<double> (*value)(const gauge_host::ProcessResources& resources);
    bool memory;
    double noise_per_hour;
    const char* cause;
};
std::span<const MeasuredResource> MeasuredResources();
const MeasuredResource* FindMeasuredResource(const std::string& name);

// An amount of a resource as the reports write it: "8.8 MiB" for memory, a count (to a tenth below
// ten) otherwise.
std::string AmountText(const MeasuredResource& resource, double amount);

std::vector<ResourceGrowth> FitResourceGrowth(const std::vector<ResourceSample>& samples);

// A failure for memory used up within 24 simulated hours; a warning for memory that grows past
// noise, and for handles, GDI objects, open files or threads that grow.
void JudgeResourceGrowth(const std::vector<ResourceGrowth>& growth, std::vector<SoakFinding>& findings);

}  // namespace gauge_preview
