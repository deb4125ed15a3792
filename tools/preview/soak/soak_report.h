// What a soak found over one simulated flight: the time of every routine's calls, the hitches along
// the flight, the process's resources sampled every simulated minute and their growth, and the
// verdict. The soak fills it; the text, JSON and HTML reports only read it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/checks/call_times.h"
#include "host/checks/process_resources.h"

namespace gauge_preview {

// A call over the budget, where in the flight it came and whose it was.
struct Hitch {
    double flight_seconds = 0;
    std::string routine;
    double seconds = 0;         // the call's time
    double repeat_seconds = 0;  // the same call run again at once
    bool modules = false;       // slow again: the module's, not the machine's
};

// The process's resources at one moment of the flight.
struct ResourceSample {
    double flight_seconds = 0;
    gauge_host::ProcessResources resources;
};

// How one resource grew over the flight: a straight line fitted over the samples after the first
// ten simulated minutes.
struct ResourceGrowth {
    std::string resource;  // "private bytes", "address space", "threads", "handles", "GDI objects", "open files"
    double per_hour = 0;   // in the resource's own unit (bytes, or a count)
    double noise = 0;      // what sound gauges' flights move it by, per hour, in the same unit
    std::optional<double> hours_to_exhaustion;  // memory: when a 2 GiB address space would be used up
};

enum class SoakSeverity { Warning, Failure };

struct SoakFinding {
    SoakSeverity severity;
    std::string text;  // one line: "GaugeDraw: 15 of 216000 calls over the 1 ms budget ..."
};

struct SoakReport {
    std::string module, gauge;
    std::uint64_t seed = 0;
    double flight_seconds = 0;  // simulated
    double rate = 0;            // frames per simulated second
    double budget_seconds = 0;
    std::uint64_t frames = 0;
    std::uint64_t inputs_digest = 0;  // of every variable value and pointer action: the same seed, the same digest
    double wall_seconds = 0;    // how long the flight took to run
    std::vector<gauge_host::CallTimes> routines;  // "frame" first, then each routine in the order first called
    std::vector<Hitch> hitches;          // the first of them along the flight, at most a few hundred
    std::uint64_t hitches_not_listed = 0;
    std::vector<ResourceSample> samples;
    std::vector<ResourceGrowth> growth;
    std::vector<SoakFinding> findings;
    int status = 0;  // 0 no failure (warnings at most), 1 a failure
};

}  // namespace gauge_preview
