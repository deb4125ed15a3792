#include "host/session/service_use.h"

#include <algorithm>

#include "gauge_frame/gauge_frame.h"
#include "host/core/module_image.h"

namespace gauge_host {

const char* ServiceName(int slot) {
    switch (slot) {
        case 24: return "QueryElements";
        case 25: return "InstallElements";
        case 26: return "InitializeElements";
        case 27: return "UpdateElements";
        case 28: return "GenerateElements";
        case 29: return "DrawElements";
        case 31: return "ReleaseElements";
        case 32: return "InstallMouseAreas";
        case 33: return "RegisterMouseAreas";
        case 34: return "UnregisterMouseAreas";
        case 36: return "SendEvent";
        case 38: return "BindVar";
        case 40: return "RefreshVar";
        default: return "a service";
    }
}

namespace {

bool TakesRoot(int slot) { return (slot >= 24 && slot <= 29) || slot == 31; }
bool TakesMouseList(int slot) { return slot >= 32 && slot <= 34; }

}  // namespace

Findings ServiceUse::Check(const Caller& caller, int slot, const std::vector<std::uint32_t>& args) {
    Findings findings;
    const std::string service = ServiceName(slot);
    const std::string from = " from " + caller.call;
    if (caller.kind == CallerKind::Init || caller.kind == CallerKind::Deinit || caller.kind == CallerKind::Entry) {
        findings.push_back({Check::ServicesNoneFromEntry, service + " called" + from + ", which runs outside the host's driving of the gauge"});
        return findings;
    }
    const std::uintptr_t root = reinterpret_cast<std::uintptr_t>(*root_variable_);
    if (TakesRoot(slot) && !args.empty() && args[0] != root && args[0] != reinterpret_cast<std::uintptr_t>(*header_->root_ref))
        findings.push_back({Check::ServicesElementRoot,
                            service + " was given " + AddressText(args[0]) + from + ", not the gauge's root " + AddressText(root)});
    if (TakesMouseList(slot) && args.size() >= 2) {
        if (mouse_list_ == 0 && slot == 32) mouse_list_ = args[0];
        if (mouse_list_ != 0 && args[0] != mouse_list_)
            findings.push_back({Check::ServicesMouseList, service + " was given the list at " + AddressText(args[0]) + from +
                                                              ", not the gauge's list at " + AddressText(mouse_list_)});
        const std::uintptr_t header = reinterpret_cast<std::uintptr_t>(header_);
        if (args[1] != header)
            findings.push_back({Check::ServicesMouseList, service + " was given the header at " + AddressText(args[1]) + from +
                                                              ", not the gauge's header at " + AddressText(header)});
    }
    if (slot == 38 && !args.empty()) {
        const auto inside = [&](const auto& element) { return args[0] >= element.first && args[0] < element.second; };
        if (std::any_of(elements_.begin(), elements_.end(), inside))
            findings.push_back({Check::ServicesBindings, "BindVar was given the binding at " + AddressText(args[0]) + from +
                                                             ", an element's input, which the host binds itself"});
    }
    if (slot == 36) {
        if (caller.kind == CallerKind::Callback)
            findings.push_back({Check::ServicesEventsFromCallbacks,
                                "SendEvent" + from + ": a callback runs every frame, so it would send the event every frame"});
        else if (caller.kind != CallerKind::Handler)
            findings.push_back({Check::ServicesEventsFromHandlers, "SendEvent" + from + ", where events answer the pilot's pointer"});
    }
    return findings;
}

}  // namespace gauge_host
