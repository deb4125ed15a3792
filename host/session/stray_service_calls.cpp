#include "host/session/stray_service_calls.h"

#include <map>
#include <mutex>
#include <vector>

#include "host/session/panel_services.h"

namespace gauge_host {

namespace {

struct StrayCalls {
    std::mutex mutex;  // a thread of the module's may call while the host's thread notes a return
    std::string latest_returned;
    // Per service and kind of activity, the first call's words and how many there were: a thread
    // that calls in a loop is one finding.
    std::vector<std::pair<int, ActivityKind>> order;
    std::map<std::pair<int, ActivityKind>, std::pair<std::string, std::size_t>> first;
};

// Never destroyed: a module's clean-up code may call while the process ends.
StrayCalls& Strays() {
    static StrayCalls* strays = new StrayCalls;
    return *strays;
}

std::string Where(const CurrentActivity& activity, const std::string& latest_returned) {
    switch (activity.kind) {
        case ActivityKind::Loading: return "from the module's start-up code, while the system loader loaded it";
        case ActivityKind::Unloading: return "from the module's clean-up code, while the system loader unloaded it";
        case ActivityKind::Module: return "from a thread the host did not call it on, while " + activity.what + " ran on the host's";
        case ActivityKind::Host:
        default:
            return "while the host was in no call of the module" +
                   (latest_returned.empty() ? std::string() : " (after " + latest_returned + " returned)");
    }
}

}  // namespace

void NoteStrayServiceCall(int slot, const CurrentActivity& activity) {
    StrayCalls& strays = Strays();
    std::lock_guard<std::mutex> lock(strays.mutex);
    const auto key = std::make_pair(slot, activity.kind);
    auto [entry, added] = strays.first.try_emplace(key, std::string(ServiceName(slot)) + " was called " + Where(activity, strays.latest_returned), 0);
    ++entry->second.second;
    if (added) strays.order.push_back(key);
}

void NoteHostCallReturned(const std::string& call) {
    StrayCalls& strays = Strays();
    std::lock_guard<std::mutex> lock(strays.mutex);
    strays.latest_returned = call;
}

void ForgetStrayServiceCalls() {
    StrayCalls& strays = Strays();
    std::lock_guard<std::mutex> lock(strays.mutex);
    strays.latest_returned.clear();
    strays.order.clear();
    strays.first.clear();
}

Findings StrayServiceCallFindings() {
    StrayCalls& strays = Strays();
    std::lock_guard<std::mutex> lock(strays.mutex);
    Findings findings;
    for (const auto& key : strays.order) {
        const auto& [text, count] = strays.first.at(key);
        findings.push_back({Check::ServicesInsideHostCalls, text + (count > 1 ? " (and " + std::to_string(count - 1) + " more times)" : "")});
    }
    return findings;
}

}  // namespace gauge_host
