/*
 * Builds the soak report's HTML page as one string from a filled SoakReport. SoakHtml calls each
 * section builder in page order, and each returns a finished fragment. The verdict and findings
 * come first, then the flight's facts, then the plots, growth table and hitch list, then the
 * call-time table and a plot for each routine. Module text is escaped through ModuleText and other
 * text through MarkupText before it enters the page. The one style sheet supplies the colours
 * behind the class names the fragments and plots use.
 */
#include "tools/preview/soak/soak_html.h"

#include <algorithm>

#include "host/core/text_format.h"
#include "tools/preview/soak/resource_growth.h"
#include "tools/preview/soak/soak_plots.h"
#include "tools/preview/soak/soak_units.h"

namespace gauge_preview {

namespace {

using gauge_host::CallTimes;
using gauge_host::MarkupText;
using gauge_host::NumberText;

// The page's one style sheet: the layout, and the colours the plots' class names stand for.
constexpr const char* kStyle = R"(
body { font: 14px/1.45 system-ui, sans-serif; color: #1f2328; background: #fff; margin: 24px; max-width: 1320px; }
h1 { font-size: 22px; margin: 0 0 8px; }
h2 { font-size: 17px; margin: 28px 0 8px; padding-bottom: 4px; border-bottom: 1px solid #d0d7de; }
.verdict { display: inline-block; padding: 3px 10px; border-radius: 4px; font-weight: 600; }
.verdict.passed { background: #dafbe1; color: #116329; }
.verdict.warned { background: #fff8c5; color: #7d4e00; }
.verdict.failed { background: #ffebe9; color: #a40e26; }
.findings li.failure { color: #a40e26; }
.findings li.warning { color: #7d4e00; }
.severity { font-weight: 600; }
table { border-collapse: collapse; margin: 8px 0; }
th, td { padding: 3px 10px; text-align: left; border-bottom: 1px solid #eaeef2; vertical-align: top; }
thead th { border-bottom: 1px solid #8c959f; }
td.number, th.number { text-align: right; font-variant-numeric: tabular-nums; }
tr.hitched td.module-hitches { color: #a40e26; font-weight: 600; }
summary { cursor: pointer; margin: 8px 0; }
.plots { display: flex; flex-wrap: wrap; gap: 8px 24px; }
svg.plot { display: block; font: 11px system-ui, sans-serif; }
svg .frame { fill: #fbfcfd; stroke: #8c959f; }
svg .grid { stroke: #eaeef2; }
svg .tick { stroke: #8c959f; }
svg .tick-label, svg .legend-text { fill: #57606a; }
svg .axis-label { fill: #1f2328; }
svg .plot-title { font-size: 13px; font-weight: 600; fill: #1f2328; }
svg polyline.line { fill: none; stroke-width: 2; }
svg .level { stroke-width: 1.5; stroke-dasharray: 5 3; }
svg .private-bytes { stroke: #0969da; fill: #0969da; }
svg .address-space { stroke: #8250df; fill: #8250df; }
svg .threads { stroke: #1a7f37; fill: #1a7f37; }
svg .handles { stroke: #0969da; fill: #0969da; }
svg .gdi-objects { stroke: #8250df; fill: #8250df; }
svg .open-files { stroke: #bc4c00; fill: #bc4c00; }
svg .calls { fill: #54aeff; stroke: none; }
svg .budget { stroke: #bf8700; fill: #bf8700; }
svg .modules { fill: #cf222e; }
svg .machines { fill: none; stroke: #57606a; stroke-width: 1.5; }
)";


// A module's text (a gauge's or a routine's name) as the tools print it, made safe for the page.
std::string ModuleText(const std::string& text) { return MarkupText(gauge_host::PrintableText(text)); }

// Plain decimal digits with no grouping, used for every call and hitch count on the page.
std::string Whole(std::uint64_t count) { return std::to_string(count); }

// Picks one of three badges whose class names match the .verdict rules in the style sheet.
std::string Verdict(const SoakReport& report) {
    const auto has = [&](SoakSeverity severity) {
        return std::any_of(report.findings.begin(), report.findings.end(),
                           [&](const SoakFinding& finding) { return finding.severity == severity; });
    };
    // A nonzero status fails the page even when every finding is only a warning, so the badge
    // always agrees with the command's exit status.
    if (report.status != 0 || has(SoakSeverity::Failure)) return "<p class=\"verdict failed\">Failed</p>";
    if (has(SoakSeverity::Warning)) return "<p class=\"verdict warned\">Passed, with warnings</p>";
    return "<p class=\"verdict passed\">Passed</p>";
}

// Each finding becomes a list item whose class (and so its colour) and visible label come from the
// same test, so the two always agree.
std::string Findings(const SoakReport& report) {
    if (report.findings.empty()) return "<p>Nothing found along the flight.</p>";
    std::string list = "<ul class=\"findings\">";
    for (const SoakFinding& finding : report.findings) {
        const bool failure = finding.severity == SoakSeverity::Failure;
        // Any severity other than Failure is shown as a warning; the finding's own text is escaped
        // here.
        list += std::string("<li class=\"") + (failure ? "failure" : "warning") + "\"><span class=\"severity\">" +
                (failure ? "failure" : "warning") + ":</span> " + MarkupText(finding.text) + "</li>";
    }
    return list + "</ul>";
}

// Inserts both strings as markup without escaping them, so callers pass literal names and values
// that were escaped already or are formatted figures.
std::string FactRow(const std::string& name, const std::string& value) {
    return "<tr><th>" + name + "</th><td>" + value + "</td></tr>";
}

std::string Facts(const SoakReport& report) {
    std::string speed;
    // The guard keeps a zero wall time from dividing; for example, a 10800 s flight in 36 s of
    // wall time reads "300 times as fast".
    if (report.wall_seconds > 0)
        speed = " (" + NumberText(report.flight_seconds / report.wall_seconds, 3) + " times as fast as the flight)";
    return "<table class=\"facts\">" + FactRow("module", MarkupText(report.module)) +
           FactRow("gauge", ModuleText(report.gauge)) + FactRow("seed", gauge_host::Hex64Text(report.seed)) +
           FactRow("flight time", FlightTimeText(report.flight_seconds)) +
           FactRow("rate", NumberText(report.rate, 6) + " frames a simulated second") +
           FactRow("frames", Whole(report.frames)) + FactRow("call budget", gauge_host::CallTimeText(report.budget_seconds)) +
           FactRow("wall time", NumberText(report.wall_seconds, 3) + " s" + speed) + "</table>";
}

// Rows follow report.routines in order; as FlyFlight's Summarise fills it, the whole frame comes
// first and then each timed routine.
std::string RoutineTable(const SoakReport& report) {
    std::string table =
        "<table class=\"routines\"><thead><tr><th>routine</th><th class=\"number\">calls</th>"
        "<th class=\"number\">median</th><th class=\"number\">99th percentile</th><th class=\"number\">99.9th percentile</th>"
        "<th class=\"number\">maximum</th><th class=\"number\">the module's hitches</th>"
        "<th class=\"number\">the machine's hitches</th></tr></thead><tbody>";
    for (const CallTimes& routine : report.routines) {
        // Cells default to the right-aligned number class; the module's-hitches cell also gets a
        // second class so that the style sheet can pick it out.
        const auto cell = [](const std::string& text, const char* kind = "number") {
            return std::string("<td class=\"") + kind + "\">" + text + "</td>";
        };
        // A row whose routine hitched through the module's own fault gets class hitched, which
        // turns its module-hitches cell red and bold.
        table += std::string("<tr") + (routine.module_hitches > 0 ? " class=\"hitched\"" : "") + "><th>" +
                 ModuleText(routine.routine) + "</th>" + cell(Whole(routine.calls)) +
                 cell(gauge_host::CallTimeText(routine.median_seconds)) + cell(gauge_host::CallTimeText(routine.p99_seconds)) +
                 cell(gauge_host::CallTimeText(routine.p999_seconds)) + cell(gauge_host::CallTimeText(routine.max_seconds)) +
                 cell(Whole(routine.module_hitches), "number module-hitches") + cell(Whole(routine.machine_hitches)) +
                 "</tr>";
    }
    return table + "</tbody></table>";
}

std::string GrowthTable(const SoakReport& report) {
    // With no samples the page says so. With samples but no fitted growth the section is left out
    // entirely and prints nothing.
    if (report.samples.empty()) return "<p>No sample of the process's resources was taken.</p>";
    if (report.growth.empty()) return "";
    std::string table = "<table class=\"growth\"><thead><tr><th>resource</th><th class=\"number\">growth per hour</th>"
                        "<th class=\"number\">noise per hour</th><th>a 2 GiB address space used up after</th></tr>"
                        "</thead><tbody>";
    for (const ResourceGrowth& growth : report.growth) {
        // A resource this program does not measure (a report made elsewhere) is told as a count.
        const MeasuredResource* resource = FindMeasuredResource(growth.resource);
        // A known resource is shown in its own unit through AmountText; an unknown one falls back
        // to a bare number with three significant figures.
        const auto amount = [&](double value) { return resource ? AmountText(*resource, value) : NumberText(value, 3); };
        // The exhaustion cell is left blank when the fit gives no hours, for example when the
        // resource is not growing.
        table += "<tr><th>" + MarkupText(growth.resource) + "</th><td class=\"number\">" + amount(growth.per_hour) +
                 "</td><td class=\"number\">" + amount(growth.noise) + "</td><td>" +
                 (growth.hours_to_exhaustion ? HoursText(*growth.hours_to_exhaustion) : "") + "</td></tr>";
    }
    return table + "</tbody></table>";
}

std::string CallTimePlots(const SoakReport& report) {
    std::string plots = "<div class=\"plots\">";
    // One SVG per routine in table order; CallTimesPlot returns an empty string for a routine with
    // no calls, so that routine gets no plot.
    for (const CallTimes& routine : report.routines) plots += CallTimesPlot(routine, report.budget_seconds);
    return plots + "</div>";
}

// The hitches' list, folded (a few hundred rows would push the rest of the page away); a browser
// unfolds it without a script.
std::string HitchList(const SoakReport& report) {
    if (report.hitches.empty()) return "<p>No call went over the budget.</p>";
    // The count in the summary is the number of hitches listed, which FlyFlight caps at 300; any
    // hitches beyond the cap are told in the paragraph below the fold.
    std::string list = "<details><summary>The first " + Whole(report.hitches.size()) +
                       " hitches along the flight</summary><table class=\"hitches\"><thead><tr>"
                       "<th class=\"number\">flight time</th><th>routine</th><th class=\"number\">call time</th>"
                       "<th class=\"number\">run again</th><th>whose</th></tr></thead><tbody>";
    // Rows keep the order the hitches were recorded, which is flight-time order.
    for (const Hitch& hitch : report.hitches)
        list += "<tr><td class=\"number\">" + FlightTimeText(hitch.flight_seconds) + "</td><td>" +
                ModuleText(hitch.routine) + "</td><td class=\"number\">" + gauge_host::CallTimeText(hitch.seconds) +
                "</td><td class=\"number\">" + gauge_host::CallTimeText(hitch.repeat_seconds) + "</td><td>" +
                (hitch.modules ? "the module's" : "the machine's") + "</td></tr>";
    list += "</tbody></table></details>";
    // The extra line appears only when the listing cap was reached.
    if (report.hitches_not_listed > 0)
        list += "<p>" + Whole(report.hitches_not_listed) + " more hitches along the flight are not listed.</p>";
    return list;
}

}  // namespace

// The page takes no input beyond the report, so the same report always gives the same page.
std::string SoakHtml(const SoakReport& report) {
    // The gauge name is escaped once and used in both the title and the heading.
    const std::string gauge = ModuleText(report.gauge);
    // The memory, system-objects and hitches plots may each return an empty string when there are
    // no samples or no hitches, so the plots block can be empty while its heading remains.
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"/><title>Soak of " + gauge +
           "</title><style>" + kStyle + "</style></head><body><h1>Soak of " + gauge + "</h1>" + Verdict(report) +
           Findings(report) + "<section id=\"flight\"><h2>The flight</h2>" + Facts(report) +
           "</section><section id=\"along-the-flight\"><h2>Along the flight</h2><div class=\"plots\">" +
           MemoryPlot(report) + SystemObjectsPlot(report) + HitchesPlot(report) + "</div>" + GrowthTable(report) +
           HitchList(report) + "</section><section id=\"call-times\"><h2>Call times</h2>" + RoutineTable(report) +
           CallTimePlots(report) + "</section></body></html>\n";
}

}  // namespace gauge_preview
