// What a flight gives a gauge frame by frame, drawn from one seeded generator: its variables
// walking slowly over their ranges (a needle's scale, else a lever's), now and then jumping, to
// anywhere in the range or to a value of the sweep's classes; and a pilot's hand on its mouse
// areas, pressing, moving a few pixels a frame and letting go at a pilot's pace. A digest of every
// input tells one flight from another: the same seed, the same digest, on every target.
#pragma once

#include <cstdint>
#include <memory>

#include "host/session/recording_host.h"

namespace gauge_preview {

// A frame's pointer action; a release calls nothing.
struct PointerStep {
    enum class Act { None, Press, Move } act = Act::None;
    std::int32_t x = 0, y = 0;  // background pixels
};

class FlightInputs {
public:
    FlightInputs(const gauge_host::RecordingHost& installed, double rate, std::uint64_t seed);
    ~FlightInputs();

    // Moves each variable one frame on and sets it in the host.
    void MoveVariables(gauge_host::RecordingHost& host);
    // The pilot's hand this frame.
    PointerStep NextPointerStep(const gauge_host::RecordingHost& host);

    std::uint64_t digest() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace gauge_preview
