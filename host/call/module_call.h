// A call from the host into the module, made through a few lines of assembly that note what the
// call left behind: where the stack pointer stands against what the host's calling convention
// promises, the callee-saved registers, the direction flag, the x87 and SSE control words and the
// x87 register stack. Whatever the module left there, the host continues from its own stack and
// its own floating-point settings, so a routine of the wrong convention becomes a finding to
// report rather than a host that goes astray later.
//
// Calls into a module are made one at a time (the host's contract); the record of the call in
// progress is found through one process-wide pointer, since no register can be trusted on return.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <type_traits>

#include "gauge_frame/gauge_frame.h"

namespace gauge_host {

// Whether the host's convention (the frame's GAUGE_CALL) has the routine remove its own arguments
// from the stack (__stdcall, 32-bit Windows) or leaves that to the caller (the C convention).
inline constexpr bool kCalleeRemovesArguments =
    !std::is_same_v<void(GAUGE_CALL*)(int), void (*)(int)>;
// How messages name the host's convention, and the other one a module may use by mistake.
inline constexpr const char* kHostConventionName = kCalleeRemovesArguments ? "__stdcall" : "the C convention";
inline constexpr const char* kOtherConventionName = kCalleeRemovesArguments ? "the C convention" : "__stdcall";

// The values the callee-saved registers hold when the module is entered, so that any change shows.
// Macros, because the assembly that loads them (module_call.cpp) takes them as text.
#define GAUGE_ENTERED_EBX 0xB0B0B0B1
#define GAUGE_ENTERED_ESI 0x51515152
#define GAUGE_ENTERED_EDI 0xD1D1D1D2
#define GAUGE_ENTERED_EBP 0xEBEBEBEC
inline constexpr std::uint32_t kEnteredEbx = GAUGE_ENTERED_EBX;
inline constexpr std::uint32_t kEnteredEsi = GAUGE_ENTERED_ESI;
inline constexpr std::uint32_t kEnteredEdi = GAUGE_ENTERED_EDI;
inline constexpr std::uint32_t kEnteredEbp = GAUGE_ENTERED_EBP;

// What the assembly reads and writes, at fixed offsets (module_call.cpp), with no padding.
GAUGE_PACKED_BEGIN
struct ModuleCallFrame {
    std::uint32_t routine;
    std::uint32_t argument_count;   // at most 4
    std::uint32_t arguments[4];     // pushed last first, as both conventions pass them
    std::uint32_t eax;              // the result words
    std::uint32_t edx;
    std::uint32_t stack_at_call;    // the stack pointer just before the call
    std::uint32_t stack_on_return;  // and just after the return
    std::uint32_t ebx;              // the callee-saved registers on return
    std::uint32_t esi;
    std::uint32_t edi;
    std::uint32_t ebp;
    std::uint32_t flags;            // EFLAGS on return
    std::uint16_t x87_control;      // the host's x87 control word before the call
    std::uint16_t unused;
    std::uint32_t mxcsr;            // the host's SSE control and status before the call
    std::uint32_t mxcsr_on_return;
    std::uint8_t x87_state[28];     // the x87 environment on return (control, status, tags, ...)
    double st0;                     // the top of the x87 stack on return, where it holds a value
    std::uint32_t host_stack;       // the host's own stack pointer, restored after the call
    std::uint16_t call_x87_control; // the x87 control word the module is called with
    std::uint16_t unused_2;
    std::uint32_t stack_padding;    // bytes below a 16-byte boundary before the arguments are pushed
    std::uint32_t fault;            // the code of a fault that ended the call, where one was caught
    std::uint32_t exception_list;   // the thread's chain of exception handlers at the call (Windows)
};
GAUGE_PACKED_END
static_assert(sizeof(ModuleCallFrame) == 0x80);

// The stack the module is handed. The i386 System V ABI has the stack pointer on a 16-byte
// boundary at every call, and a Linux module compiled the ordinary way relies on it (an aligned SSE
// move into a local of its own), so there the host always calls so. 32-bit Windows promises 4
// bytes only: there the host calls each routine at each of the four 4-byte steps past a 16-byte
// boundary in turn, and catches a fault in the call, to make it again at each step and tell a
// module that takes more alignment for granted from one that crashes whatever the stack.
inline constexpr bool kStackAlignmentVaries =
#if defined(_WIN32)
    true;
#else
    false;
#endif
// Where the stack pointer may stand at a call, in bytes past a 16-byte boundary.
inline constexpr std::uint32_t kStackMisalignments[] = {0, 4, 8, 12};

// How a call is made: the x87 control word it is made with (the host's own is back when it
// returns), where the stack pointer stands at the call, and whether a fault in the call that
// nothing handles ends the call (CallOutcome::fault) rather than the process: only where the
// alignment varies (kStackAlignmentVaries).
struct CallSetting {
    std::uint16_t x87_control;
    std::uint32_t stack_misalignment = 0;
    bool catch_fault = false;
};

// What a call left behind, as the host's convention judges it.
struct CallOutcome {
    std::uint32_t eax = 0;
    double st0 = 0;                // valid where x87_depth > 0
    std::int32_t stack_shift = 0;  // bytes the stack pointer stands off what the convention promises
    std::uint32_t ebx = 0, esi = 0, edi = 0, ebp = 0;
    bool direction_flag = false;
    std::uint16_t x87_control_before = 0, x87_control_after = 0;  // as the module got it, and left it
    std::uint32_t mxcsr_before = 0, mxcsr_after = 0;
    int x87_depth = 0;             // values left on the x87 register stack
    std::uint32_t fault = 0;       // the code of a fault that ended the call, where it was caught:
                                   // then nothing else here means anything

    // How many argument bytes the routine removed itself, judged from where the stack stands.
    std::int32_t removed_argument_bytes(int argument_count) const;
};

// Calls `routine` with up to four 32-bit arguments in the host's convention, as `setting` says.
CallOutcome CallModule(const void* routine, std::initializer_list<std::uint32_t> arguments, const CallSetting& setting);

// What a call says of the module's calling convention, in one sentence naming the routine, or
// nothing where it kept the host's: the stack pointer it returned with, and whether its calls to
// the host's services ran only once taken in the other convention.
//   "GaugeInstall does not use the host's calling convention (__stdcall): it left its 4 bytes of
//    arguments on the stack, as routines of the C convention do"
std::optional<std::string> ConventionBreak(const std::string& routine_name, int argument_count, const CallOutcome& outcome,
                                           bool services_ran_only_in_other_convention);

}  // namespace gauge_host
