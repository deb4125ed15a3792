// What of the process a module's start-up and shut-down code may touch and must leave as it found
// it: the x87 control word, MXCSR, the current directory, and the system's fault handling (on
// Windows the unhandled-exception filter and the error mode, on Linux the handlers of the signals
// a fault raises). The host takes it just before the system loader runs the module's code and
// again just after, at load and at unload.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace gauge_host {

struct ProcessState {
    std::uint16_t x87_control = 0;
    std::uint32_t mxcsr_control = 0;  // MXCSR without its exception flags, which arithmetic sets
    std::string current_directory;
    // Each fault handler the system keeps for the process: what it is ("the handler of SIGSEGV")
    // and its address or value.
    std::vector<std::pair<const char*, std::uintptr_t>> fault_handling;

    static ProcessState Now();
};

// The system's fault handling as it stands now, in a fixed order (process_state_linux.cpp,
// process_state_windows.cpp).
std::vector<std::pair<const char*, std::uintptr_t>> FaultHandling();

// What changed from `before` to `after`, one line each: "the x87 control word changed from
// 0x037f to 0x007f".
std::vector<std::string> ProcessStateChanges(const ProcessState& before, const ProcessState& after);

// Puts the x87 control word and MXCSR back as `state` holds them, so that the host's own
// arithmetic goes on as before whatever the module left.
void RestoreFloatingPointControl(const ProcessState& state);

}  // namespace gauge_host
