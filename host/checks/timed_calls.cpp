#include "host/checks/timed_calls.h"

namespace gauge_host {

std::size_t CallTimeTallies::TallyOf(const std::string& routine) {
    const auto [entry, added] = index_.try_emplace(routine, tallies_.size());
    if (added) tallies_.emplace_back(routine);
    return entry->second;
}

TimedCall CallTimeTallies::Make(const std::function<void()>& call, bool* made) {
    // The host notes each call's routine and time as it returns; a call that made none leaves the
    // routine it names empty.
    host_.ForgetLatestCall();
    call();
    if (made != nullptr) *made = !host_.latest_call_routine().empty();
    if (host_.latest_call_routine().empty()) return {};
    TimedCall timed;
    timed.routine = TallyOf(host_.latest_call_routine());
    timed.seconds = host_.latest_call_seconds();
    timed.owner = JudgeCallTime(timed.seconds, budget_seconds_, [&] {
        call();
        return host_.latest_call_seconds();
    }, &timed.repeat_seconds);
    CallTimeTally& tally = tallies_[timed.routine];
    tally.Add(timed.seconds);
    tally.AddHitch(timed.owner);
    return timed;
}

}  // namespace gauge_host
