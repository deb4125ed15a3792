/*
 * Decides whether a module's crash is the stack's doing. TryEveryAlignment makes a call at each of
 * kStackMisalignments and records where it faulted and the first outcome that returned.
 * StackAlignmentBreak turns that trial into a finding only when the first crash repeats and
 * another alignment returned. StackAlignmentTurns rotates each routine's calls through the
 * alignments, narrowed by KeepToReturned after a trial.
 */
#include "host/call/stack_alignment.h"

#include <algorithm>
#include <cstdio>

namespace gauge_host {

namespace {

// "4, 8 and 12"
std::string ListText(const std::vector<std::uint32_t>& values) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i)
        text += (i == 0 ? "" : i + 1 == values.size() ? " and " : ", ") + std::to_string(values[i]);
    return text;
}

}  // namespace

std::uint32_t StackAlignmentTurns::Next(const void* routine) {
    Turns& turns = routines_[routine];
    // calls only grows and the modulo picks the turn: with {0, 8} left, the third call takes 0.
    return turns.alignments[turns.calls++ % turns.alignments.size()];
}

void StackAlignmentTurns::KeepToReturned(const void* routine, const AlignmentTrial& trial) {
    std::vector<std::uint32_t>& alignments = routines_[routine].alignments;
    // Drops every alignment the trial crashed at, so later calls no longer provoke that fault.
    std::erase_if(alignments, [&](std::uint32_t at) { return std::find(trial.crashed.begin(), trial.crashed.end(), at) != trial.crashed.end(); });
}

AlignmentTrial TryEveryAlignment(const std::function<CallOutcome(std::uint32_t stack_misalignment)>& call) {
    AlignmentTrial trial;
    for (std::uint32_t misalignment : kStackMisalignments) {
        CallOutcome outcome = call(misalignment);
        if (outcome.fault != 0)
            trial.crashed.push_back(misalignment);
        else if (!trial.returned)
            trial.returned = outcome;
    }
    return trial;
}

std::optional<Finding> StackAlignmentBreak(const std::string& call, std::uint32_t first_crash, std::uint32_t fault,
                                           const AlignmentTrial& trial) {
    const bool crashed_again = std::find(trial.crashed.begin(), trial.crashed.end(), first_crash) != trial.crashed.end();
    // No return means it crashed everywhere; no repeat means the first crash was not the
    // alignment's. Either way the stack is not to blame.
    if (!trial.returned || !crashed_again) return std::nullopt;
    std::vector<std::uint32_t> returned;
    for (std::uint32_t misalignment : kStackMisalignments)
        if (std::find(trial.crashed.begin(), trial.crashed.end(), misalignment) == trial.crashed.end()) returned.push_back(misalignment);
    char code[16];
    // The code is shown as eight hex digits: 5 reads 0x00000005.
    std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(fault));
    return Finding{Check::CallsStackAlignment,
                   call + " crashed (fault " + code + ") called with the stack pointer " + ListText(trial.crashed) +
                       " bytes past a 16-byte boundary, and returned with it " + ListText(returned) +
                       " bytes past one: it takes for granted more than the 4-byte alignment the host promises"};
}

}  // namespace gauge_host
