// The fault handling a DLL's entry routine may change: the process's unhandled-exception filter
// and its error mode, which decides whether the system shows a fault to the user.
#include <windows.h>

#include "host/loading/process_state.h"

namespace gauge_host {

std::vector<std::pair<const char*, std::uintptr_t>> FaultHandling() {
    // The filter can only be read by setting another: it is put straight back.
    const LPTOP_LEVEL_EXCEPTION_FILTER filter = SetUnhandledExceptionFilter(nullptr);
    SetUnhandledExceptionFilter(filter);
    return {{"the unhandled-exception filter", reinterpret_cast<std::uintptr_t>(filter)}, {"the error mode", GetErrorMode()}};
}

}  // namespace gauge_host
