#include "tools/preview/soak/soak_flight.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "host/checks/behaviour_checks.h"
#include "host/checks/call_rules.h"
#include "host/checks/fuzz_session.h"
#include "host/checks/loaded_gauges.h"
#include "host/checks/seeded_generator.h"
#include "host/checks/timed_calls.h"
#include "host/core/module_activity.h"
#include "host/records/mouse_dispatch.h"
#include "host/session/recording_host.h"

namespace gauge_preview {

namespace {

using gauge_host::SeededGenerator;

// The hitches listed one by one; the rest are counted.
constexpr std::size_t kMostHitchesListed = 300;
// A variable's walk moves it by at most this share of its range in a frame...
constexpr double kWalkStepShare = 0.01;
// ...and jumps about once in this many simulated seconds: to anywhere in its range, or (one jump
// in four) to a value of the sweep's classes, which it holds for a second.
constexpr double kSecondsBetweenJumps = 30;
constexpr std::uint64_t kClassJumpOneIn = 4;
// A variable no needle scale gives a range to moves over a lever's range.
constexpr double kLeverRange = 16383;
// The pilot reaches for the gauge every 2 to 10 simulated seconds, and holds the pointer down for
// 0.2 to 1.5 seconds, moving it a few pixels a frame.
constexpr double kLeastSecondsBetweenPresses = 2, kMostSecondsBetweenPresses = 10;
constexpr double kLeastSecondsHeld = 0.2, kMostSecondsHeld = 1.5;
constexpr std::int32_t kMostPixelsMovedPerFrame = 2;
constexpr double kSecondsBetweenSamples = 60;

// One of the gauge's variables, walking over its range.
struct WalkingVariable {
    std::uint32_t id;
    double low, high;
    double value;
    std::uint64_t class_frames_left = 0;  // holding a value of the classes for this many frames more
};

// A digest of every input the flight gave the gauge: the same seed gives the same digest on every
// target.
class InputDigest {
public:
    void Add(std::uint64_t word) {
        for (int byte = 0; byte < 8; ++byte) {
            digest_ ^= (word >> (8 * byte)) & 0xff;
            digest_ *= 0x100000001B3ull;
        }
    }
    void Add(double value) {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        Add(bits);
    }
    std::uint64_t value() const { return digest_; }

private:
    std::uint64_t digest_ = 0xCBF29CE484222325ull;
};

double Between(SeededGenerator& random, double low, double high) { return low + (high - low) * random.Fraction(); }

std::vector<WalkingVariable> WalkingVariables(const gauge_host::RecordingHost& host, SeededGenerator& random) {
    std::vector<WalkingVariable> variables;
    const gauge_host::ElementWalk walk = host.WalkElements();
    for (std::uint32_t id : gauge_host::InstalledTarget(host).variables) {
        double low = 0, high = kLeverRange;
        // A needle's scale gives the range its variable moves over.
        for (const gauge_host::ElementRecord& element : walk.elements)
            if (element.type() == kNeedle && element.record.needle.input_var.var_id == id && element.scale.size() >= 2) {
                low = std::min(element.scale.front().value, element.scale.back().value);
                high = std::max(element.scale.front().value, element.scale.back().value);
            }
        variables.push_back({id, low, high, Between(random, low, high)});
    }
    return variables;
}

// The pilot's hand on the gauge's mouse areas.
class Pilot {
public:
    Pilot(double rate, SeededGenerator& random) : rate_(rate), random_(random) { frames_to_next_ = Frames(kLeastSecondsBetweenPresses, kMostSecondsBetweenPresses); }

    // This frame's pointer action: a press, a move, or nothing (a release calls nothing).
    enum class Act { None, Press, Move };
    struct Step {
        Act act = Act::None;
        std::int32_t x = 0, y = 0;
    };
    Step Next(const gauge_host::RecordingHost& host) {
        if (frames_to_next_ > 0) {
            --frames_to_next_;
            return {};
        }
        if (held_frames_left_ == 0 && !held_) {
            // Reach for a child area of the registered list, at a point inside its box.
            if (host.registered_mouse_areas() == nullptr) return Wait();
            std::vector<PixelRect> boxes;
            for (const gauge_host::MouseRecord& child : host.WalkRegisteredMouseList().records)
                if (child.area.kind == kChild && child.placed.width > 0 && child.placed.height > 0) boxes.push_back(child.placed);
            if (boxes.empty()) return Wait();
            const PixelRect& box = boxes[random_.Below(boxes.size())];
            x_ = box.x + static_cast<std::int32_t>(random_.Below(static_cast<std::uint64_t>(box.width)));
            y_ = box.y + static_cast<std::int32_t>(random_.Below(static_cast<std::uint64_t>(box.height)));
            held_ = true;
            held_frames_left_ = Frames(kLeastSecondsHeld, kMostSecondsHeld);
            return {Act::Press, x_, y_};
        }
        if (held_frames_left_ == 0) {
            held_ = false;
            return Wait();
        }
        --held_frames_left_;
        x_ += static_cast<std::int32_t>(random_.Below(2 * kMostPixelsMovedPerFrame + 1)) - kMostPixelsMovedPerFrame;
        y_ += static_cast<std::int32_t>(random_.Below(2 * kMostPixelsMovedPerFrame + 1)) - kMostPixelsMovedPerFrame;
        return {Act::Move, x_, y_};
    }

private:
    std::uint64_t Frames(double least_seconds, double most_seconds) {
        return static_cast<std::uint64_t>(std::llround(Between(random_, least_seconds, most_seconds) * rate_));
    }
    Step Wait() {
        frames_to_next_ = Frames(kLeastSecondsBetweenPresses, kMostSecondsBetweenPresses);
        return {};
    }

    double rate_;
    SeededGenerator& random_;
    std::uint64_t frames_to_next_ = 0, held_frames_left_ = 0;
    bool held_ = false;
    std::int32_t x_ = 0, y_ = 0;
};

class Flight {
public:
    Flight(gauge_host::RecordingHost& host, double budget_seconds, SoakReport& report)
        : report_(report), timed_(host, budget_seconds), frame_("frame") {}

    // One call into the module, timed and judged; its hitch listed. False where it made no call.
    bool Make(const std::function<void()>& call) {
        bool made = false;
        const gauge_host::TimedCall timed = timed_.Make(call, &made);
        if (!made) return false;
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
        return true;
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
    SeededGenerator random(plan.seed);
    InputDigest digest;

    for (const gauge_host::GaugeRecords& gauge : gauge_host::ReadLoadedRecords(module).gauges)
        if (gauge.header_address == reinterpret_cast<std::uintptr_t>(&host.gauge())) report.gauge = gauge.name;

    // Loaded, the module's init routine, then the gauge installed.
    flight.BeginFrame(0);
    flight.Make([&] { host.CallInitRoutine(); });
    flight.Make([&] { host.Install(); });
    std::vector<WalkingVariable> variables = WalkingVariables(host, random);
    const std::vector<gauge_host::ElementRecord> callbacks = FrameCallbacks(host);
    Pilot pilot(plan.rate, random);
    const double jump_chance = 1 / (kSecondsBetweenJumps * plan.rate);

    for (std::uint64_t frame = 0; frame < frames; ++frame) {
        const double flight_seconds = static_cast<double>(frame) / plan.rate;
        if (frame % frames_between_samples == 0) report.samples.push_back({flight_seconds, gauge_host::MeasureProcessResources()});
        if (frame % frames_between_progress == 0 && progress) progress(flight_seconds);
        flight.BeginFrame(flight_seconds);

        for (WalkingVariable& variable : variables) {
            const double range = variable.high - variable.low;
            if (variable.class_frames_left > 0 && --variable.class_frames_left == 0) {
                variable.value = Between(random, variable.low, variable.high);
            } else if (variable.class_frames_left == 0) {
                if (random.Fraction() < jump_chance) {
                    if (random.Below(kClassJumpOneIn) == 0) {
                        variable.value = gauge_host::kValueClasses[random.Below(std::size(gauge_host::kValueClasses))];
                        variable.class_frames_left = static_cast<std::uint64_t>(std::max(1.0, std::round(plan.rate)));
                    } else {
                        variable.value = Between(random, variable.low, variable.high);
                    }
                } else {
                    // A step, turned back at the ends of the range.
                    double value = variable.value + range * kWalkStepShare * (2 * random.Fraction() - 1);
                    if (value > variable.high) value = 2 * variable.high - value;
                    if (value < variable.low) value = 2 * variable.low - value;
                    variable.value = std::clamp(value, variable.low, variable.high);
                }
            }
            host.SetVariable(variable.id, variable.value);
            digest.Add(variable.value);
        }

        const Pilot::Step step = pilot.Next(host);
        if (step.act != Pilot::Act::None) {
            digest.Add(static_cast<std::uint64_t>(step.act) << 62 | static_cast<std::uint64_t>(static_cast<std::uint32_t>(step.x)) << 31 |
                       static_cast<std::uint32_t>(step.y));
            if (step.act == Pilot::Act::Press) {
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
    }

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
    if (report.samples.empty() || report.samples.back().flight_seconds < plan.flight_seconds)
        report.samples.push_back({plan.flight_seconds, gauge_host::MeasureProcessResources()});
    report.frames = frames;
    report.inputs_digest = digest.value();
    flight.Summarise();
    if (progress) progress(plan.flight_seconds);
    return report;
}

}  // namespace gauge_preview
