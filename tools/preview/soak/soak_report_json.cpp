/*
 * Writes a soak's report as one JSON document for a machine to read: the schema name and tool
 * version, the flight's settings, then one array each for routines, hitches, resource samples,
 * growth and findings, each in the order of the report's own vector. An ordered_json keeps keys in
 * the order they are set, so the output reads top to bottom as the code does.
 */
#include <cstdio>
#include <nlohmann/json.hpp>

#include "gauge_version.h"
#include "host/core/text_format.h"
#include "tools/preview/soak/soak_report_writers.h"

namespace gauge_preview {

namespace {

// A measurement that may be absent (handles, GDI objects, open files, hours to exhaustion) becomes
// JSON null, so a missing value is never read as 0.
template <class Number>
nlohmann::ordered_json Optional(const std::optional<Number>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

void WriteSoakJson(const SoakReport& report, std::ostream& out) {
    nlohmann::ordered_json document;
    // The version after the slash labels the document's shape, so renaming or changing the meaning
    // of any key below changes what this name promises.
    document["schema"] = "gauge_preview.soak/1";
    document["tool"] = {{"name", "gauge_preview"}, {"version", GAUGE_VERSION_TEXT}};
    document["module"] = report.module;
    document["gauge"] = report.gauge;
    // The seed and the digest go out as text through Hex64Text, so a reader that holds JSON
    // numbers in doubles cannot round off 64-bit values above 2^53.
    document["seed"] = gauge_host::Hex64Text(report.seed);
    document["flight_seconds"] = report.flight_seconds;
    document["rate"] = report.rate;
    document["frames"] = report.frames;
    document["budget_seconds"] = report.budget_seconds;
    document["wall_seconds"] = report.wall_seconds;
    document["inputs_digest"] = gauge_host::Hex64Text(report.inputs_digest);
    // The bin layout is written once for the whole document, so each routine's histogram array can
    // be read as counts per bin from kFirstBinSeconds up, kTimeBinsPerDecade bins a decade.
    document["histogram_bins"] = {{"first_seconds", gauge_host::kFirstBinSeconds}, {"per_decade", gauge_host::kTimeBinsPerDecade}, {"count", gauge_host::kTimeBins}};
    nlohmann::ordered_json routines = nlohmann::ordered_json::array();
    // One object a routine, "frame" first as the report keeps them, with its hitch counts and
    // histogram beside the percentiles.
    for (const gauge_host::CallTimes& times : report.routines)
        routines.push_back({{"routine", times.routine},
                            {"calls", times.calls},
                            {"median_seconds", times.median_seconds},
                            {"p99_seconds", times.p99_seconds},
                            {"p999_seconds", times.p999_seconds},
                            {"max_seconds", times.max_seconds},
                            {"module_hitches", times.module_hitches},
                            {"machine_hitches", times.machine_hitches},
                            {"histogram", times.histogram}});
    document["routines"] = std::move(routines);
    nlohmann::ordered_json hitches = nlohmann::ordered_json::array();
    // The owner goes out as a word rather than the bool: "module" for a call slow again when made
    // once more, "machine" otherwise.
    for (const Hitch& hitch : report.hitches)
        hitches.push_back({{"flight_seconds", hitch.flight_seconds},
                           {"routine", hitch.routine},
                           {"seconds", hitch.seconds},
                           {"repeat_seconds", hitch.repeat_seconds},
                           {"owner", hitch.modules ? "module" : "machine"}});
    document["hitches"] = std::move(hitches);
    // The hitches past the list: the flight's total is the array's length plus this.
    document["hitches_not_listed"] = report.hitches_not_listed;
    nlohmann::ordered_json samples = nlohmann::ordered_json::array();
    // Private bytes, address space and threads are written for every sample; the three optional
    // counts are null where the system gave none.
    for (const ResourceSample& sample : report.samples)
        samples.push_back({{"flight_seconds", sample.flight_seconds},
                           {"private_bytes", sample.resources.private_bytes},
                           {"address_space_bytes", sample.resources.address_space_bytes},
                           {"threads", sample.resources.threads},
                           {"handles", Optional(sample.resources.handles)},
                           {"gdi_objects", Optional(sample.resources.gdi_objects)},
                           {"open_files", Optional(sample.resources.open_files)}});
    document["samples"] = std::move(samples);
    nlohmann::ordered_json growth = nlohmann::ordered_json::array();
    for (const ResourceGrowth& resource : report.growth)
        growth.push_back({{"resource", resource.resource},
                          {"per_hour", resource.per_hour},
                          {"noise", resource.noise},
                          {"hours_to_exhaustion", Optional(resource.hours_to_exhaustion)}});
    document["growth"] = std::move(growth);
    nlohmann::ordered_json findings = nlohmann::ordered_json::array();
    // Only Failure is written as "failure"; every other severity as "warning".
    for (const SoakFinding& finding : report.findings)
        findings.push_back({{"severity", finding.severity == SoakSeverity::Failure ? "failure" : "warning"}, {"text", finding.text}});
    document["findings"] = std::move(findings);
    document["status"] = report.status;
    // An indent of one space keeps the long sample arrays short; with ensure_ascii off non-ASCII
    // text stays UTF-8, and error_handler_t::replace puts the replacement character for bytes that
    // are not UTF-8, as a module or gauge name may hold, instead of throwing.
    out << document.dump(1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
}

}  // namespace gauge_preview
