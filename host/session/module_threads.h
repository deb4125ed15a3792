// The threads a module starts, told from the host's and the system's by comparing the process's
// threads just before and just after each call of the module that sets it up or releases it (its
// init, install, kill and deinit routines): a thread that appears during such a call is the
// module's. Threads that appear between the module's calls (the host's own, the system's service
// threads) never count. The record is kept for the whole process, across hosts and gauges, since
// a thread outlives the host that saw it start, each thread noted with the module it belongs to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/core/module_image.h"

namespace gauge_host {

// A thread the module started, as first seen.
struct ModuleThread {
    std::uintptr_t module;  // where the module that started it lies: its image's first address
    std::uint32_t id;
    std::optional<std::uint64_t> birth;  // process_threads.h: tells it apart from a later thread of its id
    std::string routine;                 // the call during which it appeared: "GaugeInstall"
    std::string start;                   // where it starts: "0x6a3c1230, 0x1230 into the module's code"
    bool may_outlive_kill;               // started by the init routine, so it may run until the deinit routine
};

// Watches one call of the module: the threads before it, then those that appeared during it.
class ThreadStartWatch {
public:
    // `routine` names the call; `image` is where the module lies, to place each thread's start.
    ThreadStartWatch(std::string routine, const ModuleImage& image, bool may_outlive_kill);
    ~ThreadStartWatch();
    ThreadStartWatch(const ThreadStartWatch&) = delete;
    ThreadStartWatch& operator=(const ThreadStartWatch&) = delete;

private:
    std::string routine_;
    const ModuleImage& image_;
    bool may_outlive_kill_;
    std::vector<std::uint32_t> before_;
};

// The threads the module placed at `image` started that are still running (those of another
// module loaded in the process are not its own); `after_deinit` counts those its init routine
// started as well.
std::vector<ModuleThread> ModuleThreadsRunning(const ModuleImage& image, bool after_deinit);

}  // namespace gauge_host
