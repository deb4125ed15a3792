// The fault handling a shared object's start-up code may change: the handlers of the signals a
// fault in the process raises.
#include <signal.h>

#include "host/loading/process_state.h"

namespace gauge_host {

std::vector<std::pair<const char*, std::uintptr_t>> FaultHandling() {
    static constexpr std::pair<int, const char*> kSignals[] = {
        {SIGSEGV, "the handler of SIGSEGV"}, {SIGBUS, "the handler of SIGBUS"}, {SIGFPE, "the handler of SIGFPE"}, {SIGILL, "the handler of SIGILL"}};
    std::vector<std::pair<const char*, std::uintptr_t>> handlers;
    for (const auto& [signal, name] : kSignals) {
        struct sigaction action {};
        sigaction(signal, nullptr, &action);
        handlers.push_back({name, reinterpret_cast<std::uintptr_t>(action.sa_handler)});
    }
    return handlers;
}

}  // namespace gauge_host
