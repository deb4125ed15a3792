// Whether the module uses the host's services as the host expects them used: the element services
// with the gauge's root, the mouse services with its list and header, BindVar on bindings of the
// module's own (never an element's input, which the host binds itself), events sent from mouse
// handlers, and no service called by the init, deinit or entry routines, which run before the
// host has written its table or while it is not driving the gauge.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gauge_frame/gauge_frame.h"
#include "host/core/check_registry.h"

namespace gauge_host {

enum class CallerKind : std::uint8_t { Host, Init, Deinit, Entry, Routine, Callback, Handler };

// The call into the module in progress, whose code makes the service call.
struct Caller {
    CallerKind kind = CallerKind::Host;
    std::string call;  // "GaugeDraw", "the needle callback ... (variable 352 = 1)"
};

class ServiceUse {
public:
    // `root_variable`: the gauge's own root variable, which six of its routines read; the header's
    // root_ref, which the host may point elsewhere, gives the root GaugeQuery reads. `elements`:
    // where each element record of the gauge lies, [begin, end).
    ServiceUse(GaugeHeader* header, ElementBase** root_variable, std::vector<std::pair<std::uintptr_t, std::uintptr_t>> elements)
        : header_(header), root_variable_(root_variable), elements_(std::move(elements)) {}

    // The findings of one service call with its raw argument words.
    Findings Check(const Caller& caller, int slot, const std::vector<std::uint32_t>& args);

private:
    GaugeHeader* header_;
    ElementBase** root_variable_;
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> elements_;
    std::uintptr_t mouse_list_ = 0;  // the list the gauge installed first
};

}  // namespace gauge_host
