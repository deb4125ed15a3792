/*
 * Judges what a call into the module left behind against what it must leave unchanged, and turns
 * each breach into a Finding under its own check. MachineStateFindings compares the callee-saved
 * registers with the marker values the thunk entered them with. It then checks the direction flag,
 * the x87 control word, the control bits of MXCSR, and the x87 stack depth that the call's kind
 * allows.
 */
#include "host/call/call_watch.h"

#include "host/core/text_format.h"

namespace gauge_host {

namespace {

// The SSE exception flags (bits 0 to 5) record what arithmetic met, as arithmetic may; the rest of
// MXCSR (masks, rounding, flush-to-zero, denormals-are-zero) is the caller's setting.
constexpr std::uint32_t kMxcsrControlBits = 0xFFC0;

}  // namespace

Findings MachineStateFindings(const std::string& call, CallKind kind, const CallOutcome& outcome) {
    Findings findings;
    const struct {
        const char* name;
        std::uint32_t entered, returned;
    } kRegisters[] = {{"ebx", kEnteredEbx, outcome.ebx}, {"esi", kEnteredEsi, outcome.esi},
                      {"edi", kEnteredEdi, outcome.edi}, {"ebp", kEnteredEbp, outcome.ebp}};
    // A register counts only when it differs from its marker, so a routine that saves and restores
    // it passes.
    for (const auto& reg : kRegisters)
        if (reg.returned != reg.entered)
            findings.push_back({Check::CallsCalleeSaved, call + " changed " + reg.name + " from " + HexText(reg.entered, 8) + " to " +
                                                             HexText(reg.returned, 8) + ", which the callee must keep"});
    if (outcome.direction_flag)
        findings.push_back({Check::CallsDirectionFlag, call + " returned with the direction flag set, where the caller relies on it clear"});
    if (outcome.x87_control_after != outcome.x87_control_before)
        findings.push_back({Check::CallsX87Control, call + " changed the x87 control word from " + HexText(outcome.x87_control_before, 4) +
                                                        " to " + HexText(outcome.x87_control_after, 4)});
    // The mask ignores exception flags: 0x1F80 before and 0x1F81 after both mask to 0x1F80, so
    // there is no finding.
    if ((outcome.mxcsr_after & kMxcsrControlBits) != (outcome.mxcsr_before & kMxcsrControlBits))
        findings.push_back({Check::CallsMxcsr, call + " changed the SSE control bits of MXCSR from " +
                                                   HexText(outcome.mxcsr_before & kMxcsrControlBits, 4) + " to " +
                                                   HexText(outcome.mxcsr_after & kMxcsrControlBits, 4)});
    // A callback leaves its 64-bit float result in st(0), so one value belongs there; routines and
    // handlers leave none.
    const int expected_depth = kind == CallKind::Callback ? 1 : 0;
    if (outcome.x87_depth != expected_depth)
        findings.push_back({Check::CallsX87Stack, call + " left " + std::to_string(outcome.x87_depth) +
                                                      " values on the x87 register stack, where " +
                                                      (kind == CallKind::Callback ? "its result alone belongs" : "none belongs")});
    return findings;
}

}  // namespace gauge_host
