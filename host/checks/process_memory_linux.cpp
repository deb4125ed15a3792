/*
 * Reads the resident set from /proc/self/statm, whose second field counts pages, and scales it by
 * the system's page size.
 */
#include "host/checks/process_memory.h"

#include <unistd.h>

#include <cstdio>

namespace gauge_host {

std::size_t ProcessMemoryBytes() {
    unsigned long total = 0, resident = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    const int read = std::fscanf(statm, "%lu %lu", &total, &resident);
    std::fclose(statm);
    // The result is 0 where the file cannot be opened or either number is missing.
    return read == 2 ? static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

}  // namespace gauge_host
