/*
 * Turns a stall into one line for a person, choosing the wording from what the module thread was
 * doing.
 */
#include "tools/preview/bench/module_requests.h"

namespace gauge_preview {

std::string ModuleStall::Line() const {
    const std::string seconds = " for " + std::to_string(lasted.count()) + " s";
    switch (kind) {
        case gauge_host::ActivityKind::Module:
        case gauge_host::ActivityKind::Unloading: return "the module has not returned from " + what + seconds;
        case gauge_host::ActivityKind::Loading: return "the system loader has not finished with the module" + seconds;
        case gauge_host::ActivityKind::Host:
        // Host work, and any kind not listed, is reported as the bench's own.
        default: return "the bench has not finished its own work" + seconds;
    }
}

}  // namespace gauge_preview
