// The threads of this process as the system lists them: the host's own, those of the runtime and
// the system (a loader's or an emulator's service threads) and any a module started. Which of them
// are the module's is told by comparing the list around the module's calls (module_threads.h).
//
// A platform seam: process_threads_linux.cpp reads the process's task folder, under qemu-user the
// emulator's host threads, one for each of the program's own; process_threads_windows.cpp takes a
// snapshot of the system's thread list.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace gauge_host {

// The ids of the process's threads at this moment, in ascending order.
std::vector<std::uint32_t> ProcessThreadIds();

// What tells this thread apart from a later one the system gives the same id (Windows reuses ids
// at once): its creation time; nothing where the thread has ended.
std::optional<std::uint64_t> ThreadBirth(std::uint32_t id);

// The address the thread started at, where the system tells the host: on Windows the start
// address the thread was created with; on Linux only the thread that creates another knows it.
std::optional<std::uintptr_t> ThreadStartAddress(std::uint32_t id);

}  // namespace gauge_host
