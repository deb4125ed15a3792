#include "host/checks/process_resources.h"

#include <windows.h>

#include <algorithm>

#include "host/session/process_threads.h"

namespace gauge_host {

namespace {

// Past the highest handle seen, this many free values in a row end a count: the system gives out
// the lowest free value first, so the handles of a process lie close together.
constexpr std::uint32_t kFreeHandleValuesAfterLast = 256;

// The process's handles, counted one value at a time where the system does not count them (Wine
// answers GetProcessHandleCount with 0): a value is a handle when it can be duplicated. Each
// count goes at least as far as the highest handle any count found.
std::uint32_t ProbeHandles() {
    static std::uint32_t highest_seen = 0;
    const HANDLE process = GetCurrentProcess();
    std::uint32_t handles = 0, free_in_a_row = 0;
    for (std::uint32_t value = 4; value <= highest_seen || free_in_a_row < kFreeHandleValuesAfterLast; value += 4) {
        HANDLE copy = nullptr;
        if (DuplicateHandle(process, reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value)), process, &copy, 0, FALSE,
                            DUPLICATE_SAME_ACCESS)) {
            CloseHandle(copy);
            ++handles;
            free_in_a_row = 0;
            highest_seen = std::max(highest_seen, value);
        } else {
            ++free_in_a_row;
        }
    }
    return handles;
}

std::uint32_t CountHandles() {
    DWORD handles = 0;
    // Every process holds some handles: none counted means the system does not count them.
    if (GetProcessHandleCount(GetCurrentProcess(), &handles) && handles > 0) return handles;
    return ProbeHandles();
}

// The GDI objects, where the system counts them: Wine answers 0 and says the call is not there.
std::optional<std::uint32_t> CountGdiObjects() {
    SetLastError(ERROR_SUCCESS);
    const DWORD objects = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    if (objects == 0 && GetLastError() != ERROR_SUCCESS) return std::nullopt;
    return objects;
}

}  // namespace

// A walk over the address space region by region: committed private regions are the memory the
// process holds of its own (what Windows counts as its private bytes; Wine counts nothing there),
// and every region not free is address space the process has taken, reserved or committed.
ProcessResources MeasureProcessResources() {
    ProcessResources resources;
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    const auto* at = static_cast<const char*>(system.lpMinimumApplicationAddress);
    const auto* end = static_cast<const char*>(system.lpMaximumApplicationAddress);
    MEMORY_BASIC_INFORMATION region{};
    while (at < end && VirtualQuery(at, &region, sizeof region) == sizeof region && region.RegionSize > 0) {
        const double size = static_cast<double>(region.RegionSize);
        if (region.State != MEM_FREE) resources.address_space_bytes += size;
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) resources.private_bytes += size;
        const auto* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        if (next <= at) break;
        at = next;
    }
    resources.threads = static_cast<std::uint32_t>(ProcessThreadIds().size());
    resources.handles = CountHandles();
    resources.gdi_objects = CountGdiObjects();
    return resources;
}

}  // namespace gauge_host
