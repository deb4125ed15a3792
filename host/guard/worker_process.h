// The platform side of the crash guard (process_guard.h): starting one worker, waiting for it and
// saying how it ended, and the memory the workers share with the guard. worker_process_linux.cpp
// forks the process; worker_process_windows.cpp, on a platform without fork, starts the program
// once more as its own worker. Everything else about the guard is shared.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "host/guard/process_guard.h"

namespace gauge_host {

struct WorkerEnd {
    bool finished;           // the command returned
    int status;              // the command's, where it finished
    std::string verdict;     // otherwise, the one line about it
    bool came_down_in_module;  // in the module's own code: a fault, or an end of the process
};

// What the guard holds of the platform's: the memory the workers share, and what ends them.
struct WorkerPlatform;

// Where this process is a worker the guard started (a second start of the program), runs the
// command as one and gives its status; otherwise nothing.
std::optional<int> RunAsStartedWorker(const GuardedCommand& command);

// Sets up the memory the workers share with the guard, zero at first; null where there is none.
WorkerPlatform* OpenWorkerPlatform();
std::span<unsigned char> WorkerShare(WorkerPlatform& platform);

// Starts one worker and waits for it, ending it where it makes no progress within the time limit
// (0: no limit).
WorkerEnd RunWorker(WorkerPlatform& platform, const std::string& module_path, int time_limit_seconds,
                    const GuardedCommand& command, bool retrying);

}  // namespace gauge_host
