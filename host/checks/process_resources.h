// What the process holds at one moment: memory, address space, threads, and the system's objects a
// module may open and forget (handles and GDI objects on Windows, open files on Linux). A figure
// the system does not give is absent.
//
// Memory is counted as the system's commit accounting counts it, from the process's own map of
// its address space, so that one figure means the same on both targets and under their emulators:
// on Windows the committed private regions (Wine reports GetProcessMemoryInfo's PrivateUsage as
// 0 whatever the process allocates), on Linux the private writable mappings (under qemu-user the
// process's statm and status describe the emulator, where its map is the guest's own).
#pragma once

#include <cstdint>
#include <optional>

namespace gauge_host {

struct ProcessResources {
    double private_bytes = 0;        // memory the process holds of its own: committed private memory
    double address_space_bytes = 0;  // the address space reserved or in use: every region not free
    std::uint32_t threads = 0;
    std::optional<std::uint32_t> handles;      // Windows
    std::optional<std::uint32_t> gdi_objects;  // Windows, where the system counts them
    std::optional<std::uint32_t> open_files;   // Linux
};

ProcessResources MeasureProcessResources();

}  // namespace gauge_host
