#include "host/checks/call_times.h"

#include <algorithm>
#include <cmath>

namespace gauge_host {

namespace {

// The bin of `seconds` in bins `per_decade` to a decade from `first`, the first bin holding all
// that is faster and the last all that is slower.
int BinOf(double seconds, double first, int per_decade, int bins) {
    if (!(seconds >= first)) return 0;
    const double bin = std::floor(std::log10(seconds / first) * per_decade) + 1;
    return static_cast<int>(std::min(bin, static_cast<double>(bins - 1)));
}

}  // namespace

HitchOwner JudgeCallTime(double seconds, double budget_seconds, const std::function<double()>& run_again, double* repeat) {
    if (!(seconds > budget_seconds)) return HitchOwner::None;
    const double again = run_again();
    if (repeat != nullptr) *repeat = again;
    return again > budget_seconds ? HitchOwner::Module : HitchOwner::Machine;
}

bool HitchAtP99(const CallTimes& times) { return times.calls >= kCallsForP99 && times.module_hitches * 100 > times.calls; }

void CallTimeTally::Add(double seconds) {
    seconds = std::max(0.0, seconds);
    fastest_ = calls_ == 0 ? seconds : std::min(fastest_, seconds);
    slowest_ = std::max(slowest_, seconds);
    ++calls_;
    ++fine_[static_cast<std::size_t>(BinOf(seconds, kFirstFineSeconds, kFineBinsPerDecade, kFineBins))];
}

void CallTimeTally::AddHitch(HitchOwner owner) {
    if (owner == HitchOwner::Module) ++module_hitches_;
    if (owner == HitchOwner::Machine) ++machine_hitches_;
}

// The nearest rank: the time that `fraction` of the calls took at most.
double CallTimeTally::Percentile(double fraction) const {
    if (calls_ == 0) return 0;
    // The product's rounding must not push a whole rank up one (0.99 times 1000 is not quite 990).
    const auto rank = static_cast<std::uint64_t>(std::ceil(fraction * static_cast<double>(calls_) - 1e-6));
    std::uint64_t counted = 0;
    int bin = 0;
    for (; bin < kFineBins - 1; ++bin)
        if ((counted += fine_[static_cast<std::size_t>(bin)]) >= std::max<std::uint64_t>(rank, 1)) break;
    // The bins beyond the range hold calls of any time: the fastest or slowest seen tells them.
    if (bin == 0) return fastest_;
    if (bin == kFineBins - 1) return slowest_;
    const double middle = kFirstFineSeconds * std::pow(10.0, (bin - 0.5) / kFineBinsPerDecade);
    return std::clamp(middle, fastest_, slowest_);
}

CallTimes CallTimeTally::Summary() const {
    CallTimes times;
    times.routine = routine_;
    times.calls = calls_;
    times.median_seconds = Percentile(0.5);
    times.p99_seconds = Percentile(0.99);
    times.p999_seconds = Percentile(0.999);
    times.max_seconds = slowest_;
    times.module_hitches = module_hitches_;
    times.machine_hitches = machine_hitches_;
    // The report's histogram, a quarter of a decade to a bin from 1 microsecond, gathered from the
    // fine one: sixteen fine bins make one of its bins, their edges on its edges.
    for (int bin = 0; bin < kFineBins; ++bin) {
        const std::uint64_t count = fine_[static_cast<std::size_t>(bin)];
        if (count == 0) continue;
        const double lower = bin == 0 ? 0 : kFirstFineSeconds * std::pow(10.0, (bin - 1 + 0.5) / kFineBinsPerDecade);
        times.histogram[static_cast<std::size_t>(BinOf(lower, kFirstBinSeconds, kTimeBinsPerDecade, kTimeBins))] += count;
    }
    return times;
}

}  // namespace gauge_host
