#include "host/checks/behaviour_checks.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "host/checks/call_rules.h"
#include "host/checks/check_table.h"
#include "host/checks/lifecycle_counts.h"
#include "host/checks/loaded_gauges.h"
#include "host/checks/timed_calls.h"
#include "host/records/module_records.h"
#include "host/checks/process_resources.h"
#include "host/session/module_threads.h"
#include "host/session/recording_host.h"
#include "host/session/stray_service_calls.h"
#include "host/core/text_format.h"
#include "host/call/x87_control.h"

namespace gauge_host {

namespace {

// More variables than this are each swept alone, the others at 0, rather than in every combination.
constexpr std::size_t kMostVariablesCombined = 3;
// A rectangle's rows or columns beyond this are sampled evenly rather than each pointed at.
constexpr std::int32_t kMostPointsPerAxis = 256;
constexpr int kTimedCalls = 3;
constexpr double kMemoryGrowthBytes = 1 << 20;

// The offsets along one side of a rectangle a handler is pointed at: just outside it on both
// sides, and every row or column (sampled evenly where there are very many).
std::vector<std::int32_t> Axis(std::int32_t length) {
    std::vector<std::int32_t> points{-1};
    const std::int32_t step = std::max(1, length / kMostPointsPerAxis);
    for (std::int32_t at = 0; at < length; at += step) points.push_back(at);
    if (length > 0 && points.back() != length - 1) points.push_back(length - 1);
    points.push_back(length);
    return points;
}

const PixelPos kExtremePoints[] = {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MAX},
                                   {INT32_MAX, INT32_MIN}, {0, INT32_MIN},         {0, INT32_MAX}};

// Findings of one kind for one routine are many where one input breaks a rule: the first is told
// with its input, and the count of the others.
class FindingTally {
public:
    void Add(Check check, const std::string& routine, std::string text) {
        auto [entry, added] = first_.try_emplace({check, routine}, Entry{std::move(text), 0});
        if (!added) ++entry->second.more;
        else order_.push_back({check, routine});
    }
    void MoveInto(Findings& findings) {
        for (const auto& key : order_) {
            const Entry& entry = first_.at(key);
            findings.push_back({key.first, entry.text + (entry.more > 0 ? " (and " + std::to_string(entry.more) + " more inputs like it)" : "")});
        }
    }

private:
    struct Entry {
        std::string text;
        std::size_t more;
    };
    std::map<std::pair<Check, std::string>, Entry> first_;
    std::vector<std::pair<Check, std::string>> order_;
};

// Every value combination of the variables a callback reads.
std::vector<std::vector<std::pair<std::uint32_t, double>>> InputCombinations(const std::vector<std::uint32_t>& variables) {
    std::vector<std::vector<std::pair<std::uint32_t, double>>> combinations;
    if (variables.empty()) return {{}};
    if (variables.size() > kMostVariablesCombined) {
        for (std::uint32_t swept : variables)
            for (double value : kValueClasses) {
                std::vector<std::pair<std::uint32_t, double>> combination;
                for (std::uint32_t variable : variables) combination.push_back({variable, variable == swept ? value : 0.0});
                combinations.push_back(std::move(combination));
            }
        return combinations;
    }
    std::vector<std::size_t> index(variables.size(), 0);
    for (;;) {
        std::vector<std::pair<std::uint32_t, double>> combination;
        for (std::size_t i = 0; i < variables.size(); ++i) combination.push_back({variables[i], kValueClasses[index[i]]});
        combinations.push_back(std::move(combination));
        std::size_t digit = 0;
        while (digit < index.size() && ++index[digit] == std::size(kValueClasses)) index[digit++] = 0;
        if (digit == index.size()) return combinations;
    }
}

// The findings of a host that belong to the behaviour phase.
void TakeBehaviourFindings(RecordingHost& host, Findings& findings) {
    for (const Finding& finding : host.contract_breaks())
        if (Info(finding.check).phase == CheckPhase::Behaviour) findings.push_back(finding);
}

// What a lifecycle sequence must leave, as the rows kept through the sequences say (how each call
// uses the services is the sweep's).
void TakeLifecycleFindings(RecordingHost& host, Findings& findings) {
    for (const Finding& finding : host.contract_breaks())
        if (Info(finding.check).kept_through_sequences) findings.push_back(finding);
}

// Each gauge of the loaded module, read in place: its header and its name.
struct LoadedGauge {
    GaugeHeader* header;
    std::string name;
};

std::vector<LoadedGauge> LoadedGauges(ModuleLibrary& module) {
    std::vector<LoadedGauge> gauges;
    for (const GaugeRecords& gauge : ReadLoadedRecords(module).gauges)
        gauges.push_back({reinterpret_cast<GaugeHeader*>(gauge.header_address), gauge.name});
    return gauges;
}

// Makes a call into the module as it stands; the call budget makes each of its calls through the
// hitch rule instead.
struct MakeCall {
    void operator()(const std::function<void()>& call) const { call(); }
};

// Every element callback of the installed gauge, in tree order, as a host asks for a frame's
// values: their results.
template <class Make = MakeCall>
std::vector<double> CallEveryCallback(RecordingHost& host, Make make = {}) {
    std::vector<double> results;
    for (const ElementRecord& element : host.WalkElements().elements)
        if (HasCallback(element)) make([&] { results.push_back(CallCallbackOf(host, element)); });
    return results;
}

// The handler of every child of the registered mouse list, once, at the point `point_in` gives
// for the child's box.
template <class PointIn, class Make = MakeCall>
void CallEveryHandler(RecordingHost& host, PointIn point_in, Make make = {}) {
    if (host.registered_mouse_areas() == nullptr) return;
    for (const MouseRecord& child : host.WalkRegisteredMouseList().records)
        if (child.area.kind == kChild) make([&] { host.CallHandler(child, point_in(child.area.box)); });
}

// What a host found changed of the records the module's calls (or its start-up code) wrote.
void TakeRecordChanges(const Findings& found, Findings& findings) {
    for (const Finding& finding : found)
        if (finding.check == Check::RecordsUnchanged) findings.push_back(finding);
}

// The callbacks' results just after an install, at every variable 0: the state a module starts in.
// What the host found changed of the records goes to `record_changes`.
std::vector<double> InitialResults(ModuleLibrary& module, const LoadedGauge& gauge, Findings& record_changes) {
    RecordingHost host(module, *gauge.header);
    host.Install();
    std::vector<double> results = CallEveryCallback(host);
    host.Kill();
    TakeRecordChanges(host.contract_breaks(), record_changes);
    return results;
}

}  // namespace

Findings AsFindingsOf(Check check, const Findings& found) {
    Findings findings;
    for (const Finding& finding : found)
        findings.push_back({check, finding.check == check ? finding.text : std::string(CheckId(finding.check)) + ": " + finding.text});
    return findings;
}

BehaviourRun::BehaviourRun(ModuleLibrary& module, std::function<ModuleLibrary&()> reload, BehaviourOptions options, std::uint8_t needs,
                           const Findings& earlier)
    : module_(&module), reload_(std::move(reload)), options_(options), needs_(needs) {
    TakeRecordChanges(earlier, records_changed_before_sweep_);
    if (needs_ & kInitialResults)
        for (const LoadedGauge& gauge : LoadedGauges(*module_))
            initial_.push_back(InitialResults(*module_, gauge, records_changed_before_sweep_));
}

BehaviourRun::~BehaviourRun() = default;

void BehaviourRun::KeepTimes(const std::map<std::string, std::vector<double>>& seconds) {
    for (const auto& [routine, times] : seconds) {
        CallTimeTally& tally = times_.try_emplace(routine, routine).first->second;
        for (double call : times) tally.Add(call);
    }
}

std::vector<RoutineTimes> BehaviourRun::Times() const {
    std::vector<RoutineTimes> times;
    for (const auto& [routine, tally] : times_) {
        if (tally.calls() == 0) continue;
        const CallTimes summary = tally.Summary();
        times.push_back({routine, static_cast<std::size_t>(summary.calls), summary.median_seconds, summary.max_seconds});
    }
    return times;
}

const Findings& BehaviourRun::SweepFindings() {
    if (sweep_) return *sweep_;
    auto findings = std::make_unique<Findings>(records_changed_before_sweep_);
    for (const LoadedGauge& gauge : LoadedGauges(*module_)) {
        RecordingHost host(*module_, *gauge.header);
        host.WatchModuleThreads();
        FindingTally tally;
        host.CallInitRoutine();
        host.Install();
        host.Query();
        host.Initialize();
        host.Update();
        host.Generate(0);
        host.Draw();
        const std::vector<std::uint32_t> bound = host.bound_variables();
        // Every callback with every value of what it reads; once as installed, and once more after
        // the handlers have had their clicks, which may change what a callback shows.
        const auto sweep_callbacks = [&] {
            for (const ElementRecord& element : host.WalkElements().elements) {
                if (!HasCallback(element)) continue;
                const VarBinding& input = element.type() == kNeedle ? reinterpret_cast<NeedleElement*>(element.address)->input_var
                                                                    : reinterpret_cast<IconElement*>(element.address)->input_var;
                const std::string routine = CallbackName(element);
                std::vector<std::uint32_t> variables = bound;
                if (input.var_id != 0 && std::find(variables.begin(), variables.end(), input.var_id) == variables.end())
                    variables.insert(variables.begin(), input.var_id);
                for (const auto& combination : InputCombinations(variables)) {
                    std::string inputs;
                    for (const auto& [variable, value] : combination) {
                        host.SetVariable(variable, value);
                        inputs += (inputs.empty() ? "variable " : ", variable ") + std::to_string(variable) + " = " + NumberText(value, 17);
                    }
                    const std::string at = routine + (inputs.empty() ? "" : " (" + inputs + ")");
                    CallAndJudgeCallback(host, element, at, (needs_ & kSweepCallbackPrecisions) != 0,
                                         [&](Finding finding) { tally.Add(finding.check, routine, std::move(finding.text)); });
                }
            }
        };
        if (needs_ & kSweepCallbacks) sweep_callbacks();
        if ((needs_ & kSweepHandlers) && host.registered_mouse_areas() != nullptr) {
            const MouseListWalk list = host.WalkRegisteredMouseList();
            for (const MouseRecord& child : list.records) {
                if (child.area.kind != kChild) continue;
                std::vector<PixelPos> points;
                for (std::int32_t y : Axis(child.area.box.height))
                    for (std::int32_t x : Axis(child.area.box.width)) points.push_back({x, y});
                points.insert(points.end(), std::begin(kExtremePoints), std::end(kExtremePoints));
                const std::string routine =
                    "the mouse handler of child record " + std::to_string((child.address - list.records.front().address) / sizeof(MouseArea));
                for (const PixelPos point : points) {
                    const auto events_at = [&](std::uint16_t precision) {
                        const std::size_t first = host.calls().size();
                        CalledWith(host, precision, [&] { return host.CallHandler(child, point); });
                        return EventsSince(host, first);
                    };
                    const std::vector<std::uint32_t> events = events_at(kX87Extended);
                    // A handler that answers the same point differently keeps state (a switch
                    // toggles): the precisions say nothing of it.
                    if (events_at(kX87Extended) != events || !(needs_ & kSweepHandlerPrecisions)) continue;
                    const std::string at = routine + " (point " + std::to_string(point.x) + ", " + std::to_string(point.y) + ")";
                    for (std::uint16_t precision : {kX87Double, kX87Single})
                        if (auto finding = JudgeHandlerPrecision(at, events, events_at(precision), precision))
                            tally.Add(finding->check, routine, std::move(finding->text));
                }
            }
        }
        if (needs_ & kSweepCallbacks) sweep_callbacks();
        host.Kill();
        host.CallDeinitRoutine();
        TakeBehaviourFindings(host, *findings);
        tally.MoveInto(*findings);
        KeepTimes(host.call_seconds());
    }
    sweep_ = std::move(findings);
    return *sweep_;
}

// Drives `sequence` on each gauge of the module with a host of its own, and takes what every
// sequence must leave; `sequence` adds findings of its own rules.
template <class Sequence>
Findings BehaviourRun::OnEachGauge(Sequence sequence) {
    Findings findings;
    for (const LoadedGauge& gauge : LoadedGauges(*module_)) {
        RecordingHost host(*module_, *gauge.header);
        sequence(host, findings);
        TakeLifecycleFindings(host, findings);
        KeepTimes(host.call_seconds());
    }
    return findings;
}

Findings BehaviourRun::KillBeforeInstall() {
    return OnEachGauge([](RecordingHost& host, Findings&) { host.Kill(); });
}

Findings BehaviourRun::InstallTwice() {
    return OnEachGauge([](RecordingHost& host, Findings&) {
        host.Install();
        host.Install();
        host.Draw();
        host.Kill();
    });
}

// Install and kill the gauge kLifecycleCycles times, the frames between them shuffled, with a seed
// of its own so that every run drives the same sequence.
Findings BehaviourRun::Cycles() {
    std::mt19937 random(20261212);
    return OnEachGauge([&](RecordingHost& host, Findings&) {
        for (int cycle = 0; cycle < kLifecycleCycles; ++cycle) {
            host.Install(static_cast<std::uint32_t>(cycle));
            int frames[] = {0, 1, 2, 3, 4};
            std::shuffle(std::begin(frames), std::end(frames), random);
            for (int frame : frames) {
                switch (frame) {
                    case 0: host.Query(); break;
                    case 1: host.Initialize(); break;
                    case 2: host.Update(); break;
                    case 3: host.Generate(static_cast<std::uint32_t>(random())); break;
                    case 4: host.Draw(); break;
                }
            }
            host.Kill();
            if (cycle % 100 == 99) {
                KeepTimes(host.call_seconds());
                host.ClearCallRecords();
            }
        }
    });
}

// The module reads the table's address from ImportTable at every call: after the host writes
// another table there, every service call goes to the new one.
Findings BehaviourRun::TableSwap() {
    return OnEachGauge([](RecordingHost& host, Findings& findings) {
        host.Install();
        host.UseServiceTable(1);
        std::size_t first = host.calls().size();
        host.Draw();
        CallEveryCallback(host);
        CallEveryHandler(host, [](const PixelRect&) { return PixelPos{0, 0}; });
        if (auto finding = JudgeServiceTable(std::span(host.calls()).subspan(first), 1)) findings.push_back(std::move(*finding));
        host.UseServiceTable(0);
        first = host.calls().size();
        host.Kill();
        if (JudgeServiceTable(std::span(host.calls()).subspan(first), 0))
            findings.push_back({Check::LifecycleTableSwap, "GaugeKill called the table the host had replaced"});
    });
}

Findings BehaviourRun::Thread() {
    return OnEachGauge([](RecordingHost& host, Findings&) {
        host.Install();
        host.StartAndEndThread();
        host.Draw();
        host.Kill();
    });
}

// Each routine, callback and handler called a few times as a host calls it, each call judged by the
// hitch rule (call_times.h): one over the budget is made again at once with the same inputs, and is
// the module's where it is slow again; a slow call the machine caused (another program, a page
// fault) is no finding.
Findings BehaviourRun::CallBudget() {
    Findings findings;
    for (const LoadedGauge& gauge : LoadedGauges(*module_)) {
        RecordingHost host(*module_, *gauge.header);
        CallTimeTallies timed(host, options_.call_budget_seconds);
        for (int i = 0; i < kTimedCalls; ++i) {
            // An install made again is made on a killed gauge, as the first was.
            timed.Make([&, again = false]() mutable {
                if (again) host.Kill();
                again = true;
                host.Install();
            });
            timed.Make([&] { host.Query(); });
            timed.Make([&] { host.Initialize(); });
            timed.Make([&] { host.Update(); });
            timed.Make([&] { host.Generate(0); });
            timed.Make([&] { host.Draw(); });
            const auto make_timed = [&](const std::function<void()>& call) { timed.Make(call); };
            CallEveryCallback(host, make_timed);
            CallEveryHandler(host, [](const PixelRect& box) { return PixelPos{box.width / 2, box.height / 2}; }, make_timed);
            // A kill made again is made on an installed gauge, as the first was.
            timed.Make([&, again = false]() mutable {
                if (again) host.Install();
                again = true;
                host.Kill();
            });
        }
        for (const CallTimeTally& tally : timed.tallies()) {
            const CallTimes times = tally.Summary();
            if (times.module_hitches == 0) continue;
            findings.push_back({Check::CostCallBudget, times.routine + ": " + std::to_string(times.module_hitches) + " of " +
                                                           std::to_string(times.calls) + " calls took over the budget of " +
                                                           CallTimeText(options_.call_budget_seconds) +
                                                           ", and again when made once more (the slowest " + CallTimeText(times.max_seconds) + ")"});
        }
        KeepTimes(host.call_seconds());
    }
    return findings;
}

// The process's memory after a first round of cycles, against that after a second: a module that
// keeps what it allocates grows with every cycle, where the host's own bookkeeping stays put.
Findings BehaviourRun::MemoryGrowth() {
    Findings findings;
    for (const LoadedGauge& gauge : LoadedGauges(*module_)) {
        RecordingHost host(*module_, *gauge.header);
        const auto cycles = [&](int count) {
            for (int cycle = 0; cycle < count; ++cycle) {
                host.Install();
                host.Draw();
                host.Kill();
                if (cycle % 100 == 99) host.ClearCallRecords();
            }
        };
        cycles(kLifecycleCycles / 2);
        const double before = MeasureProcessResources().private_bytes;
        cycles(kLifecycleCycles);
        const double grown = MeasureProcessResources().private_bytes - before;
        if (grown > kMemoryGrowthBytes)
            findings.push_back({Check::CostMemoryGrowth, "the process grew by " + NumberText(std::round(grown / 1024), 17) + " KiB over " +
                                                             std::to_string(kLifecycleCycles) + " install and kill cycles"});
    }
    return findings;
}

ModuleLibrary& BehaviourRun::Reloaded() {
    if (!reloaded_) module_ = &reload_();
    reloaded_ = true;
    return *module_;
}

// What the callbacks give just after an install, once the module is loaded again, against what
// they gave before this worker drove it: a module that starts from its initial state gives the same.
Findings BehaviourRun::Reload() {
    Findings findings;
    Reloaded();
    std::size_t index = 0;
    for (const LoadedGauge& gauge : LoadedGauges(*module_)) {
        // Only the results count here: what calls change of the records is the sweep's to tell.
        Findings record_changes;
        const std::vector<double> after = InitialResults(*module_, gauge, record_changes);
        if (index < initial_.size() && !std::equal(after.begin(), after.end(), initial_[index].begin(), initial_[index].end(), SameResult))
            findings.push_back({Check::LifecycleReload, "gauge \"" + PrintableText(gauge.name) +
                                                            "\": loaded again, its callbacks give other results just after install "
                                                            "than when it was first loaded"});
        ++index;
    }
    return findings;
}

// A module whose thread still runs is not unloaded here either (lifecycle.threads-end says why).
Findings BehaviourRun::OutsideHostCalls() {
    if (ModuleThreadsRunning(module_->image(), true).empty()) Reloaded();
    return StrayServiceCallFindings();
}

}  // namespace gauge_host
