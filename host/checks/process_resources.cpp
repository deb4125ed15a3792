/*
 * Fills only the memory figure from ProcessMemoryBytes; every other field keeps its default.
 */
#include "host/checks/process_resources.h"

#include "host/checks/process_memory.h"

namespace gauge_host {

ProcessResources MeasureProcessResources() {
    ProcessResources resources;
    resources.private_bytes = static_cast<double>(ProcessMemoryBytes());
    return resources;
}

}  // namespace gauge_host
