// The checks of the behaviour phase: the gauge driven through its life as a host drives it for
// hours, every call watched (recording_host.h). One sweep serves most of them: install, the frame
// routines, every element callback for every value class of every variable it reads, in each x87
// precision the host may leave, every mouse handler at every row and column of its rectangle and
// just outside it, kill, each call judged by the call rules (call_rules.h); it makes only the parts
// the checks of the run need (RunNeeds). The lifecycle and cost checks drive sequences of their own.
#pragma once

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/checks/call_times.h"
#include "host/checks/check_result.h"
#include "host/core/check_registry.h"
#include "host/loading/module_library.h"

namespace gauge_host {

// The values each variable a callback reads is set to, by the sweep and by random sessions: the
// ordinary, the edges of a lever's range, the far ends of a double, and what is not a number at all.
inline constexpr double kValueClasses[] = {0.0, -0.0, 1.0, -1.0, 16383.0, -16383.0, 1e9, -1e9,
                                           std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
                                           std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
                                           std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                           std::numeric_limits<double>::quiet_NaN()};

struct BehaviourOptions {
    double call_budget_seconds = 0.001;  // a call over it is a warning: a host redraws many times a second
};

// Every finding of a host's own sequence is a finding of the check that drove it, naming the rule
// broken where that is another.
Findings AsFindingsOf(Check check, const Findings& found);

class BehaviourRun {
public:
    // `module` is the loaded module; `reload` unloads it and loads it again from its file,
    // returning the new one. `needs` (RunNeeds) says what of the sweep the checks made need, and
    // whether the callbacks' results just after an install are taken first, before these checks
    // drive the gauge. `earlier` are the findings of hosts that drove the module before this run
    // (the install phase's): what they found changed of the records is the sweep's to tell, since
    // a host watches each change once, the first time it finds it.
    BehaviourRun(ModuleLibrary& module, std::function<ModuleLibrary&()> reload, BehaviourOptions options, std::uint8_t needs,
                 const Findings& earlier = {});
    ~BehaviourRun();
    BehaviourRun(const BehaviourRun&) = delete;
    BehaviourRun& operator=(const BehaviourRun&) = delete;

    // The findings of the sweep, each tagged with the check whose rule it breaks; made once.
    const Findings& SweepFindings();
    // The host's own sequences, each giving the findings of what it drove.
    Findings KillBeforeInstall();
    Findings InstallTwice();
    Findings Cycles();
    Findings TableSwap();
    Findings Thread();
    Findings CallBudget();
    Findings MemoryGrowth();
    Findings Reload();
    // The service calls the module made outside the host's calls so far, once its clean-up code has
    // run while watched: the module is unloaded and loaded again where no reload has yet, unless a
    // thread of its own still runs.
    Findings OutsideHostCalls();

    // The module unloaded and loaded again, once for the checks that need it: lifecycle.reload
    // judges the new load, unload.process-state the unload. Every later check drives the new load.
    ModuleLibrary& Reloaded();

    // The time of every call made by the checks so far, per routine.
    std::vector<RoutineTimes> Times() const;

private:
    template <class Sequence>
    Findings OnEachGauge(Sequence sequence);
    void KeepTimes(const std::map<std::string, std::vector<double>>& seconds);

    ModuleLibrary* module_;
    std::function<ModuleLibrary&()> reload_;
    BehaviourOptions options_;
    std::uint8_t needs_;
    bool reloaded_ = false;
    std::unique_ptr<Findings> sweep_;
    Findings records_changed_before_sweep_;  // by hosts before the sweep's: the sweep's findings
    std::vector<std::vector<double>> initial_;  // per gauge: its callbacks' results just after install
    std::map<std::string, CallTimeTally> times_;  // per routine, summarised as the soak summarises a flight
};

}  // namespace gauge_host
