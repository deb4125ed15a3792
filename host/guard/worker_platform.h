// The platform side of the crash guard's worker, in small primitives: memory the guard shares with
// its workers, starting a worker, waiting for it within a time, ending it, and how it ended.
// worker_process.cpp holds the one protocol over them. worker_platform_linux.cpp forks the process;
// worker_platform_windows.cpp, on a platform without fork, starts the program once more as its
// own worker, with the same command line.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace gauge_host {

// The guard cannot be set up: there is no memory to share, or a worker cannot open it. The words
// say what failed.
class GuardSetupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A worker cannot be started, or is lost to the guard that waits for it. The words say why.
class WorkerProcessError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Memory the guard shares with every worker it starts, zero at first.
class SharedMemory {
public:
    // Throws GuardSetupError where the platform gives none.
    explicit SharedMemory(std::size_t size);
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    void* address() const;

private:
    friend class WorkerProcess;  // hands the memory on to the worker it starts
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

// Whether this process is a worker the guard started as a second start of the program (never on
// Linux, whose workers are forks).
bool IsStartedWorker();
// In such a worker: the guard's shared memory of `size` bytes, mapped; throws GuardSetupError where
// it cannot be.
void* MapGuardMemory(std::size_t size);

// In a worker: a fault ends it at once, noted in `caught_fault` for the guard, with nothing else
// printed and nothing waiting on a person.
void CatchWorkerFaults(volatile int* caught_fault);

// How a worker ended, in the platform's terms.
struct WorkerEnding {
    bool faulted;     // by a fault (a signal, a fault code), not by ending its process itself
    std::string how;  // in brackets: "(signal 11)", "(status 3)", "(fault 0xc000001d)", "(exit code 3)"
};

// One worker, which ends when this process ends, however it ends.
class WorkerProcess {
public:
    // Starts a worker on `memory`. On Linux a fork, which runs `body` and ends with its status; on
    // Windows a second start of the program, which finds itself a worker (IsStartedWorker) and
    // reaches the same body by way of the guard. Throws WorkerProcessError where it cannot start.
    WorkerProcess(SharedMemory& memory, const std::function<int()>& body);
    // A worker still running is ended: none outlives the guard's wait for it.
    ~WorkerProcess();
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;

    // Waits up to `milliseconds` for the worker to end: whether it has. Throws WorkerProcessError
    // where the worker is lost to this process.
    bool WaitForEnd(int milliseconds);
    // Ends the worker and waits for its end.
    void Kill();
    // How it ended, once it has; `caught_fault` is what the worker noted (CatchWorkerFaults), 0 for
    // nothing.
    WorkerEnding Ending(int caught_fault) const;

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

}  // namespace gauge_host
