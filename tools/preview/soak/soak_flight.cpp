#include "tools/preview/soak/soak_flight.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "host/checks/call_rules.h"
#include "host/checks/check_table.h"
#include "host/checks/loaded_gauges.h"
#include "host/checks/timed_calls.h"
#include "host/records/mouse_dispatch.h"
#include "host/session/recording_host.h"
#include "tools/preview/soak/flight_inputs.h"
#include "tools/preview/soak/soak_units.h"

namespace gauge_preview {

namespace {

// The hitches listed one by one; the rest are counted.
constexpr std::size_t kMostHitchesListed = 300;
constexpr double kSecondsBetweenSamples = 60;

class Flight {
public:
    Flight(gauge_host::RecordingHost& host, double budget_seconds, SoakReport& report)
        : report_(report), timed_(host, budget_seconds), frame_("frame") {}

    // One call into the module, timed and judged; its hitch listed. A call that made none (a point
    // under no mouse area) counts nowhere.
    void Make(const std::function<void()>& call) {
        bool made = false;
        const gauge_host::TimedCall timed = timed_.Make(call, &made);
        if (!made) return;
        frame_seconds_ += timed.seconds;
        if (timed.owner == gauge_host::HitchOwner::Module) frame_owner_ = gauge_host::HitchOwner::Module;
        if (timed.owner == gauge_host::HitchOwner::Machine && frame_owner_ == gauge_host::HitchOwner::None) frame_owner_ = gauge_host::HitchOwner::Machine;
        if (timed.owner != gauge_host::HitchOwner::None) {
            if (report_.hitches.size() < kMostHitchesListed)
                report_.hitches.push_back({flight_seconds_, timed_.tallies()[timed.routine].routine(), timed.seconds, timed.repeat_seconds,
                                           timed.owner == gauge_host::HitchOwner::Module});
            else
                ++report_.hitches_not_listed;
        }
    }

    void BeginFrame(double flight_seconds) {
        flight_seconds_ = flight_seconds;
        frame_seconds_ = 0;
        frame_owner_ = gauge_host::HitchOwner::None;
    }
    void EndFrame() {
        frame_.Add(frame_seconds_);
        frame_.AddHitch(frame_owner_);
    }

    // The host's rules the module broke along the flight, taken from the host frame by frame: each
    // check told once, with its first reason, when it came and how often.
    void TakeRuleBreaks(gauge_host::RecordingHost& host) {
        for (gauge_host::Finding& finding : host.TakeContractBreaks()) {
            auto [entry, added] = rule_breaks_.try_emplace(finding.check, RuleBreak{std::move(finding.text), flight_seconds_, 0});
            ++entry->second.count;
        }
    }
    void TellRuleBreaks() {
        for (const auto& [check, rule_break] : rule_breaks_) {
            const gauge_host::CheckInfo& info = gauge_host::Info(check);
            report_.findings.push_back(
                {info.severity == gauge_host::CheckSeverity::Warning ? SoakSeverity::Warning : SoakSeverity::Failure,
                 std::string(info.id) + ": " + rule_break.first_text + " (" + std::to_string(rule_break.count) + (rule_break.count == 1 ? " time" : " times") +
                     ", the first at " + FlightTimeText(rule_break.first_seconds) + " of the flight; validate tells each)"});
        }
    }
    void Summarise() {
        report_.routines.clear();
        report_.routines.push_back(frame_.Summary());
        for (const gauge_host::CallTimeTally& tally : timed_.tallies()) report_.routines.push_back(tally.Summary());
    }

private:
    SoakReport& report_;
    gauge_host::CallTimeTallies timed_;
    gauge_host::CallTimeTally frame_;
    double flight_seconds_ = 0, frame_seconds_ = 0;
    gauge_host::HitchOwner frame_owner_ = gauge_host::HitchOwner::None;
    struct RuleBreak {
        std::string first_text;
        double first_seconds;
        std::uint64_t count;
    };
    std::map<gauge_host::Check, RuleBreak> rule_breaks_;
};

// The elements whose callbacks a host calls for a frame, in tree order.
std::vector<gauge_host::ElementRecord> FrameCallbacks(const gauge_host::RecordingHost& host) {
    std::vector<gauge_host::ElementRecord> callbacks;
    for (const gauge_host::ElementRecord& element : host.WalkElements().elements)
        if (gauge_host::HasCallback(element)) callbacks.push_back(element);
    return callbacks;
}

}  // namespace

SoakReport FlyFlight(gauge_host::ModuleLibrary& module, const FlightPlan& plan, const std::function<void(double flown)>& progress) {
    SoakReport report;
    report.seed = plan.seed;
    report.flight_seconds = plan.flight_seconds;
    report.rate = plan.rate;
    report.budget_seconds = plan.budget_seconds;
    const std::uint64_t frames = static_cast<std::uint64_t>(std::llround(plan.flight_seconds * plan.rate));
    const std::uint64_t frames_between_samples = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::llround(kSecondsBetweenSamples * plan.rate)));
    const std::uint64_t frames_between_progress = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::llround(plan.rate * 10)));

    gauge_host::RecordingHost host(module, gauge_host::NamedGaugeHeader(module, plan.gauge_name));
    Flight flight(host, plan.budget_seconds, report);

    for (const gauge_host::GaugeRecords& gauge : gauge_host::ReadLoadedRecords(module).gauges)
        if (gauge.header_address == reinterpret_cast<std::uintptr_t>(&host.gauge())) report.gauge = gauge.name;

    // Loaded, the module's init routine, then the gauge installed.
    flight.BeginFrame(0);
    // An init or install made again for a hitch is made after a deinit or kill, as the first was.
    flight.Make([&, again = false]() mutable {
        if (again) host.CallDeinitRoutine();
        again = true;
        host.CallInitRoutine();
    });
    flight.Make([&, again = false]() mutable {
        if (again) host.Kill();
        again = true;
        host.Install();
    });
    FlightInputs inputs(host, plan.rate, plan.seed);
    const std::vector<gauge_host::ElementRecord> callbacks = FrameCallbacks(host);

    for (std::uint64_t frame = 0; frame < frames; ++frame) {
        const double flight_seconds = static_cast<double>(frame) / plan.rate;
        if (frame % frames_between_samples == 0) report.samples.push_back({flight_seconds, gauge_host::MeasureProcessResources()});
        if (frame % frames_between_progress == 0 && progress) progress(flight_seconds);
        flight.BeginFrame(flight_seconds);

        inputs.MoveVariables(host);

        const PointerStep step = inputs.NextPointerStep(host);
        if (step.act != PointerStep::Act::None) {
            if (step.act == PointerStep::Act::Press) {
                flight.Make([&] { host.PointAt(step.x, step.y); });
            } else if (host.registered_mouse_areas() != nullptr) {
                // A rectangle that takes clicks alone gets the press, not the moves.
                const auto hit = gauge_host::HitMouseArea(host.WalkRegisteredMouseList(), step.x, step.y);
                if (hit && hit->record.area.mouse_mask != kMouseMaskClick)
                    flight.Make([&] { host.CallHandler(hit->record, hit->relative); });
            }
        }

        flight.Make([&] { host.Query(); });
        flight.Make([&] { host.Initialize(); });
        flight.Make([&] { host.Update(); });
        flight.Make([&] { host.Generate(0); });
        flight.Make([&] { host.Draw(); });
        for (const gauge_host::ElementRecord& element : callbacks) flight.Make([&] { gauge_host::CallCallbackOf(host, element); });
        flight.EndFrame();
        // The host's logs of this frame's calls are read: kept, they would grow with the flight.
        host.ClearCallRecords();
        flight.TakeRuleBreaks(host);
    }

    // The last sample as the flight ends, before the kill releases what the gauge holds.
    if (report.samples.empty() || report.samples.back().flight_seconds < plan.flight_seconds)
        report.samples.push_back({plan.flight_seconds, gauge_host::MeasureProcessResources()});
    // The gauge killed and the module's work released at the end, as a host does; a kill or deinit
    // made again for a hitch is made after an install or init, as the first was.
    flight.BeginFrame(plan.flight_seconds);
    flight.Make([&, again = false]() mutable {
        if (again) host.Install();
        again = true;
        host.Kill();
    });
    flight.Make([&, again = false]() mutable {
        if (again) host.CallInitRoutine();
        again = true;
        host.CallDeinitRoutine();
    });
    report.frames = frames;
    report.inputs_digest = inputs.digest();
    flight.TakeRuleBreaks(host);
    flight.TellRuleBreaks();
    flight.Summarise();
    if (progress) progress(plan.flight_seconds);
    return report;
}

}  // namespace gauge_preview
