// Catching a fault in a call into the module, where the stack's alignment varies (Windows): a
// fault that nothing else handles ends the call as though it returned, with the fault's code in
// the frame, and the host goes on from its own stack; a fault it decides to keep is raised again.
#pragma once

#include <cstdint>

#include "host/call/module_call.h"

namespace gauge_host {

// The thunk (module_call.cpp): calls into the module as `frame` describes.
extern "C" void GaugeModuleCall(ModuleCallFrame* frame) asm("gauge_module_call");

// Where a caught fault resumes, in the thunk (module_call.cpp): it gives the thread back the chain
// of exception handlers it had at the call and ends the call as though it returned.
extern "C" void GaugeModuleCallFaulted() asm("gauge_module_call_faulted");

// Makes the call `frame` describes through the thunk, a fault in it caught (Windows only).
void CallCatchingFaults(ModuleCallFrame& frame);

// Raises the fault of `code` again, as the module's own: nothing in the host handles it (Windows
// only).
[[noreturn]] void RaiseFault(std::uint32_t code);

}  // namespace gauge_host
