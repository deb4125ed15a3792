// A simulated flight of one gauge, run as fast as the machine allows: installed, then frame after
// frame at the host's rate (the five frame routines and every element callback, as a host draws),
// its variables moving as a flight moves them and a pilot's pointer on its mouse areas, then killed
// and its deinit routine called. Every call is timed and judged by the hitch rule (call_times.h);
// the process's resources are sampled every simulated minute. The same seed flies the same flight
// on every target. Nothing it keeps grows with the flight's length but the samples.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "host/loading/module_library.h"
#include "tools/preview/soak/soak_report.h"

namespace gauge_preview {

struct FlightPlan {
    std::string gauge_name;  // empty: the first gauge
    double flight_seconds = 3 * 3600;
    double rate = 20;        // frames per simulated second
    std::uint64_t seed = 0;
    double budget_seconds = 0.001;
};

// Flies the flight on the loaded module and fills the report's figures (not its verdict);
// `progress` is told the simulated seconds flown now and then.
SoakReport FlyFlight(gauge_host::ModuleLibrary& module, const FlightPlan& plan, const std::function<void(double flown)>& progress);

}  // namespace gauge_preview
