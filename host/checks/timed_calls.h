// Calls into the module timed as the host makes them and judged by the hitch rule (call_times.h):
// a call over the budget is made again at once with the same inputs. validate's call budget and the
// soak tally their calls here, per routine, in the order the routines were first called.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/checks/call_times.h"
#include "host/session/recording_host.h"

namespace gauge_host {

// One call as it was judged.
struct TimedCall {
    std::size_t routine = 0;  // its tally's index in CallTimeTallies::tallies()
    double seconds = 0;
    double repeat_seconds = 0;  // where it was over the budget: the same call made again
    HitchOwner owner = HitchOwner::None;
};

class CallTimeTallies {
public:
    CallTimeTallies(RecordingHost& host, double budget_seconds) : host_(host), budget_seconds_(budget_seconds) {}

    // `call` makes one call into the module through the host; it is made again at once where it
    // took longer than the budget. Its time and hitch go to its routine's tally. A call that made
    // no call into the module (a point under no mouse area) counts nowhere: `made` is false.
    TimedCall Make(const std::function<void()>& call, bool* made = nullptr);

    const std::vector<CallTimeTally>& tallies() const { return tallies_; }
    double budget_seconds() const { return budget_seconds_; }

private:
    std::size_t TallyOf(const std::string& routine);

    RecordingHost& host_;
    double budget_seconds_;
    std::vector<CallTimeTally> tallies_;
    std::map<std::string, std::size_t, std::less<>> index_;
};

}  // namespace gauge_host
