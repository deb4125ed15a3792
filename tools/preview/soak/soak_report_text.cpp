/*
 * Writes a soak's report for a person: a heading with the flight, its seed and how fast it ran, a
 * fixed-width table of call times a routine, the first twenty hitches and a count of the rest, a
 * line a measured resource with its start, end and growth, then the findings and a verdict line.
 * Resource lines are found by name through FindMeasuredResource, which gives both how a sample's
 * value is read and how its amount is written; a growth entry whose name it does not know is
 * skipped.
 */
#include <cstdio>
#include <string>

#include "host/core/text_format.h"
#include "tools/preview/soak/resource_growth.h"
#include "tools/preview/soak/soak_report_writers.h"
#include "tools/preview/soak/soak_units.h"
#include "tools/preview/soak/soak_verdict.h"

namespace gauge_preview {

namespace {

// The hitches a person reads one by one; the JSON report lists more.
constexpr std::size_t kHitchesShown = 20;

// printf formatting into a string; snprintf cuts output at 511 characters, which a table row stays
// under because the routine name is cut to 56.
std::string Line(const char* format, auto... values) {
    char text[512];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

}  // namespace

void WriteSoakText(const SoakReport& report, std::ostream& out) {
    // Frames a wall second is 0 when the run took no measurable time, so nothing is divided by
    // zero: 216000 frames in 12.0 s prints "12.0 s (18000 frames/s)".
    out << "soak " << report.module << ", gauge \"" << gauge_host::PrintableText(report.gauge) << "\": " << FlightTimeText(report.flight_seconds) << " flown at "
        << Line("%g", report.rate) << " frames a second (" << report.frames << " frames), seed " << gauge_host::Hex64Text(report.seed) << ", in "
        << Line("%.1f s (%.0f frames/s)", report.wall_seconds, report.wall_seconds > 0 ? static_cast<double>(report.frames) / report.wall_seconds : 0.0)
        << "\n";
    out << "call budget " << gauge_host::CallTimeText(report.budget_seconds) << "; the flight's inputs digest " << gauge_host::Hex64Text(report.inputs_digest) << "\n\n";
    // The header's widths match the row format below: 56 for the name, 10 for each count and time,
    // 8 for each hitch count; longer routine names are cut so the columns stay aligned.
    out << Line("%-56s %10s %10s %10s %10s %10s %8s %8s\n", "routine", "calls", "median", "99%", "99.9%", "max", "module", "machine");
    for (const gauge_host::CallTimes& times : report.routines)
        out << Line("%-56s %10llu %10s %10s %10s %10s %8llu %8llu\n", times.routine.substr(0, 56).c_str(), static_cast<unsigned long long>(times.calls),
                    gauge_host::CallTimeText(times.median_seconds).c_str(), gauge_host::CallTimeText(times.p99_seconds).c_str(),
                    gauge_host::CallTimeText(times.p999_seconds).c_str(), gauge_host::CallTimeText(times.max_seconds).c_str(),
                    static_cast<unsigned long long>(times.module_hitches), static_cast<unsigned long long>(times.machine_hitches));
    out << "(module and machine: calls over the budget, slow again when made once more or not)\n";

    // Listed and unlisted hitches together: 300 listed and 50 not listed read "350 hitches", show
    // the first 20, then "and 330 more".
    const std::uint64_t hitches = report.hitches.size() + report.hitches_not_listed;
    // Singular for one, and a colon only when hitch lines follow.
    out << "\n" << hitches << (hitches == 1 ? " hitch" : " hitches") << (hitches > 0 ? ":\n" : "\n");
    for (std::size_t i = 0; i < report.hitches.size() && i < kHitchesShown; ++i) {
        const Hitch& hitch = report.hitches[i];
        out << "  " << FlightTimeText(hitch.flight_seconds) << "  " << hitch.routine << ": " << gauge_host::CallTimeText(hitch.seconds) << ", made again "
            << gauge_host::CallTimeText(hitch.repeat_seconds) << (hitch.modules ? ": the module's\n" : ": the machine's\n");
    }
    // Counted from the total rather than the list, so the unlisted hitches are inside the "more".
    if (hitches > kHitchesShown) out << "  and " << hitches - kHitchesShown << " more\n";

    out << "\nresources, sampled every simulated minute (" << report.samples.size() << " samples):\n";
    for (const ResourceGrowth& growth : report.growth) {
        const MeasuredResource* resource = FindMeasuredResource(growth.resource);
        if (resource == nullptr) continue;
        out << "  " << growth.resource;
        // Start and end are the first and last samples; a value a sample lacks is shown as 0.
        if (!report.samples.empty())
            out << ": " << AmountText(*resource, resource->value(report.samples.front().resources).value_or(0)) << " at the start, "
                << AmountText(*resource, resource->value(report.samples.back().resources).value_or(0)) << " at the end";
        out << "; grows " << AmountText(*resource, growth.per_hour) << " an hour (noise " << AmountText(*resource, growth.noise) << ")";
        if (growth.hours_to_exhaustion) out << "; a 2 GiB address space used up after " << HoursText(*growth.hours_to_exhaustion);
        out << "\n";
    }
    // With no growth fitted but samples taken, private bytes from first to last sample are still
    // shown.
    if (report.growth.empty() && !report.samples.empty())
        out << "  private bytes: " << MebibyteText(report.samples.front().resources.private_bytes) << " at the start, "
            << MebibyteText(report.samples.back().resources.private_bytes) << " at the end\n";

    out << "\n";
    for (const SoakFinding& finding : report.findings)
        out << (finding.severity == SoakSeverity::Failure ? "FAIL " : "warn ") << finding.text << "\n";
    // Status decides first, so any failure fails the soak; with status 0, findings left can only
    // mean warnings.
    out << (report.status != 0 ? "the soak fails" : report.findings.empty() ? "the soak passes" : "the soak passes with warnings") << "\n";
}

}  // namespace gauge_preview
