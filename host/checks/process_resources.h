// What the process holds at one moment: memory, address space, threads, and the system's objects a
// module may open and forget (handles and GDI objects on Windows, open files on Linux). A figure
// the system does not give is absent.
#pragma once

#include <cstdint>
#include <optional>

namespace gauge_host {

struct ProcessResources {
    double private_bytes = 0;        // memory the process holds of its own
    double address_space_bytes = 0;  // the address space reserved or in use
    std::uint32_t threads = 0;
    std::optional<std::uint32_t> handles;      // Windows
    std::optional<std::uint32_t> gdi_objects;  // Windows
    std::optional<std::uint32_t> open_files;   // Linux
};

ProcessResources MeasureProcessResources();

}  // namespace gauge_host
