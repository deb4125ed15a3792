// How long the host's own sequences drive a gauge: a fault that shows once in many cycles (a kill
// that now and then leaves something behind, a little memory kept each time) shows within them.
#pragma once

namespace gauge_host {

// The install and kill cycles of lifecycle.cycles; cost.memory-growth measures over as many, after
// half as many to settle.
inline constexpr int kLifecycleCycles = 1000;

}  // namespace gauge_host
