// The stack the host hands a routine it calls, read by routines of the test's own: where the stack
// pointer stands at the call, and a crash that depends on it. A call pushes its return address, so
// a stack pointer N bytes past a 16-byte boundary at the call is N - 4 past one at the routine's
// entry. Then the rule that tells a crash of the stack's alignment from a crash of the routine's
// own, over trials made up in the test.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "host/call/module_call.h"
#include "host/call/stack_alignment.h"
#include "host/call/x87_control.h"
#include "host/checks/check_table.h"

namespace {

using gauge_host::AlignmentTrial;
using gauge_host::CallOutcome;
using gauge_host::CallSetting;

// Returns in eax the stack pointer it was entered with, and removes no arguments: the host goes
// back to its own stack whatever a routine left.
extern "C" void StackPointerAtEntry() asm("gauge_test_stack_pointer_at_entry");
// Stores xmm0 with an aligned move into a local 32 bytes below its return address, as a compiler
// that takes the stack as 16-byte aligned at the call may: a fault at every other alignment.
extern "C" void NeedsAlignedStack() asm("gauge_test_needs_aligned_stack");
asm(".text\n"
    ".globl gauge_test_stack_pointer_at_entry\n"
    "gauge_test_stack_pointer_at_entry:\n"
    "    movl %esp, %eax\n"
    "    ret\n"
    ".globl gauge_test_needs_aligned_stack\n"
    "gauge_test_needs_aligned_stack:\n"
    "    subl $28, %esp\n"
    "    movaps %xmm0, (%esp)\n"
    "    addl $28, %esp\n"
    "    ret\n");

// The stack pointer at the call, with `count` arguments.
std::uint32_t StackPointerAtCall(int count, std::uint32_t misalignment) {
    const void* routine = reinterpret_cast<const void*>(&StackPointerAtEntry);
    const CallSetting setting{gauge_host::X87ControlWord(), misalignment};
    switch (count) {
        case 0: return gauge_host::CallModule(routine, {}, setting).eax + 4;
        case 1: return gauge_host::CallModule(routine, {1}, setting).eax + 4;
        case 2: return gauge_host::CallModule(routine, {1, 2}, setting).eax + 4;
        case 3: return gauge_host::CallModule(routine, {1, 2, 3}, setting).eax + 4;
        default: return gauge_host::CallModule(routine, {1, 2, 3, 4}, setting).eax + 4;
    }
}

// However many arguments the routine takes: each count leaves the pushes ending elsewhere.
TEST(ModuleCall, TheStackPointerStandsAsAskedPastA16ByteBoundaryAtEveryCall) {
    for (std::uint32_t misalignment : {0u, 4u, 8u, 12u})
        for (int count = 0; count <= 4; ++count)
            EXPECT_EQ(StackPointerAtCall(count, misalignment) % 16, misalignment) << count << " arguments";
}

TEST(ModuleCall, AFaultInACallIsCaughtWhereTheStacksAlignmentVaries) {
    if (!gauge_host::kStackAlignmentVaries) GTEST_SKIP() << "the stack is always 16-byte aligned at a call here";
    const void* routine = reinterpret_cast<const void*>(&NeedsAlignedStack);
    std::set<std::uint32_t> crashed;
    for (std::uint32_t misalignment : {0u, 4u, 8u, 12u}) {
        const CallOutcome outcome = gauge_host::CallModule(routine, {1}, {gauge_host::X87ControlWord(), misalignment, true});
        if (outcome.fault != 0) crashed.insert(misalignment);
    }
    EXPECT_EQ(crashed, (std::set<std::uint32_t>{4, 8, 12}));
}

// A trial with a crash at each alignment in `crashes` and a return at the others.
AlignmentTrial Trial(std::set<std::uint32_t> crashes) {
    return gauge_host::TryEveryAlignment([&](std::uint32_t misalignment) {
        CallOutcome outcome;
        outcome.fault = crashes.count(misalignment) != 0 ? 0xC0000005u : 0;
        outcome.eax = misalignment;
        return outcome;
    });
}

TEST(StackAlignment, ACrashAtSomeAlignmentsAndNotOthersIsTheStacksNamingThem) {
    const struct {
        std::set<std::uint32_t> crashes;
        std::uint32_t first_crash;
        const char* named;  // the alignments the finding names, as its words list them
    } kCases[] = {
        {{4, 8, 12}, 4, "4, 8 and 12 bytes past"},
        {{8}, 8, "8 bytes past"},
        {{0, 4}, 0, "0 and 4 bytes past"},
    };
    for (const auto& c : kCases) {
        const AlignmentTrial trial = Trial(c.crashes);
        ASSERT_TRUE(trial.returned);
        EXPECT_EQ(trial.crashed.size(), c.crashes.size());
        const auto finding = gauge_host::StackAlignmentBreak("GaugeDraw", c.first_crash, 0xC0000005u, trial);
        ASSERT_TRUE(finding) << c.named;
        EXPECT_EQ(std::string(gauge_host::CheckId(finding->check)), "calls.stack-alignment");
        EXPECT_NE(finding->text.find(c.named), std::string::npos) << finding->text;
        EXPECT_NE(finding->text.find("GaugeDraw"), std::string::npos) << finding->text;
    }
    // The host goes on with the first call that returned.
    EXPECT_EQ(Trial({0, 4}).returned->eax, 8u);
}

TEST(StackAlignment, ACrashAtEveryAlignmentOrNotAgainIsNotTheStacks) {
    // Crashed everywhere: the routine's own crash.
    EXPECT_FALSE(gauge_host::StackAlignmentBreak("GaugeDraw", 4, 0xC0000005u, Trial({0, 4, 8, 12})));
    // Returned at the alignment it first crashed at: a crash the stack does not explain.
    EXPECT_FALSE(gauge_host::StackAlignmentBreak("GaugeDraw", 4, 0xC0000005u, Trial({8})));
    EXPECT_FALSE(gauge_host::StackAlignmentBreak("GaugeDraw", 4, 0xC0000005u, Trial({})));
}

TEST(StackAlignment, ARoutinesCallsTakeEachAlignmentInTurnAndAfterAFindingOnlyThoseItReturnedAt) {
    gauge_host::StackAlignmentTurns turns;
    const int draw_routine = 0, update_routine = 0;  // two routines: two addresses
    std::vector<std::uint32_t> draw, update;
    for (int call = 0; call < 5; ++call) draw.push_back(turns.Next(&draw_routine));
    update.push_back(turns.Next(&update_routine));  // each routine counts its own calls
    EXPECT_EQ(draw, (std::vector<std::uint32_t>{0, 4, 8, 12, 0}));
    EXPECT_EQ(update, (std::vector<std::uint32_t>{0}));
    turns.KeepToReturned(&draw_routine, Trial({0, 8}));
    std::set<std::uint32_t> after;
    for (int call = 0; call < 8; ++call) after.insert(turns.Next(&draw_routine));
    EXPECT_EQ(after, (std::set<std::uint32_t>{4, 12}));
}

}  // namespace
