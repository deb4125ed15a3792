#include "tools/preview/soak/soak_command.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>

#include "host/checks/check_run.h"
#include "host/core/module_activity.h"
#include "host/guard/process_guard.h"
#include "host/loading/module_library.h"
#include "host/session/module_threads.h"
#include "host/trace/call_trace.h"
#include "tools/preview/soak/resource_growth.h"
#include "tools/preview/soak/soak_flight.h"
#include "tools/preview/soak/soak_html.h"
#include "tools/preview/soak/soak_report_writers.h"
#include "tools/preview/soak/soak_units.h"
#include "tools/preview/soak/soak_verdict.h"
#include "tools/preview/validation/check_report.h"

namespace gauge_preview {

namespace {

// In the worker: the module checked and installed as every command gets it, then loaded afresh,
// so that the flight starts from the state the module is in just loaded; flown; unloaded; reported.
int FlyAndReport(const SoakOptions& options, std::uint64_t seed) {
    std::unique_ptr<gauge_host::ModuleLibrary> module;
    {
        gauge_host::InstalledGauge installed = gauge_host::InstallCheckedGauge(options.module, options.gauge_name);
        installed.host->Kill();
        installed.host.reset();
        module = std::move(installed.module);
    }
    module->Unload();
    module = std::make_unique<gauge_host::ModuleLibrary>(gauge_host::ModuleFile::Read(options.module));

    const bool tell = isatty(2);
    const double started = gauge_host::TraceClock();
    const auto progress = [&](double flown) {
        if (!tell) return;
        const double seconds = gauge_host::TraceClock() - started;
        std::fprintf(stderr, "\rsoak: %s of %s flown, %.0f frames/s   ", FlightTimeText(flown).c_str(), FlightTimeText(options.flight_seconds).c_str(),
                     seconds > 0 ? flown * options.rate / seconds : 0.0);
    };
    SoakReport report = FlyFlight(*module, {options.gauge_name, options.flight_seconds, options.rate, seed, options.budget_seconds}, progress);
    report.wall_seconds = gauge_host::TraceClock() - started;
    if (tell) std::fprintf(stderr, "\n");
    // A thread the module started and never ended would run on in code no longer there: while one
    // runs, the module stays loaded until the worker ends, as a host keeps its panel's modules.
    if (gauge_host::ModuleThreadsRunning(module->image(), true).empty()) module->Unload();
    else gauge_host::KeepModulesLoadedUntilExit();

    report.module = options.module;
    report.growth = FitResourceGrowth(report.samples);
    JudgeCallTimes(report, report.findings);
    JudgeResourceGrowth(report.growth, report.findings);
    report.status = SoakStatus(report.findings);
    const bool written = PutReport(options.out_path, [&](std::ostream& out) {
        if (options.format == SoakFormat::Json) WriteSoakJson(report, out);
        else if (options.format == SoakFormat::Html) out << SoakHtml(report);
        else WriteSoakText(report, out);
    });
    return written ? report.status : 1;
}

}  // namespace

int Soak(const SoakOptions& options) {
    const std::uint64_t seed = options.seed ? *options.seed : static_cast<std::uint64_t>(gauge_host::TraceClock() * 1e6);
    gauge_host::GuardedCommand flight;
    flight.run = [&](const gauge_host::WorkerStart&) {
        return RunTellingRefusals(options.module, [&] {
            if (!options.trace_path.empty()) gauge_host::TraceTo(options.trace_path);
            return FlyAndReport(options, seed);
        });
    };
    // A flight the module brought down is not flown again: the guard's line is the verdict.
    flight.on_worker_down = [](const gauge_host::WorkerDown&) { return gauge_host::AfterWorkerDown::Stop; };
    // The trace is begun and ended by the parent: it outlives a worker the module brings down.
    if (!options.trace_path.empty()) {
        flight.prepare = [&](std::span<unsigned char>) { gauge_host::StartTrace(options.trace_path); };
        flight.finish = [&](int status, std::span<const unsigned char>) {
            gauge_host::CloseTrace(options.trace_path, "gauge_preview");
            return status;
        };
    }
    return gauge_host::RunGuarded("gauge_preview", options.module, options.time_limit_seconds, flight);
}

}  // namespace gauge_preview
