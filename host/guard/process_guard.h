// Running a command on a module that may be broken: the command runs in a child process, so that
// a module (or a file the system loader fails on) that brings the process down, ends it or hangs
// in it becomes one clear error line naming the module, instead of a crashed or stuck tool.
//
// The worker is a platform seam (worker_platform.h) under one protocol (worker_process.h). The
// child's exit status is the command's. The parent says, where the child did not finish its
// command, what it was doing (see module_activity.h): the loader failing on the file, or the module
// crashing, ending or hanging in one of its routines. The child ends when the parent ends. A guard
// that cannot be set up refuses the command in one line rather than run it unguarded.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>

namespace gauge_host {

// How a worker starts.
struct WorkerStart {
    // The module brought the worker before this one down in its own code, and this one runs the
    // command again with the module's service calls taken in the other calling convention: where
    // it then runs, those calls are what is wrong.
    bool retrying_in_other_convention = false;
    // Memory the worker shares with the parent and with every worker started after it, zero at
    // first: a command that runs again after a crash finds there what it noted before.
    std::span<unsigned char> share;
};

// How a worker came down, for a command that decides what happens next.
struct WorkerDown {
    std::string verdict;     // the one line about it
    bool came_down_in_module;  // in the module's own code: a fault, or an end of the process (not a hang)
    bool was_retry;          // the worker was retrying in the other convention
    std::span<unsigned char> share;  // what the workers noted
};

enum class AfterWorkerDown {
    Stop,                       // print the verdict; the command's status is 1
    StopSilently,               // the same, the command having said what it had to itself
    RunAgain,                   // start a new worker, which runs the command again
    RunAgainInOtherConvention,  // the same, with the module's service calls taken in the other one
};

struct GuardedCommand {
    std::function<int(const WorkerStart&)> run;
    // Called in the parent where a worker came down or ran out of time. Where it is not set, a
    // module that crashed the host in its own code is run once more in the other convention
    // (where that run finishes, its output and status are the command's), and otherwise the
    // verdict is printed.
    std::function<AfterWorkerDown(const WorkerDown&)> on_worker_down;
    // Where set, called in the parent once the workers are done, with the status they ended
    // with and the memory they shared; what it returns is the command's status. (The worker
    // itself never runs it: on Windows the worker is a second start of the program.)
    std::function<int(int status, std::span<const unsigned char> share)> finish;
    // Where set, called in the parent before the first worker starts, with the memory the workers
    // will share: what it writes there is what they start from.
    std::function<void(std::span<unsigned char> share)> prepare;
};

inline constexpr std::size_t kWorkerShareSize = 1 << 20;

// A time limit of 0 lets the command run as long as it likes; otherwise it counts from the
// worker's start or its latest ReportProgress() (module_activity.h). The guard's own lines (a
// worker that came down, a guard that cannot be set up) go to standard error as "TOOL: VERDICT",
// after the name of the tool that runs it.
int RunGuarded(const std::string& tool_name, const std::string& module_path, int time_limit_seconds, const GuardedCommand& command);

}  // namespace gauge_host
