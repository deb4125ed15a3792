#include "host/guard/process_guard.h"

#include <iostream>
#include <memory>

#include "host/guard/worker_process.h"

namespace gauge_host {

namespace {

// What a command without a decision of its own does after a worker came down: a crash in the
// module's code (a fault or an end of its process) is run once more in the other calling
// convention, anything else is the verdict.
AfterWorkerDown DefaultAfterWorkerDown(const WorkerDown& down) {
    return down.came_down_in_module && !down.was_retry ? AfterWorkerDown::RunAgainInOtherConvention : AfterWorkerDown::Stop;
}

// The command's status, once its workers are done.
int Finish(const GuardedCommand& command, int status, std::span<const unsigned char> share) {
    return command.finish ? command.finish(status, share) : status;
}

}  // namespace

int RunGuarded(const std::string& tool_name, const std::string& module_path, int time_limit_seconds, const GuardedCommand& command) {
    std::unique_ptr<GuardedWorkers> workers;
    try {
        if (const std::optional<int> status = RunAsStartedWorker(command)) return *status;
        workers = std::make_unique<GuardedWorkers>();
    } catch (const GuardSetupError& failure) {
        // Without the guard a module could bring the tool down with no word of what it was doing:
        // the command is not run unguarded.
        std::cerr << tool_name << ": " << module_path << ": cannot set up the crash guard: " << failure.what() << "\n";
        return 1;
    }
    const std::span<unsigned char> share = workers->share();
    if (command.prepare) command.prepare(share);
    bool retrying = false;
    for (;;) {
        const WorkerEnd end = workers->Run(module_path, time_limit_seconds, command, retrying);
        if (end.finished) return Finish(command, end.status, share);
        const WorkerDown down{end.verdict, end.came_down_in_module, retrying, share};
        const AfterWorkerDown next = command.on_worker_down ? command.on_worker_down(down) : DefaultAfterWorkerDown(down);
        if (next == AfterWorkerDown::Stop || next == AfterWorkerDown::StopSilently) {
            if (next == AfterWorkerDown::Stop) std::cerr << tool_name << ": " << end.verdict << "\n";
            return Finish(command, 1, share);
        }
        retrying = next == AfterWorkerDown::RunAgainInOtherConvention;
    }
}

}  // namespace gauge_host
