#include "tools/preview/soak/flight_inputs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "host/checks/behaviour_checks.h"
#include "host/checks/fuzz_session.h"
#include "host/checks/seeded_generator.h"

namespace gauge_preview {

namespace {

using gauge_host::SeededGenerator;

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
    Pilot(double rate, SeededGenerator& random) : rate_(rate), random_(random) {
        frames_to_next_ = Frames(kLeastSecondsBetweenPresses, kMostSecondsBetweenPresses);
    }

    PointerStep Next(const gauge_host::RecordingHost& host) {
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
            return {PointerStep::Act::Press, x_, y_};
        }
        if (held_frames_left_ == 0) {
            held_ = false;
            return Wait();
        }
        --held_frames_left_;
        x_ += static_cast<std::int32_t>(random_.Below(2 * kMostPixelsMovedPerFrame + 1)) - kMostPixelsMovedPerFrame;
        y_ += static_cast<std::int32_t>(random_.Below(2 * kMostPixelsMovedPerFrame + 1)) - kMostPixelsMovedPerFrame;
        return {PointerStep::Act::Move, x_, y_};
    }

private:
    std::uint64_t Frames(double least_seconds, double most_seconds) {
        return static_cast<std::uint64_t>(std::llround(Between(random_, least_seconds, most_seconds) * rate_));
    }
    PointerStep Wait() {
        frames_to_next_ = Frames(kLeastSecondsBetweenPresses, kMostSecondsBetweenPresses);
        return {};
    }

    double rate_;
    SeededGenerator& random_;
    std::uint64_t frames_to_next_ = 0, held_frames_left_ = 0;
    bool held_ = false;
    std::int32_t x_ = 0, y_ = 0;
};

}  // namespace

struct FlightInputs::State {
    State(const gauge_host::RecordingHost& installed, double rate, std::uint64_t seed)
        : rate(rate), random(seed), variables(WalkingVariables(installed, random)), pilot(rate, random) {}
    double rate;
    SeededGenerator random;
    std::vector<WalkingVariable> variables;
    Pilot pilot;
    InputDigest digest;
};

FlightInputs::FlightInputs(const gauge_host::RecordingHost& installed, double rate, std::uint64_t seed)
    : state_(std::make_unique<State>(installed, rate, seed)) {}

FlightInputs::~FlightInputs() = default;

void FlightInputs::MoveVariables(gauge_host::RecordingHost& host) {
    SeededGenerator& random = state_->random;
    const double rate = state_->rate;
    const double jump_chance = 1 / (kSecondsBetweenJumps * rate);
    for (WalkingVariable& variable : state_->variables) {
        const double range = variable.high - variable.low;
        if (variable.class_frames_left > 0 && --variable.class_frames_left == 0) {
            variable.value = Between(random, variable.low, variable.high);
        } else if (variable.class_frames_left == 0) {
            if (random.Fraction() < jump_chance) {
                if (random.Below(kClassJumpOneIn) == 0) {
                    variable.value = gauge_host::kValueClasses[random.Below(std::size(gauge_host::kValueClasses))];
                    variable.class_frames_left = static_cast<std::uint64_t>(std::max(1.0, std::round(rate)));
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
        state_->digest.Add(variable.value);
    }
}

PointerStep FlightInputs::NextPointerStep(const gauge_host::RecordingHost& host) {
    const PointerStep step = state_->pilot.Next(host);
    if (step.act != PointerStep::Act::None)
        state_->digest.Add(static_cast<std::uint64_t>(step.act) << 62 | static_cast<std::uint64_t>(static_cast<std::uint32_t>(step.x)) << 31 |
                           static_cast<std::uint32_t>(step.y));
    return step;
}

std::uint64_t FlightInputs::digest() const { return state_->digest.value(); }

}  // namespace gauge_preview
