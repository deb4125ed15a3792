// The crash guard's worker on Linux: a fork of the process, whose faults it catches on a stack of
// its own; memory mapped before the fork is shared with the guard.
#include "host/guard/worker_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/guard/guard_verdict.h"
#include "host/core/module_activity.h"

namespace gauge_host {

namespace {

// What the child leaves for the parent, in memory they share.
struct SharedState {
    ActivityRecord activity;
    volatile int finished;  // the command returned, with `status`
    volatile int status;
    volatile int fault;     // the signal of a fault the child caught, 0 for none
    unsigned char share[kWorkerShareSize];
};

SharedState* child_state = nullptr;

// The faults a module (or the loader) can cause. The child catches them on a stack of its own,
// notes the signal and ends at once: the parent then reports it, and nothing else prints about it.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr int kFaultStatus = 125;

void OnFault(int signal) {
    child_state->fault = signal;
    _exit(kFaultStatus);
}

void CatchFaults() {
    static char fault_stack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = fault_stack;
    stack.ss_size = sizeof fault_stack;
    sigaltstack(&stack, nullptr);
    struct sigaction on_fault {};
    on_fault.sa_handler = OnFault;
    on_fault.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    for (int signal : kFaultSignals) sigaction(signal, &on_fault, nullptr);
}

// The parent's one line about a child that did not finish its command.
std::string Verdict(const std::string& module_path, const SharedState& state, int wait_status) {
    const bool signalled = WIFSIGNALED(wait_status) || state.fault != 0;
    const int signal = state.fault != 0 ? state.fault : WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
    const std::string how = signalled ? "(signal " + std::to_string(signal) + ")"
                                      : "(status " + std::to_string(WEXITSTATUS(wait_status)) + ")";
    return CameDownVerdict(module_path, state.activity, signalled, how);
}

}  // namespace

struct WorkerPlatform {
    SharedState state;
};

std::optional<int> RunAsStartedWorker(const GuardedCommand&) { return std::nullopt; }

WorkerPlatform* OpenWorkerPlatform() {
    // A parent that ignores SIGCHLD would leave no child to wait for; writes to a closed output
    // must be errors the command reports, not a signal that looks like a crash.
    std::signal(SIGCHLD, SIG_DFL);
    std::signal(SIGPIPE, SIG_IGN);
    void* shared = mmap(nullptr, sizeof(WorkerPlatform), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return shared == MAP_FAILED ? nullptr : static_cast<WorkerPlatform*>(shared);
}

std::span<unsigned char> WorkerShare(WorkerPlatform& platform) { return platform.state.share; }

WorkerEnd RunWorker(WorkerPlatform& platform, const std::string& module_path, int time_limit_seconds,
                    const GuardedCommand& command, bool retrying) {
    SharedState* state = &platform.state;
    state->finished = 0;
    state->fault = 0;
    state->activity.progress = 0;
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) return {false, 1, module_path + ": cannot start a worker process: " + std::strerror(errno), false};
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(1);  // the parent ended before the request took hold
        child_state = state;
        CatchFaults();
        PublishActivitiesTo(&state->activity);
        const int status = command.run({retrying, std::span<unsigned char>(state->share, sizeof state->share)});
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        state->status = status;
        state->finished = 1;
        _exit(status);
    }

    using Clock = std::chrono::steady_clock;
    unsigned seen_progress = state->activity.progress;
    Clock::time_point limit_from = Clock::now();
    int wait_status = 0;
    for (;;) {
        const pid_t ended = waitpid(child, &wait_status, WNOHANG);
        if (ended == child) break;
        if (ended < 0 && errno != EINTR) {
            kill(child, SIGKILL);
            return {false, 1, module_path + ": lost its worker process: " + std::strerror(errno), false};
        }
        if (state->activity.progress != seen_progress) {
            seen_progress = state->activity.progress;
            limit_from = Clock::now();
        }
        if (time_limit_seconds > 0 && Clock::now() - limit_from > std::chrono::seconds(time_limit_seconds)) {
            kill(child, SIGKILL);
            waitpid(child, &wait_status, 0);
            return {false, 1, TimeLimitVerdict(module_path, state->activity, time_limit_seconds), false};
        }
        usleep(2000);
    }
    if (state->finished) return {true, state->status, "", false};
    return {false, 1, Verdict(module_path, *state, wait_status), state->activity.kind == ActivityKind::Module};
}


}  // namespace gauge_host
