// What a routine's calls took, told as a host's pilot feels it: not the fastest call but the slow
// ones. A call over the budget is run again at once with the same inputs; slow again, it is the
// module's hitch, quick the second time, the machine's (another program, a page fault, the
// scheduler). validate's cost.call-budget and the soak judge calls by this one rule.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gauge_host {

// Call times are counted in bins a quarter of a decade wide, from 1 microsecond (bin 0 holds
// everything faster) to 10 seconds (the last bin holds everything slower): a histogram of millions
// of calls in a few dozen numbers.
inline constexpr int kTimeBinsPerDecade = 4;
inline constexpr double kFirstBinSeconds = 1e-6;
inline constexpr int kTimeBins = 7 * kTimeBinsPerDecade + 1;

// The call times of one routine (or callback, or handler, or of a whole frame).
struct CallTimes {
    std::string routine;  // "GaugeDraw", "the needle callback at 0x10003a20", "frame"
    std::uint64_t calls = 0;
    double median_seconds = 0, p99_seconds = 0, p999_seconds = 0, max_seconds = 0;
    std::uint64_t module_hitches = 0;   // over the budget, and again when run once more
    std::uint64_t machine_hitches = 0;  // over the budget once, within it when run once more
    std::vector<std::uint64_t> histogram = std::vector<std::uint64_t>(kTimeBins);
};

}  // namespace gauge_host
