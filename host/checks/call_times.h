// What a routine's calls took, told as a host's pilot feels it: not the fastest call but the slow
// ones. A call over the budget is run again at once with the same inputs; slow again, it is the
// module's hitch, quick the second time, the machine's (another program, a page fault, the
// scheduler). validate's cost.call-budget and the soak judge calls by this one rule.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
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

// Whose a call over the budget was.
enum class HitchOwner { None, Machine, Module };

// The rule: a call within the budget is no hitch; one over it is run again at once with the same
// inputs (`run_again` makes the call and gives its time), and is the module's where the second
// call is over the budget too, the machine's where it is not. The second time is put in `repeat`.
HitchOwner JudgeCallTime(double seconds, double budget_seconds, const std::function<double()>& run_again, double* repeat = nullptr);

// A 99th percentile means something over a hundred calls at least: a routine called once in a
// flight (the install, the kill) that is slow is a hitch, not a stutter a pilot feels frame after frame.
inline constexpr std::uint64_t kCallsForP99 = 100;

// Where a routine has had kCallsForP99 calls or more and the module's hitches are more than 1% of
// them, its 99th percentile is a hitch of the module's: a pilot sees it, and the routine fails.
bool HitchAtP99(const CallTimes& times);

// A tally of one routine's call times that stays the same size however many calls it counts: the
// percentiles come from a fine histogram (a 64th of a decade wide, 0.1 microsecond to 100 seconds),
// each told as the middle of its bin within the fastest and slowest call seen, so within 2% of the
// call's own time; the maximum is exact.
class CallTimeTally {
public:
    explicit CallTimeTally(std::string routine) : routine_(std::move(routine)) {}
    const std::string& routine() const { return routine_; }

    void Add(double seconds);
    void AddHitch(HitchOwner owner);
    std::uint64_t calls() const { return calls_; }
    CallTimes Summary() const;

private:
    static constexpr int kFineBinsPerDecade = 64;
    static constexpr double kFirstFineSeconds = 1e-7;
    static constexpr int kFineBins = 9 * kFineBinsPerDecade + 2;  // the first and last hold what lies beyond
    double Percentile(double fraction) const;

    std::string routine_;
    std::uint64_t calls_ = 0, module_hitches_ = 0, machine_hitches_ = 0;
    double fastest_ = 0, slowest_ = 0;
    std::array<std::uint64_t, kFineBins> fine_{};
};

}  // namespace gauge_host
