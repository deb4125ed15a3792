#include "host/call/module_call.h"

#include <cstddef>
#include <vector>

#include "host/call/module_fault.h"
#include "host/core/little_endian.h"

namespace gauge_host {

// The frame of the call in progress. Named the same on every target (no leading underscore on
// Windows), so that the assembly below reaches it by one name.
extern "C" ModuleCallFrame* gauge_module_call_frame asm("gauge_module_call_frame");
ModuleCallFrame* gauge_module_call_frame = nullptr;

// Where the assembly finds each field of the frame: written once here, given to the assembly as
// text, and held to the structure's own layout.
#define FRAME_ROUTINE          0x00
#define FRAME_ARGUMENT_COUNT   0x04
#define FRAME_ARGUMENTS        0x08
#define FRAME_EAX              0x18
#define FRAME_EDX              0x1C
#define FRAME_STACK_AT_CALL    0x20
#define FRAME_STACK_ON_RETURN  0x24
#define FRAME_EBX              0x28
#define FRAME_ESI              0x2C
#define FRAME_EDI              0x30
#define FRAME_EBP              0x34
#define FRAME_FLAGS            0x38
#define FRAME_X87_CONTROL      0x3C
#define FRAME_MXCSR            0x40
#define FRAME_MXCSR_ON_RETURN  0x44
#define FRAME_X87_STATE        0x48
#define FRAME_ST0              0x64
#define FRAME_HOST_STACK       0x6C
#define FRAME_CALL_X87_CONTROL 0x70
#define FRAME_STACK_PADDING    0x74
#define FRAME_FAULT            0x78
#define FRAME_EXCEPTION_LIST   0x7C

static_assert(offsetof(ModuleCallFrame, routine) == FRAME_ROUTINE);
static_assert(offsetof(ModuleCallFrame, argument_count) == FRAME_ARGUMENT_COUNT);
static_assert(offsetof(ModuleCallFrame, arguments) == FRAME_ARGUMENTS);
static_assert(offsetof(ModuleCallFrame, eax) == FRAME_EAX);
static_assert(offsetof(ModuleCallFrame, edx) == FRAME_EDX);
static_assert(offsetof(ModuleCallFrame, stack_at_call) == FRAME_STACK_AT_CALL);
static_assert(offsetof(ModuleCallFrame, stack_on_return) == FRAME_STACK_ON_RETURN);
static_assert(offsetof(ModuleCallFrame, ebx) == FRAME_EBX);
static_assert(offsetof(ModuleCallFrame, esi) == FRAME_ESI);
static_assert(offsetof(ModuleCallFrame, edi) == FRAME_EDI);
static_assert(offsetof(ModuleCallFrame, ebp) == FRAME_EBP);
static_assert(offsetof(ModuleCallFrame, flags) == FRAME_FLAGS);
static_assert(offsetof(ModuleCallFrame, x87_control) == FRAME_X87_CONTROL);
static_assert(offsetof(ModuleCallFrame, mxcsr) == FRAME_MXCSR);
static_assert(offsetof(ModuleCallFrame, mxcsr_on_return) == FRAME_MXCSR_ON_RETURN);
static_assert(offsetof(ModuleCallFrame, x87_state) == FRAME_X87_STATE);
static_assert(offsetof(ModuleCallFrame, st0) == FRAME_ST0);
static_assert(offsetof(ModuleCallFrame, host_stack) == FRAME_HOST_STACK);
static_assert(offsetof(ModuleCallFrame, call_x87_control) == FRAME_CALL_X87_CONTROL);
static_assert(offsetof(ModuleCallFrame, stack_padding) == FRAME_STACK_PADDING);
static_assert(offsetof(ModuleCallFrame, fault) == FRAME_FAULT);
static_assert(offsetof(ModuleCallFrame, exception_list) == FRAME_EXCEPTION_LIST);

// A macro's value as the text the assembly reads.
#define ASM_TEXT(macro) ASM_TEXT_OF_EXPANDED(macro)
#define ASM_TEXT_OF_EXPANDED(text) #text
// A frame field addressed through a register: FIELD(EBX, "%ecx") is FRAME_EBX "(%ecx)" as text.
#define FIELD(name, base) ASM_TEXT(FRAME_##name) "(" base ")"

// After the module returns, no register but the result registers means anything, so the frame is
// found through gauge_module_call_frame: by its absolute address where the host is built as
// ordinary code (Windows), or through the global offset table where it is built
// position-independent (a Linux program). Either leaves the frame's address in %ecx.
#if defined(__PIC__)
#define GAUGE_LOAD_FRAME_INTO_ECX(label)                          \
    "    call " #label "f\n"                                      \
    #label ":\n"                                                  \
    "    popl %ecx\n"                                             \
    "    addl $_GLOBAL_OFFSET_TABLE_+(.-" #label "b), %ecx\n"     \
    "    movl gauge_module_call_frame@GOTOFF(%ecx), %ecx\n"
#else
#define GAUGE_LOAD_FRAME_INTO_ECX(label) "    movl gauge_module_call_frame, %ecx\n"
#endif

// On Windows the thread's chain of exception handlers starts at %fs:0; a module may add handlers of
// its own there during a call, which a call ended by a fault leaves behind on a stack the host
// goes on to use. The thunk notes the chain at the call, and the end of a faulted call gives it
// back.
#if defined(_WIN32)
#define GAUGE_NOTE_EXCEPTION_LIST_FROM_EAX                        \
    "    movl %fs:0, %ecx\n"                                      \
    "    movl %ecx, " FIELD(EXCEPTION_LIST, "%eax") "\n"
#else
#define GAUGE_NOTE_EXCEPTION_LIST_FROM_EAX ""
#endif

// gauge_module_call(frame), in the C convention of the host's own code:
//   1. saves the host's callee-saved registers on its own stack and notes that stack, the x87
//      control word and MXCSR in the frame, and loads the control word the call is made with;
//   2. takes the stack pointer down to a 16-byte boundary and by the frame's padding below it,
//      pushes the arguments, last first, loads the marker values into ebx, esi, edi and ebp, and
//      calls the routine;
//   3. on return notes the result, the stack pointer, the registers, the flags, MXCSR, the x87
//      environment and the top of the x87 stack;
//   4. goes back to the host's stack, and gives the host back a clear direction flag, an empty x87
//      stack and its own x87 control word and MXCSR.
asm(".text\n"
    ".globl gauge_module_call\n"
    "gauge_module_call:\n"
    "    pushl %ebp\n"
    "    pushl %ebx\n"
    "    pushl %esi\n"
    "    pushl %edi\n"
    "    movl 20(%esp), %eax\n"
    "    movl %esp, " FIELD(HOST_STACK, "%eax") "\n"
    "    fnstcw " FIELD(X87_CONTROL, "%eax") "\n"
    "    stmxcsr " FIELD(MXCSR, "%eax") "\n"
    "    fldcw " FIELD(CALL_X87_CONTROL, "%eax") "\n"
    "    andl $-16, %esp\n"
    "    subl " FIELD(STACK_PADDING, "%eax") ", %esp\n"
    "    movl " FIELD(ARGUMENT_COUNT, "%eax") ", %ecx\n"
    "1:  testl %ecx, %ecx\n"
    "    jz 2f\n"
    // arguments[ecx - 1], as ecx counts down from the number of arguments to 1
    "    pushl " ASM_TEXT(FRAME_ARGUMENTS) "-4(%eax,%ecx,4)\n"
    "    decl %ecx\n"
    "    jmp 1b\n"
    "2:  movl %esp, " FIELD(STACK_AT_CALL, "%eax") "\n"
    GAUGE_NOTE_EXCEPTION_LIST_FROM_EAX
    "    movl " FIELD(ROUTINE, "%eax") ", %ecx\n"
    "    movl $" ASM_TEXT(GAUGE_ENTERED_EBX) ", %ebx\n"
    "    movl $" ASM_TEXT(GAUGE_ENTERED_ESI) ", %esi\n"
    "    movl $" ASM_TEXT(GAUGE_ENTERED_EDI) ", %edi\n"
    "    movl $" ASM_TEXT(GAUGE_ENTERED_EBP) ", %ebp\n"
    "    call *%ecx\n"
    "gauge_module_call_returned:\n"
    GAUGE_LOAD_FRAME_INTO_ECX(3)
    "    movl %eax, " FIELD(EAX, "%ecx") "\n"
    "    movl %edx, " FIELD(EDX, "%ecx") "\n"
    "    movl %esp, " FIELD(STACK_ON_RETURN, "%ecx") "\n"
    "    movl %ebx, " FIELD(EBX, "%ecx") "\n"
    "    movl %esi, " FIELD(ESI, "%ecx") "\n"
    "    movl %edi, " FIELD(EDI, "%ecx") "\n"
    "    movl %ebp, " FIELD(EBP, "%ecx") "\n"
    "    movl " FIELD(HOST_STACK, "%ecx") ", %esp\n"
    "    pushfl\n"
    "    popl " FIELD(FLAGS, "%ecx") "\n"
    "    cld\n"
    "    stmxcsr " FIELD(MXCSR_ON_RETURN, "%ecx") "\n"
    "    fnstenv " FIELD(X87_STATE, "%ecx") "\n"
    "    fstl " FIELD(ST0, "%ecx") "\n"
    "    fninit\n"
    "    fldcw " FIELD(X87_CONTROL, "%ecx") "\n"
    "    ldmxcsr " FIELD(MXCSR, "%ecx") "\n"
    "    popl %edi\n"
    "    popl %esi\n"
    "    popl %ebx\n"
    "    popl %ebp\n"
    "    ret\n");

#if defined(_WIN32)
// Where a fault caught in the call resumes (module_fault_windows.cpp), on the stack as it stood at
// the call: the chain of exception handlers as it was, then the thunk's own way back to the host.
asm(".text\n"
    ".globl gauge_module_call_faulted\n"
    "gauge_module_call_faulted:\n"
    GAUGE_LOAD_FRAME_INTO_ECX(4)
    "    movl " FIELD(EXCEPTION_LIST, "%ecx") ", %eax\n"
    "    movl %eax, %fs:0\n"
    "    jmp gauge_module_call_returned\n");
#endif

namespace {

// The frame of the call in progress; a call the module makes back into the host while the frame
// is in use cannot reach the module again (services never call into it), so one slot serves.
struct FrameInUse {
    explicit FrameInUse(ModuleCallFrame* frame) : previous(gauge_module_call_frame) { gauge_module_call_frame = frame; }
    ~FrameInUse() { gauge_module_call_frame = previous; }
    ModuleCallFrame* previous;
};

// Values on the x87 stack: every register whose tag is not "empty" (3).
int X87Depth(const std::uint8_t* environment) {
    const std::uint16_t tags = LittleEndian16(environment + 8);
    int depth = 0;
    for (int i = 0; i < 8; ++i) depth += ((tags >> (2 * i)) & 3) != 3 ? 1 : 0;
    return depth;
}

}  // namespace

CallOutcome CallModule(const void* routine, std::initializer_list<std::uint32_t> arguments, const CallSetting& setting) {
    ModuleCallFrame frame{};
    frame.call_x87_control = setting.x87_control;
    frame.routine = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(routine));
    for (std::uint32_t argument : arguments) frame.arguments[frame.argument_count++] = argument;
    // Below a 16-byte boundary, what the arguments and the misalignment leave of 16 bytes: the
    // pushes end that many bytes past a boundary.
    frame.stack_padding = (16 - (4 * frame.argument_count + setting.stack_misalignment) % 16) % 16;
    {
        FrameInUse in_use(&frame);
        if constexpr (kStackAlignmentVaries)
            setting.catch_fault ? CallCatchingFaults(frame) : GaugeModuleCall(&frame);
        else
            GaugeModuleCall(&frame);
    }
    CallOutcome outcome;
    outcome.fault = frame.fault;
    outcome.eax = frame.eax;
    outcome.st0 = frame.st0;
    // The call pushes the return address and the return pops it, whatever the convention; what the
    // stack pointer moved beyond that is the arguments the routine removed.
    const std::int64_t moved = std::int64_t{frame.stack_on_return} - frame.stack_at_call;
    const std::int64_t promised = kCalleeRemovesArguments ? 4 * std::int64_t{frame.argument_count} : 0;
    outcome.stack_shift = static_cast<std::int32_t>(moved - promised);
    outcome.ebx = frame.ebx;
    outcome.esi = frame.esi;
    outcome.edi = frame.edi;
    outcome.ebp = frame.ebp;
    outcome.direction_flag = (frame.flags & 0x400) != 0;
    outcome.x87_control_before = frame.call_x87_control;
    outcome.x87_control_after = LittleEndian16(frame.x87_state);
    outcome.mxcsr_before = frame.mxcsr;
    outcome.mxcsr_after = frame.mxcsr_on_return;
    outcome.x87_depth = X87Depth(frame.x87_state);
    return outcome;
}

std::int32_t CallOutcome::removed_argument_bytes(int argument_count) const {
    return stack_shift + (kCalleeRemovesArguments ? 4 * argument_count : 0);
}

std::optional<std::string> ConventionBreak(const std::string& routine_name, int argument_count, const CallOutcome& outcome,
                                           bool services_ran_only_in_other_convention) {
    std::vector<std::string> clauses;
    const std::int32_t removed = outcome.removed_argument_bytes(argument_count);
    const std::int32_t arguments = 4 * argument_count;
    if (outcome.stack_shift != 0) {
        if (kCalleeRemovesArguments && removed == 0)
            clauses.push_back("it left its " + std::to_string(arguments) + " bytes of arguments on the stack, as routines of " +
                              kOtherConventionName + " do");
        else if (!kCalleeRemovesArguments && removed == arguments)
            clauses.push_back("it removed its own " + std::to_string(arguments) + " bytes of arguments from the stack, as " +
                              kOtherConventionName + " routines do");
        else
            clauses.push_back("it returned with the stack pointer " + std::to_string(removed > 0 ? removed : -removed) + " bytes " +
                              (removed > 0 ? "above" : "below") + " where the caller left its " + std::to_string(arguments) +
                              " bytes of arguments, where the convention has it " +
                              (kCalleeRemovesArguments ? "remove exactly those" : "remove none"));
    }
    if (services_ran_only_in_other_convention)
        clauses.push_back(std::string("its calls to the host's services brought the host down, and ran once taken in ") +
                          kOtherConventionName);
    if (clauses.empty()) return std::nullopt;
    std::string sentence = routine_name + " does not use the host's calling convention (" + kHostConventionName + "): ";
    for (std::size_t i = 0; i < clauses.size(); ++i) sentence += (i == 0 ? "" : ", and ") + clauses[i];
    return sentence;
}

}  // namespace gauge_host
