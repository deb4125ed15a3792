#include "tools/preview/soak/resource_growth.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include "host/core/text_format.h"
#include "tools/preview/soak/soak_units.h"

namespace gauge_preview {

namespace {

using gauge_host::ProcessResources;

// The first minutes of a flight fill the host's and the system's caches; the line is fitted after.
constexpr double kSettleSeconds = 10 * 60;
constexpr double kSecondsPerHour = 3600;
// A 32-bit host's user address space.
constexpr double kAddressSpaceBytes = 2 * 1024.0 * kMebibyte;
// A failure where memory would be used up within a day's flight.
constexpr double kFailureHours = 24;

// What sound gauges' flights move memory by, per flight hour. The quadrant and ammeter modules
// flown three simulated hours at 20 frames a second (every frame routine and callback, a press
// each second, samples every simulated minute) moved private bytes and address space by 0 bytes
// on both targets: 8.9 MiB private and 15.9 MiB of address space throughout on Linux under qemu,
// 5.6 MiB and 1.5 GiB (reserved by Wine and the emulator) under Wine. What is allowed is the
// allocators' growth in steps (a heap grows by a hundred KiB or more at a time), which one step in
// a short flight's fitted minutes turns into mebibytes an hour; a module that keeps 60 bytes a
// frame grows past it.
constexpr double kMemoryNoisePerHour = 4 * kMebibyte;
// An object a sound gauge opens once and keeps (a cache, a font) steps a three-hour flight's line
// by half an object an hour; a module that keeps one more each hour is the least told.
constexpr double kObjectNoisePerHour = 1;

const MeasuredResource kResources[] = {
    {"private bytes", [](const ProcessResources& r) { return std::optional<double>(r.private_bytes); }, true, kMemoryNoisePerHour, ""},
    {"address space", [](const ProcessResources& r) { return std::optional<double>(r.address_space_bytes); }, true, kMemoryNoisePerHour, ""},
    {"threads", [](const ProcessResources& r) { return std::optional<double>(r.threads); }, false, kObjectNoisePerHour,
     "threads started and never ended"},
    {"handles", [](const ProcessResources& r) { return r.handles ? std::optional<double>(*r.handles) : std::nullopt; }, false,
     kObjectNoisePerHour, "handles opened and never closed"},
    {"GDI objects", [](const ProcessResources& r) { return r.gdi_objects ? std::optional<double>(*r.gdi_objects) : std::nullopt; }, false,
     kObjectNoisePerHour, "GDI objects made and never deleted"},
    {"open files", [](const ProcessResources& r) { return r.open_files ? std::optional<double>(*r.open_files) : std::nullopt; }, false,
     kObjectNoisePerHour, "files opened and never closed"},
};

bool IsMemory(const ResourceGrowth& growth) {
    const MeasuredResource* resource = FindMeasuredResource(growth.resource);
    return resource != nullptr && resource->memory;
}

// "address space grows", "private bytes grow".
std::string Grows(const std::string& resource) { return resource + (resource == "address space" ? " grows" : " grow"); }

// The least-squares slope of value over time, per second.
double Slope(const std::vector<double>& seconds, const std::vector<double>& values) {
    const double count = static_cast<double>(seconds.size());
    double mean_seconds = 0, mean_value = 0;
    for (std::size_t i = 0; i < seconds.size(); ++i) {
        mean_seconds += seconds[i] / count;
        mean_value += values[i] / count;
    }
    double covariance = 0, variance = 0;
    for (std::size_t i = 0; i < seconds.size(); ++i) {
        covariance += (seconds[i] - mean_seconds) * (values[i] - mean_value);
        variance += (seconds[i] - mean_seconds) * (seconds[i] - mean_seconds);
    }
    return variance > 0 ? covariance / variance : 0;
}

}  // namespace

std::span<const MeasuredResource> MeasuredResources() { return kResources; }

const MeasuredResource* FindMeasuredResource(const std::string& name) {
    for (const MeasuredResource& resource : kResources)
        if (name == resource.name) return &resource;
    return nullptr;
}

std::string AmountText(const MeasuredResource& resource, double amount) {
    if (resource.memory) return MebibyteText(amount);
    return gauge_host::NumberText(std::fabs(amount) < 10 ? std::round(amount * 10) / 10 : std::round(amount), 15);
}

std::vector<ResourceGrowth> FitResourceGrowth(const std::vector<ResourceSample>& samples) {
    // The samples after the first ten minutes; a flight too short for two of them is fitted whole.
    std::vector<const ResourceSample*> fitted;
    for (const ResourceSample& sample : samples)
        if (sample.flight_seconds >= kSettleSeconds) fitted.push_back(&sample);
    if (fitted.size() < 2) {
        fitted.clear();
        for (const ResourceSample& sample : samples) fitted.push_back(&sample);
    }
    std::vector<ResourceGrowth> growth;
    if (fitted.size() < 2) return growth;
    for (const MeasuredResource& resource : kResources) {
        std::vector<double> seconds, values;
        for (const ResourceSample* sample : fitted)
            if (const std::optional<double> value = resource.value(sample->resources)) {
                seconds.push_back(sample->flight_seconds);
                values.push_back(*value);
            }
        // A figure the system does not give is no growth to judge.
        if (values.size() < 2) continue;
        ResourceGrowth line;
        line.resource = resource.name;
        line.per_hour = Slope(seconds, values) * kSecondsPerHour;
        line.noise = resource.noise_per_hour;
        // The module's growth alone against a host's whole address space: what this tool's own
        // process holds (under Wine, most of it reserved by the loader and the emulator) is not
        // what the host's holds, and would make one leak's verdict differ between targets.
        if (resource.memory && line.per_hour > line.noise) line.hours_to_exhaustion = kAddressSpaceBytes / line.per_hour;
        growth.push_back(line);
    }
    return growth;
}

void JudgeResourceGrowth(const std::vector<ResourceGrowth>& growth, std::vector<SoakFinding>& findings) {
    // Memory is told once, by the figure that uses up the address space soonest.
    const ResourceGrowth* memory = nullptr;
    for (const ResourceGrowth& line : growth)
        if (IsMemory(line) && line.per_hour > line.noise &&
            (memory == nullptr || line.hours_to_exhaustion.value_or(std::numeric_limits<double>::infinity()) <
                                      memory->hours_to_exhaustion.value_or(std::numeric_limits<double>::infinity())))
            memory = &line;
    if (memory != nullptr) {
        const double hours = memory->hours_to_exhaustion.value_or(std::numeric_limits<double>::infinity());
        const bool fails = hours <= kFailureHours;
        std::string text = Grows(memory->resource) + " by " + MebibyteText(memory->per_hour) + " per flight hour";
        if (!fails) text += ", past the " + MebibyteText(memory->noise) + " of sound gauges";
        if (std::isfinite(hours)) text += ": a 2 GiB address space is used up after " + HoursText(hours);
        findings.push_back({fails ? SoakSeverity::Failure : SoakSeverity::Warning, text});
    }
    for (const ResourceGrowth& line : growth) {
        const MeasuredResource* resource = FindMeasuredResource(line.resource);
        if (resource == nullptr || resource->memory || line.per_hour <= line.noise) continue;
        findings.push_back({SoakSeverity::Warning,
                            Grows(line.resource) + " by " + AmountText(*resource, line.per_hour) + " per flight hour: " + resource->cause});
    }
}

}  // namespace gauge_preview
