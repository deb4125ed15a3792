#include "host/guard/worker_process.h"

#include <chrono>
#include <cstdio>
#include <iostream>

#include "host/core/module_activity.h"
#include "host/guard/guard_verdict.h"

namespace gauge_host {

// What a worker leaves for the guard, in the memory they share.
struct GuardedWorkers::SharedState {
    ActivityRecord activity;
    volatile int retrying;      // set by the guard: this worker retries in the other convention
    volatile int finished;      // the command returned, with `status`
    volatile int status;
    volatile int caught_fault;  // a fault the worker caught itself, 0 for none
    unsigned char share[kWorkerShareSize];
};

namespace {

using SharedState = GuardedWorkers::SharedState;

// How often the guard looks at the worker's progress while it waits for its end.
constexpr int kProgressLookMilliseconds = 20;

// Whatever a process printed goes out before a worker starts (the worker would print it again, or
// lose it) and before a worker ends (nothing of the command's output is left behind).
void FlushOutput() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
}

// The worker's body: the command, its activities published to the guard, its faults caught.
int RunCommandAsWorker(SharedState& state, const GuardedCommand& command) {
    CatchWorkerFaults(&state.caught_fault);
    PublishActivitiesTo(&state.activity);
    const int status = command.run({state.retrying != 0, std::span<unsigned char>(state.share, sizeof state.share)});
    FlushOutput();
    state.status = status;
    state.finished = 1;
    return status;
}

}  // namespace

GuardedWorkers::GuardedWorkers()
    : memory_(sizeof(SharedState)), state_(*static_cast<SharedState*>(memory_.address())) {}

std::span<unsigned char> GuardedWorkers::share() { return state_.share; }

WorkerEnd GuardedWorkers::Run(const std::string& module_path, int time_limit_seconds, const GuardedCommand& command,
                              bool retrying) {
    state_.retrying = retrying ? 1 : 0;
    state_.finished = 0;
    state_.caught_fault = 0;
    state_.activity.progress = 0;
    // A worker that ends before it publishes an activity of its own was doing the host's work, not
    // what the worker before it was doing.
    state_.activity.kind = ActivityKind::Host;
    state_.activity.what[0] = '\0';
    FlushOutput();
    std::unique_ptr<WorkerProcess> worker;
    try {
        worker = std::make_unique<WorkerProcess>(memory_, [&] { return RunCommandAsWorker(state_, command); });
    } catch (const WorkerProcessError& failure) {
        return {false, 1, module_path + ": cannot start a worker process: " + failure.what(), false};
    }

    using Clock = std::chrono::steady_clock;
    unsigned seen_progress = state_.activity.progress;
    Clock::time_point limit_from = Clock::now();
    try {
        while (!worker->WaitForEnd(kProgressLookMilliseconds)) {
            if (state_.activity.progress != seen_progress) {
                seen_progress = state_.activity.progress;
                limit_from = Clock::now();
            }
            if (time_limit_seconds > 0 && Clock::now() - limit_from > std::chrono::seconds(time_limit_seconds)) {
                worker->Kill();
                return {false, 1, TimeLimitVerdict(module_path, state_.activity, time_limit_seconds), false};
            }
        }
    } catch (const WorkerProcessError& failure) {
        worker->Kill();
        return {false, 1, module_path + ": lost its worker process: " + failure.what(), false};
    }
    if (state_.finished) return {true, state_.status, "", false};
    const WorkerEnding ending = worker->Ending(state_.caught_fault);
    return {false, 1, CameDownVerdict(module_path, state_.activity, ending.faulted, ending.how),
            state_.activity.kind == ActivityKind::Module || state_.activity.kind == ActivityKind::Unloading};
}

std::optional<int> RunAsStartedWorker(const GuardedCommand& command) {
    if (!IsStartedWorker()) return std::nullopt;
    return RunCommandAsWorker(*static_cast<SharedState*>(MapGuardMemory(sizeof(SharedState))), command);
}

}  // namespace gauge_host
