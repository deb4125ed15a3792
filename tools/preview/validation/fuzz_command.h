// `fuzz`: random host sessions on a gauge, each from a seed, every call watched as the behaviour
// checks watch it (host/checks/fuzz_session.h). A session that breaks a rule, crashes or hangs is a
// finding: its seed, the rule, and the shortest sequence of steps that still fails the same way.
// The sessions run in the crash guard's worker, which starts again only after a crash.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/preview/validation/check_report.h"

namespace gauge_preview {

struct FuzzOptions {
    std::string module;
    std::string gauge_name;                       // empty: the first gauge
    std::optional<std::uint64_t> seed;            // the run's seed; chosen and printed where not given
    double duration_seconds = 0;                  // how long to run (0: by --runs alone)
    std::uint64_t runs = 0;                       // how many sessions (0: by --duration alone)
    int jobs = 1;                                 // processes running sessions side by side
    std::optional<std::uint64_t> reproduce;       // run the session of this seed alone, in this process
    std::vector<std::string> replay_files;        // run each file's steps alone, in this process
    ReportFormat format = ReportFormat::Text;     // text or json
    std::string out_path;                         // the report goes here instead of standard output
    std::string trace_path;                       // --reproduce: every call, as a trace
    int time_limit_seconds = 120;                 // how long one call into the module may take
    std::optional<std::pair<int, int>> shard;     // (k, n): the sessions this process of n runs
};

// Runs the sessions and prints the findings; 0 where there were none, 1 where there were.
int Fuzz(const FuzzOptions& options);

}  // namespace gauge_preview
