// What one check made of a module, and what the calls of one routine took: the results a run
// of checks hands its report, and the log a crash guard's worker keeps them in (check_log.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/core/check_registry.h"

namespace gauge_host {

enum class Outcome : std::uint8_t { Pass, Fail, Warn, Skip };

struct CheckResult {
    Check check;
    Outcome outcome = Outcome::Pass;
    std::vector<std::string> reasons;  // why it failed, warned or was skipped, one line each
    double seconds = 0;                // how long it took to make
    bool brought_host_down = false;    // the module crashed or hung the host while it was made
};

// What the calls of one routine took over the behaviour checks made so far.
struct RoutineTimes {
    std::string routine;
    std::size_t calls = 0;
    double median_seconds = 0;
    double max_seconds = 0;
};

}  // namespace gauge_host
