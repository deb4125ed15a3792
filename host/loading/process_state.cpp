/*
 * Takes and compares snapshots of the process state a module may change, and puts the
 * floating-point control back afterwards. Now reads the state, ProcessStateChanges turns two
 * snapshots into text lines, and RestoreFloatingPointControl writes back the control bits Now
 * read.
 */
#include "host/loading/process_state.h"

#include <filesystem>
#include <system_error>

#include "host/core/text_format.h"

namespace gauge_host {

namespace {

// The exception flags of MXCSR: arithmetic sets them, so they are no one's state.
constexpr std::uint32_t kMxcsrFlags = 0x3F;

}  // namespace

ProcessState ProcessState::Now() {
    ProcessState state;
    std::uint32_t mxcsr = 0;
    asm volatile("fnstcw %0" : "=m"(state.x87_control));
    asm volatile("stmxcsr %0" : "=m"(mxcsr));
    state.mxcsr_control = mxcsr & ~kMxcsrFlags;
    // A current directory that cannot be read becomes an empty string instead of an exception.
    std::error_code error;
    state.current_directory = std::filesystem::current_path(error).string();
    state.fault_handling = FaultHandling();
    return state;
}

std::vector<std::string> ProcessStateChanges(const ProcessState& before, const ProcessState& after) {
    std::vector<std::string> changes;
    const auto changed = [&](const std::string& what, const std::string& was, const std::string& is) {
        if (was != is) changes.push_back(what + " changed from " + was + " to " + is);
    };
    changed("the x87 control word", HexText(before.x87_control, 4), HexText(after.x87_control, 4));
    changed("MXCSR", HexText(before.mxcsr_control, 4), HexText(after.mxcsr_control, 4));
    changed("the current directory", "\"" + before.current_directory + "\"", "\"" + after.current_directory + "\"");
    // Handlers are paired by position, relying on the fixed order FaultHandling returns, and only
    // up to the shorter list. Values are shown cut to 32 bits.
    for (std::size_t i = 0; i < before.fault_handling.size() && i < after.fault_handling.size(); ++i)
        changed(before.fault_handling[i].first, HexText(static_cast<std::uint32_t>(before.fault_handling[i].second), 8),
                HexText(static_cast<std::uint32_t>(after.fault_handling[i].second), 8));
    return changes;
}

void RestoreFloatingPointControl(const ProcessState& state) {
    std::uint32_t mxcsr = 0;
    asm volatile("stmxcsr %0" : "=m"(mxcsr));
    // Keeps the exception flags that arithmetic has set and takes only the control bits from the
    // snapshot. Example: a live 0x1FA1 with a saved 0x1F80 gives 0x21 | 0x1F80 = 0x1FA1.
    mxcsr = (mxcsr & kMxcsrFlags) | state.mxcsr_control;
    asm volatile("ldmxcsr %0" : : "m"(mxcsr));
    asm volatile("fldcw %0" : : "m"(state.x87_control));
}

}  // namespace gauge_host
