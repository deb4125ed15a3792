// The crash guard's worker protocol (process_guard.h decides what happens after a worker came
// down): the memory the guard and its workers share, the worker's body, the wait with its time
// limit, and the one line about a worker that did not finish. The same on every platform, over the
// primitives of worker_platform.h.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "host/guard/process_guard.h"
#include "host/guard/worker_platform.h"

namespace gauge_host {

struct WorkerEnd {
    bool finished;           // the command returned
    int status;              // the command's, where it finished
    std::string verdict;     // otherwise, the one line about it
    bool came_down_in_module;  // in the module's own code: a fault, or an end of the process
};

// The memory the guard shares with its workers, and the workers started on it one at a time.
class GuardedWorkers {
public:
    // Throws GuardSetupError where there is no memory to share.
    GuardedWorkers();

    // The command's own part of the shared memory, zero at first.
    std::span<unsigned char> share();

    // Starts one worker and waits for it, ending it where it makes no progress within the time
    // limit (0: no limit).
    WorkerEnd Run(const std::string& module_path, int time_limit_seconds, const GuardedCommand& command, bool retrying);

    // What a worker leaves for the guard, in the memory they share (worker_process.cpp).
    struct SharedState;

private:
    SharedMemory memory_;
    SharedState& state_;
};

// Where this process is a worker the guard started (a second start of the program), runs the
// command as one and gives its status; throws GuardSetupError where it cannot open the guard's
// memory, before running anything. Otherwise nothing.
std::optional<int> RunAsStartedWorker(const GuardedCommand& command);

}  // namespace gauge_host
