/*
 * Turns a flight's call times into findings and the findings into an exit status. JudgeCallTimes
 * appends to the caller's list one finding for each routine with module hitches: a failure when
 * HitchAtP99 holds for it, else a warning naming the slowest call and the first listed module
 * hitch. SoakStatus is then read from the finished list, so it sees findings from every judge that
 * added to it.
 */
#include "tools/preview/soak/soak_verdict.h"

#include <algorithm>
#include <cstdio>

#include "host/core/text_format.h"
#include "tools/preview/soak/soak_units.h"

namespace gauge_preview {

void JudgeCallTimes(const SoakReport& report, std::vector<SoakFinding>& findings) {
    for (const gauge_host::CallTimes& times : report.routines) {
        if (times.module_hitches == 0) continue;
        // The "frame" row counts frames that held a slow call, so its text speaks of frames and
        // its first hitch may be any routine's.
        const bool frame = times.routine == "frame";
        const std::string of = std::to_string(times.module_hitches) + " of " + std::to_string(times.calls) + (frame ? " frames" : " calls");
        const std::string over = (frame ? " held a call over the " : " took over the ") + gauge_host::CallTimeText(report.budget_seconds) + " budget" +
                                 (frame ? " that was slow again" : " and again when made once more");
        if (gauge_host::HitchAtP99(times)) {
            char share[32];
            // %.2g keeps two significant digits: 3000 module hitches of 216000 calls prints "
            // (1.4%)".
            std::snprintf(share, sizeof share, " (%.2g%%)", 100.0 * static_cast<double>(times.module_hitches) / static_cast<double>(times.calls));
            findings.push_back({SoakSeverity::Failure, times.routine + ": " + of + share + over + ": its 99th percentile, " +
                                                           gauge_host::CallTimeText(times.p99_seconds) + ", is a hitch of the module's"});
            continue;
        }
        // Only a hitch in the listed ones can be named; when the routine's first module hitch fell
        // past the list, the warning ends after the slowest time.
        std::string first;
        const auto hitch = std::find_if(report.hitches.begin(), report.hitches.end(),
                                        [&](const Hitch& hitch) { return hitch.modules && (frame || hitch.routine == times.routine); });
        if (hitch != report.hitches.end())
            first = frame ? "; the first at " + FlightTimeText(hitch->flight_seconds) + " of the flight, in " + hitch->routine
                          : "; the first, " + gauge_host::CallTimeText(hitch->seconds) + ", at " + FlightTimeText(hitch->flight_seconds) + " of the flight";
        findings.push_back({SoakSeverity::Warning, times.routine + ": " + of + over + " (the slowest " + gauge_host::CallTimeText(times.max_seconds) + first + ")"});
    }
}

int SoakStatus(const std::vector<SoakFinding>& findings) {
    // Only a failure makes 1; warnings alone, or no findings, give 0.
    return std::any_of(findings.begin(), findings.end(), [](const SoakFinding& finding) { return finding.severity == SoakSeverity::Failure; })
               ? 1
               : 0;
}

}  // namespace gauge_preview
