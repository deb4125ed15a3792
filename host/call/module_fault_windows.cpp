// Faults caught in a call into the module on Windows: the process's last-chance exception filter,
// set for the call only, sends the faulting thread back into the thunk. Only a fault nothing else
// handles reaches it, so the module's own exception handlers and the system's keep working.
#include "host/call/module_fault.h"

#include <windows.h>

namespace gauge_host {

namespace {

// The call whose faults are caught, and its thread; one at a time, as every call into the module.
ModuleCallFrame* caught_frame = nullptr;
DWORD caught_thread = 0;
LPTOP_LEVEL_EXCEPTION_FILTER outer_filter = nullptr;

// A fault on the calling thread during the call resumes in the thunk on the stack the call was
// made from. A stack overflow is left alone: its guard page is spent, and a second one would end
// the process without a word.
LONG WINAPI EndTheCall(EXCEPTION_POINTERS* fault) {
    const DWORD code = fault->ExceptionRecord->ExceptionCode;
    if (caught_frame == nullptr || GetCurrentThreadId() != caught_thread || code == EXCEPTION_STACK_OVERFLOW)
        return outer_filter != nullptr ? outer_filter(fault) : EXCEPTION_CONTINUE_SEARCH;
    caught_frame->fault = code;
    fault->ContextRecord->Esp = caught_frame->stack_at_call;
    fault->ContextRecord->Eip = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(&GaugeModuleCallFaulted));
    return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

void CallCatchingFaults(ModuleCallFrame& frame) {
    caught_frame = &frame;
    caught_thread = GetCurrentThreadId();
    outer_filter = SetUnhandledExceptionFilter(EndTheCall);
    GaugeModuleCall(&frame);
    SetUnhandledExceptionFilter(outer_filter);
    caught_frame = nullptr;
}

void RaiseFault(std::uint32_t code) {
    // Not continuable: no handler can return into the call that faulted.
    RaiseException(code, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    __builtin_unreachable();
}

}  // namespace gauge_host
