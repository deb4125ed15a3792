// The other 32-bit x86 calling convention than the host's (GAUGE_CALL), as an author's header that
// declares it wrong has it: on Windows the C convention, where the host uses __stdcall; elsewhere
// __stdcall, where the host uses the C one.
#pragma once

#if defined(_WIN32)
#define WRONG_CALL __attribute__((cdecl))
#else
#define WRONG_CALL __attribute__((stdcall))
#endif

// A routine defined in the wrong convention under a name of its own, and declared under `Name`
// with the type the record's field has, so that the record holds it as static data, as an
// author's header of the wrong convention would have it. The body follows the macro.
#define WRONG_ROUTINE(Name, Result, Parameters)                    \
    extern "C" Result WRONG_CALL Name##Body Parameters asm(#Name); \
    extern "C" Result GAUGE_CALL Name Parameters asm(#Name);       \
    extern "C" Result WRONG_CALL Name##Body Parameters
