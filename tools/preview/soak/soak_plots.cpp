#include "tools/preview/soak/soak_plots.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

#include "host/core/text_format.h"
#include "tools/preview/soak/resource_growth.h"
#include "tools/preview/soak/soak_units.h"
#include "tools/preview/soak/svg_plot.h"

namespace gauge_preview {

namespace {

using gauge_host::CallTimes;
using gauge_host::kFirstBinSeconds;
using gauge_host::kTimeBins;
using gauge_host::kTimeBinsPerDecade;
using gauge_host::ProcessResources;


std::string Count(double value) { return gauge_host::NumberText(value, 10); }

PlotAxis FlightTimeAxis(const SoakReport& report) {
    const FlightTimeUnit unit = FlightTimeUnitFor(report.flight_seconds);
    return {0, report.flight_seconds / unit.seconds, false, std::string("flight time (") + unit.name + ")", Count};
}

// A linear axis from 0 to a little above the largest value, so the top line does not run along
// the frame.
PlotAxis FromZeroTo(double largest, std::string label) { return {0, largest * 1.1, false, std::move(label), Count}; }

PlotAxis CallTimeAxis(double low, double high, std::string label) {
    return {low, high, true, std::move(label), gauge_host::CallTimeText};
}

// One resource's samples as points of flight time (in the axis's unit) and value, leaving out the
// samples where the system gave no figure.
template <typename Figure>
std::vector<PlotPoint> Samples(const SoakReport& report, Figure figure) {
    const double unit = FlightTimeUnitFor(report.flight_seconds).seconds;
    std::vector<PlotPoint> points;
    for (const ResourceSample& sample : report.samples)
        if (const std::optional<double> value = figure(sample.resources))
            points.push_back({sample.flight_seconds / unit, *value});
    return points;
}

double Largest(const std::vector<PlotPoint>& points) {
    double largest = 0;
    for (const PlotPoint& point : points) largest = std::max(largest, point.y);
    return largest;
}

// Bin 0 holds every call faster than the first bin's edge; bin b (from 1) the calls from
// kFirstBinSeconds x 10^((b - 1) / kTimeBinsPerDecade) up to the next edge; the last bin
// everything slower too. Bin 0 is drawn a bin wide below the first edge, the last one up to its
// edge.
double BinLowerEdge(int bin) { return kFirstBinSeconds * std::pow(10.0, (bin - 1.0) / kTimeBinsPerDecade); }

// The line of each measured resource of one kind (memory in MiB, or counts), as the samples give it;
// a resource the system does not give has none.
std::vector<std::pair<PlotSeries, std::vector<PlotPoint>>> ResourceLines(const SoakReport& report, bool memory) {
    std::vector<std::pair<PlotSeries, std::vector<PlotPoint>>> lines;
    for (const MeasuredResource& resource : MeasuredResources()) {
        if (resource.memory != memory) continue;
        std::vector<PlotPoint> points = Samples(report, [&](const ProcessResources& resources) {
            const std::optional<double> value = resource.value(resources);
            return value && memory ? std::optional<double>(*value / kMebibyte) : value;
        });
        std::string style = resource.name;
        for (char& letter : style) letter = letter == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
        lines.push_back({{style, resource.name}, std::move(points)});
    }
    return lines;
}

std::string ResourcePlot(const SoakReport& report, bool memory, const char* title, const char* unit, const char* style) {
    const auto lines = ResourceLines(report, memory);
    if (report.samples.empty()) return "";
    double largest = 0;
    for (const auto& [series, points] : lines) largest = std::max(largest, Largest(points));
    SvgPlot plot(title, FlightTimeAxis(report), FromZeroTo(largest, unit));
    for (const auto& [series, points] : lines) plot.Line(points, series);
    return plot.Svg(style);
}

}  // namespace

std::string MemoryPlot(const SoakReport& report) { return ResourcePlot(report, true, "Memory over the flight", "MiB", "memory"); }

std::string SystemObjectsPlot(const SoakReport& report) {
    return ResourcePlot(report, false, "Threads and system objects", "count", "system-objects");
}

std::string CallTimesPlot(const CallTimes& routine, double budget_seconds) {
    if (routine.calls == 0) return "";
    std::uint64_t most = 0;
    for (std::uint64_t count : routine.histogram) most = std::max(most, count);
    // Counts in decades from just under one call, so a bin of a single call still shows.
    SvgPlot plot(routine.routine + ": call times", CallTimeAxis(BinLowerEdge(0), BinLowerEdge(kTimeBins), "call time"),
                 {0.5, std::max(most * 2.0, 10.0), true, "calls", Count});
    for (int bin = 0; bin < kTimeBins && bin < static_cast<int>(routine.histogram.size()); ++bin)
        if (routine.histogram[bin] > 0)
            plot.Bar(BinLowerEdge(bin), BinLowerEdge(bin + 1), static_cast<double>(routine.histogram[bin]), {"calls", "calls"});
    if (budget_seconds > 0) plot.LevelAtX(budget_seconds, {"budget", "budget " + gauge_host::CallTimeText(budget_seconds)});
    return plot.Svg("call-times");
}

std::string HitchesPlot(const SoakReport& report) {
    if (report.hitches.empty()) return "";
    const double unit = FlightTimeUnitFor(report.flight_seconds).seconds;
    std::vector<PlotPoint> modules, machines;
    const double budget = report.budget_seconds > 0 ? report.budget_seconds : kFirstBinSeconds;
    double slowest = budget;
    for (const Hitch& hitch : report.hitches) {
        (hitch.modules ? modules : machines).push_back({hitch.flight_seconds / unit, hitch.seconds});
        slowest = std::max(slowest, hitch.seconds);
    }
    // From a decade under the budget, so the budget's level stands clear of the frame's foot.
    const double lowest = std::pow(10.0, std::floor(std::log10(budget)) - 1);
    const double highest = std::pow(10.0, std::ceil(std::log10(slowest * 1.5)));
    SvgPlot plot("Hitches along the flight", FlightTimeAxis(report), CallTimeAxis(lowest, highest, "call time"));
    if (report.budget_seconds > 0) plot.LevelAtY(budget, {"budget", "budget " + gauge_host::CallTimeText(budget)});
    plot.Points(machines, {"machines", "the machine's: quick when run again"});
    plot.Points(modules, {"modules", "the module's: slow again"});
    return plot.Svg("hitches");
}

}  // namespace gauge_preview
