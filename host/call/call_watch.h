// What a call into the module must leave as it found it, beyond the stack pointer its convention
// speaks of (module_call.h): the callee-saved registers, a clear direction flag, the x87 control
// word and the SSE control bits, and an x87 register stack holding exactly what the call returns.
// A host that calls a module hundreds of times a second relies on each, and a breach shows only
// later, in the host's own arithmetic or in another gauge's.
#pragma once

#include <string>

#include "host/core/check_registry.h"
#include "host/call/module_call.h"

namespace gauge_host {

enum class CallKind : std::uint8_t {
    Routine,   // a gauge routine, or Linkage's init or deinit routine: returns nothing
    Callback,  // an element callback: returns a 64-bit float on the x87 stack
    Handler,   // a mouse handler: returns a 32-bit word
};

// The breaches of `outcome`, each naming `call` and the old and new value.
Findings MachineStateFindings(const std::string& call, CallKind kind, const CallOutcome& outcome);

}  // namespace gauge_host
