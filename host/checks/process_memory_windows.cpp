/*
 * Reports the process's private bytes from the system's memory counters, or 0 where the query
 * fails.
 */
#include "host/checks/process_memory.h"

#include <windows.h>
#include <psapi.h>

namespace gauge_host {

std::size_t ProcessMemoryBytes() {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    // Passing the extended record's size asks for PrivateUsage as well.
    if (!GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters)) return 0;
    return counters.PrivateUsage;
}

}  // namespace gauge_host
