// Soak reports made by hand, as a soak of a three-hour flight would fill one: every routine's call
// times with a histogram, a few hundred hitches, a sample of the process's resources every
// simulated minute and their growth. The same numbers every time (a fixed pseudo-random sequence).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/preview/soak/soak_report.h"

namespace soak_samples {

using gauge_host::CallTimes;
using gauge_preview::Hitch;
using gauge_preview::ResourceGrowth;
using gauge_preview::ResourceSample;
using gauge_preview::SoakFinding;
using gauge_preview::SoakReport;
using gauge_preview::SoakSeverity;

// A fixed sequence of numbers in [0, 1).
class Sequence {
public:
    double Next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state_ >> 11) / 9007199254740992.0;
    }

private:
    std::uint64_t state_ = 20261213;
};

// A routine's call times: most calls in the bin of `median_bin`, fewer in the bins above it, and
// `slow` calls in the bins of a few milliseconds.
inline CallTimes Routine(const std::string& name, std::uint64_t calls, int median_bin, std::uint64_t slow) {
    CallTimes routine;
    routine.routine = name;
    routine.calls = calls;
    std::uint64_t left = calls - slow;
    for (int bin = median_bin; bin < median_bin + 6 && left > 0; ++bin) {
        const std::uint64_t here = bin == median_bin + 5 ? left : left * 3 / 4;
        routine.histogram[bin] += here;
        left -= here;
    }
    if (slow > 0) {
        routine.histogram[13] += slow - slow / 3;  // 1 ms to 1.78 ms
        routine.histogram[16] += slow / 3;         // 5.62 ms to 10 ms
    }
    const auto edge = [](int bin) { return 1e-6 * std::pow(10.0, (bin - 1) / 4.0); };
    routine.median_seconds = edge(median_bin) * 1.3;
    routine.p99_seconds = edge(median_bin + 3);
    routine.p999_seconds = edge(median_bin + 4);
    routine.max_seconds = slow > 0 ? 0.0123 : edge(median_bin + 5);
    routine.module_hitches = slow / 2;
    routine.machine_hitches = slow - slow / 2;
    return routine;
}

// A three-hour flight at 20 frames a second of a gauge with a few dozen callbacks; a Windows
// flight samples handles and GDI objects, a Linux one open files.
inline SoakReport ThreeHourFlight(bool windows) {
    Sequence random;
    SoakReport report;
    report.module = windows ? "quadrant_gauge.dll" : "quadrant_gauge.so";
    report.gauge = "Varn Throttle Quadrant";
    report.seed = 7;
    report.flight_seconds = 3 * 3600;
    report.rate = 20;
    report.budget_seconds = 1e-3;
    report.frames = 216000;
    report.wall_seconds = 41.5;
    report.routines.push_back(Routine("frame", report.frames, 7, 40));
    for (const char* routine : {"GaugeQuery", "GaugeInitialize", "GaugeUpdate", "GaugeGenerate", "GaugeDraw"})
        report.routines.push_back(Routine(routine, report.frames, 3, std::string(routine) == "GaugeDraw" ? 30 : 0));
    for (int callback = 0; callback < 30; ++callback) {
        char name[64];
        std::snprintf(name, sizeof name, "the element callback at 0x%08x", 0x10003a20 + callback * 0x40);
        report.routines.push_back(Routine(name, report.frames, 2, callback % 7 == 0 ? 4 : 0));
    }
    for (int hitch = 0; hitch < 300; ++hitch) {
        const bool modules = random.Next() < 0.4;
        const double seconds = 1e-3 * (1.05 + random.Next() * (modules ? 14 : 3));
        report.hitches.push_back({random.Next() * report.flight_seconds, hitch % 3 == 0 ? "GaugeDraw" : "frame", seconds,
                                  modules ? seconds * 0.97 : 2e-4, modules});
    }
    report.hitches_not_listed = 46;
    for (int minute = 0; minute <= 180; ++minute) {
        ResourceSample sample;
        sample.flight_seconds = minute * 60.0;
        sample.resources.private_bytes = 24e6 + minute * 4096.0 + random.Next() * 200e3;
        sample.resources.address_space_bytes = 180e6 + minute * 8192.0;
        sample.resources.threads = minute < 2 ? 3 : 4;
        if (windows) {
            sample.resources.handles = 120 + minute / 30;
            sample.resources.gdi_objects = 40;
        } else {
            sample.resources.open_files = 9;
        }
        report.samples.push_back(sample);
    }
    report.growth = {{"private bytes", 245760, 400000, 8000.0}, {"address space", 491520, 1e6, 4000.0}, {"threads", 0, 0, {}}};
    report.findings = {{SoakSeverity::Warning, "GaugeDraw: 15 of 216000 calls over the 1 ms budget were the module's"}};
    return report;
}

}  // namespace soak_samples
