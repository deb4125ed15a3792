// Whether a crash is the stack's: where the host promises the module 4-byte alignment only
// (module_call.h), a call that came down with a fault is made again at each alignment, and one
// that crashes at some and returns at others takes more alignment for granted than it is promised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/call/module_call.h"
#include "host/core/check_registry.h"

namespace gauge_host {

// The alignment each routine's calls are made at: its calls take kStackMisalignments in turn, so
// that a routine called four times has met each.
class StackAlignmentTurns {
public:
    std::uint32_t Next(const std::string& routine);

private:
    std::map<std::string, std::size_t> calls_;
};

// The same call made once at each alignment of kStackMisalignments, in order, with `call`.
struct AlignmentTrial {
    std::vector<std::uint32_t> crashed;   // the alignments at which it came down with a fault
    std::optional<CallOutcome> returned;  // the outcome of the first at which it returned
};
AlignmentTrial TryEveryAlignment(const std::function<CallOutcome(std::uint32_t stack_misalignment)>& call);

// What a trial says of `call`, which first came down with `fault` at `first_crash` bytes past a
// 16-byte boundary: a calls.stack-alignment finding naming the alignments it crashed at, where it
// crashed at that one again and returned at another; nothing where the crash is not the stack's
// (it crashed at every alignment, or returned at the one it first crashed at).
std::optional<Finding> StackAlignmentBreak(const std::string& call, std::uint32_t first_crash, std::uint32_t fault,
                                           const AlignmentTrial& trial);

}  // namespace gauge_host
