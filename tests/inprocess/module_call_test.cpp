// The stack the host hands a routine it calls: where the stack pointer stands at the call, read by
// a routine of the test's own that returns its stack pointer as it was entered. A call pushes its
// return address, so a stack pointer on a 16-byte boundary at the call is 4 bytes below one at the
// routine's entry.
#include <gtest/gtest.h>

#include <cstdint>

#include "host/call/module_call.h"
#include "host/call/x87_control.h"

namespace {

// Returns in eax the stack pointer it was entered with, and removes no arguments: the host goes
// back to its own stack whatever a routine left.
extern "C" void StackPointerAtEntry() asm("gauge_test_stack_pointer_at_entry");
asm(".text\n"
    ".globl gauge_test_stack_pointer_at_entry\n"
    "gauge_test_stack_pointer_at_entry:\n"
    "    movl %esp, %eax\n"
    "    ret\n");

// The stack pointer at the call, with `count` arguments.
std::uint32_t StackPointerAtCall(int count) {
    const void* routine = reinterpret_cast<const void*>(&StackPointerAtEntry);
    const std::uint16_t control = gauge_host::X87ControlWord();
    switch (count) {
        case 0: return gauge_host::CallModule(routine, {}, control).eax + 4;
        case 1: return gauge_host::CallModule(routine, {1}, control).eax + 4;
        case 2: return gauge_host::CallModule(routine, {1, 2}, control).eax + 4;
        case 3: return gauge_host::CallModule(routine, {1, 2, 3}, control).eax + 4;
        default: return gauge_host::CallModule(routine, {1, 2, 3, 4}, control).eax + 4;
    }
}

// However many arguments the routine takes: each count leaves the pushes ending elsewhere.
TEST(ModuleCall, TheStackPointerStandsOnA16ByteBoundaryAtEveryCall) {
    for (int count = 0; count <= 4; ++count) EXPECT_EQ(StackPointerAtCall(count) % 16, 0u) << count << " arguments";
}

}  // namespace
