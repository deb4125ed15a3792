// The crash guard's worker on Linux: a fork of the process, whose faults it catches on a stack of
// its own; memory mapped before the fork is shared with the guard.
#include "host/guard/worker_platform.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace gauge_host {

namespace {

// The faults a module (or the loader) can cause. The worker catches them on a stack of its own,
// notes the signal and ends at once: the guard then reports it, and nothing else prints about it.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr int kFaultStatus = 125;

volatile int* fault_note = nullptr;

void OnFault(int signal) {
    *fault_note = signal;
    _exit(kFaultStatus);
}

// How often a wait looks whether the worker has ended.
constexpr auto kEndLookInterval = std::chrono::milliseconds(2);

}  // namespace

struct SharedMemory::Handle {
    void* address;
    std::size_t size;
};

SharedMemory::SharedMemory(std::size_t size) {
    void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED) throw GuardSetupError(std::string("no memory to share with a worker process: ") + std::strerror(errno));
    handle_ = std::make_unique<Handle>(Handle{address, size});
}

SharedMemory::~SharedMemory() { munmap(handle_->address, handle_->size); }

void* SharedMemory::address() const { return handle_->address; }

bool IsStartedWorker() { return false; }

void* MapGuardMemory(std::size_t) { throw GuardSetupError("a worker is a fork here, never a second start"); }

void CatchWorkerFaults(volatile int* caught_fault) {
    fault_note = caught_fault;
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

struct WorkerProcess::Handle {
    pid_t pid;
    bool ended = false;
    int wait_status = 0;
};

WorkerProcess::WorkerProcess(SharedMemory&, const std::function<int()>& body) {
    // A guard that ignores SIGCHLD would leave no worker to wait for; writes to a closed output
    // must be errors the command reports, not a signal that looks like a crash.
    std::signal(SIGCHLD, SIG_DFL);
    std::signal(SIGPIPE, SIG_IGN);
    const pid_t guard = getpid();
    const pid_t pid = fork();
    if (pid < 0) throw WorkerProcessError(std::strerror(errno));
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != guard) _exit(1);  // the guard ended before the request took hold
        _exit(body());
    }
    handle_ = std::make_unique<Handle>(Handle{pid});
}

WorkerProcess::~WorkerProcess() {
    if (!handle_->ended) Kill();
}

bool WorkerProcess::WaitForEnd(int milliseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const pid_t ended = waitpid(handle_->pid, &handle_->wait_status, WNOHANG);
        if (ended == handle_->pid) return handle_->ended = true;
        if (ended < 0 && errno != EINTR) throw WorkerProcessError(std::strerror(errno));
        if (std::chrono::steady_clock::now() >= until) return false;
        usleep(std::chrono::microseconds(kEndLookInterval).count());
    }
}

void WorkerProcess::Kill() {
    kill(handle_->pid, SIGKILL);
    while (waitpid(handle_->pid, &handle_->wait_status, 0) < 0 && errno == EINTR) {
    }
    handle_->ended = true;
}

WorkerEnding WorkerProcess::Ending(int caught_fault) const {
    const int wait_status = handle_->wait_status;
    if (caught_fault != 0) return {true, "(signal " + std::to_string(caught_fault) + ")"};
    if (WIFSIGNALED(wait_status)) return {true, "(signal " + std::to_string(WTERMSIG(wait_status)) + ")"};
    return {false, "(status " + std::to_string(WEXITSTATUS(wait_status)) + ")"};
}

}  // namespace gauge_host
