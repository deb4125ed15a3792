// `soak`: a simulated flight of a gauge run as fast as the machine allows (soak_flight.h), in the
// crash guard's worker, so that a module that crashes or hangs mid-flight is one line and status 1.
// Its report: a table of every routine's call times, the hitches, the process's resources and their
// growth, and the verdict; status 1 where a finding is a failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace gauge_preview {

enum class SoakFormat { Text, Json, Html };

struct SoakOptions {
    std::string module;
    std::string gauge_name;             // empty: the first gauge
    double flight_seconds = 3 * 3600;   // simulated
    double rate = 20;                   // frames per simulated second
    std::optional<std::uint64_t> seed;  // chosen and reported where not given
    double budget_seconds = 0.001;
    SoakFormat format = SoakFormat::Text;
    std::string out_path;               // the report goes here instead of standard output
    std::string trace_path;             // every call, as a trace
    int time_limit_seconds = 120;       // how long one call into the module may take
};

int Soak(const SoakOptions& options);

}  // namespace gauge_preview
