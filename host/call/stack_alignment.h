// Whether a crash is the stack's: where the host promises the module 4-byte alignment only
// (module_call.h), a call that came down with a fault is made again at each alignment, and one
// that crashes at some and returns at others takes more alignment for granted than it is promised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/call/module_call.h"
#include "host/core/check_registry.h"

namespace gauge_host {

// The same call made once at each alignment of kStackMisalignments, in order, with `call`.
struct AlignmentTrial {
    std::vector<std::uint32_t> crashed;   // the alignments at which it came down with a fault
    std::optional<CallOutcome> returned;  // the outcome of the first at which it returned
};

// The alignment each routine's calls are made at: its calls take kStackMisalignments in turn, so
// that a routine called four times has met each.
class StackAlignmentTurns {
public:
    std::uint32_t Next(const void* routine);
    // After a trial that found `routine` crashing at some alignments, its calls take only those it
    // returned at: the fault is found, and provoking it again only costs (under Wine on qemu a
    // fault caught after another thread has run takes Wine's own fault handling down).
    void KeepToReturned(const void* routine, const AlignmentTrial& trial);

private:
    struct Turns {
        std::size_t calls = 0;
        std::vector<std::uint32_t> alignments{std::begin(kStackMisalignments), std::end(kStackMisalignments)};
    };
    std::map<const void*, Turns> routines_;
};
AlignmentTrial TryEveryAlignment(const std::function<CallOutcome(std::uint32_t stack_misalignment)>& call);

// What a trial says of `call`, which first came down with `fault` at `first_crash` bytes past a
// 16-byte boundary: a calls.stack-alignment finding naming the alignments it crashed at, where it
// crashed at that one again and returned at another; nothing where the crash is not the stack's
// (it crashed at every alignment, or returned at the one it first crashed at).
std::optional<Finding> StackAlignmentBreak(const std::string& call, std::uint32_t first_crash, std::uint32_t fault,
                                           const AlignmentTrial& trial);

}  // namespace gauge_host
