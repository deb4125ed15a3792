// The crash guard's worker on Windows, which has no fork: the program starts itself once more as
// its own worker, with the same command line and the handle of the memory they share named in the
// environment; a job object ends the worker when the program ends, however it ends.
#include "host/guard/worker_platform.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace gauge_host {

namespace {

// Names, in a worker's environment, the handle of the guard's memory it inherited.
const char* const kWorkerVariable = "GAUGE_HOST_WORKER_MEMORY";

std::string ErrorText(DWORD error) { return "error " + std::to_string(error); }

volatile int* fault_note = nullptr;

// A fault the worker does not handle ends it at once with the fault's code as its exit code, for
// the guard to report.
LONG WINAPI EndOnUnhandledFault(EXCEPTION_POINTERS* fault) {
    *fault_note = static_cast<int>(fault->ExceptionRecord->ExceptionCode);
    TerminateProcess(GetCurrentProcess(), fault->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Ends every worker when this process ends: the job closes with the process's last handle.
HANDLE WorkersJob() {
    static const HANDLE job = [] {
        HANDLE created = CreateJobObjectA(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (created != nullptr) SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        return created;
    }();
    return job;
}

}  // namespace

struct SharedMemory::Handle {
    HANDLE mapping;  // inherited by each worker
    void* address;
};

SharedMemory::SharedMemory(std::size_t size) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, &inherited, PAGE_READWRITE, 0, static_cast<DWORD>(size), nullptr);
    if (mapping == nullptr) throw GuardSetupError("no memory to share with a worker process (" + ErrorText(GetLastError()) + ")");
    void* address = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, size);
    if (address == nullptr) {
        const DWORD error = GetLastError();
        CloseHandle(mapping);
        throw GuardSetupError("no memory to share with a worker process (" + ErrorText(error) + ")");
    }
    handle_ = std::make_unique<Handle>(Handle{mapping, address});
}

SharedMemory::~SharedMemory() {
    UnmapViewOfFile(handle_->address);
    CloseHandle(handle_->mapping);
}

void* SharedMemory::address() const { return handle_->address; }

bool IsStartedWorker() { return std::getenv(kWorkerVariable) != nullptr; }

void* MapGuardMemory(std::size_t size) {
    const char* const handle_text = std::getenv(kWorkerVariable);
    char* end = nullptr;
    const unsigned long long handle_number = std::strtoull(handle_text, &end, 10);
    if (*handle_text == '\0' || *end != '\0')
        throw GuardSetupError(std::string("the worker's memory handle is no number: ") + kWorkerVariable + "=" + handle_text);
    const auto handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle_number));
    void* address = MapViewOfFile(handle, FILE_MAP_ALL_ACCESS, 0, 0, size);
    if (address == nullptr)
        throw GuardSetupError("the worker cannot map the guard's memory, handle " + std::string(handle_text) + " (" +
                              ErrorText(GetLastError()) + ")");
    // A process this worker starts is no worker of the guard's.
    SetEnvironmentVariableA(kWorkerVariable, nullptr);
    return address;
}

void CatchWorkerFaults(volatile int* caught_fault) {
    fault_note = caught_fault;
    // No error dialog, no debugger started, nothing waiting on a person.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(EndOnUnhandledFault);
}

struct WorkerProcess::Handle {
    HANDLE process;
    bool ended = false;
};

WorkerProcess::WorkerProcess(SharedMemory& memory, const std::function<int()>&) {
    SetEnvironmentVariableA(kWorkerVariable, std::to_string(reinterpret_cast<std::uintptr_t>(memory.handle_->mapping)).c_str());
    char program[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    std::string command_line = GetCommandLineA();
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION worker{};
    const BOOL started = CreateProcessA(program, command_line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                                        nullptr, &startup, &worker);
    const DWORD error = GetLastError();
    SetEnvironmentVariableA(kWorkerVariable, nullptr);
    if (!started) throw WorkerProcessError(ErrorText(error));
    if (WorkersJob() != nullptr) AssignProcessToJobObject(WorkersJob(), worker.hProcess);
    ResumeThread(worker.hThread);
    CloseHandle(worker.hThread);
    handle_ = std::make_unique<Handle>(Handle{worker.hProcess});
}

WorkerProcess::~WorkerProcess() {
    if (!handle_->ended) Kill();
    CloseHandle(handle_->process);
}

bool WorkerProcess::WaitForEnd(int milliseconds) {
    const DWORD waited = WaitForSingleObject(handle_->process, static_cast<DWORD>(milliseconds));
    if (waited == WAIT_FAILED) throw WorkerProcessError(ErrorText(GetLastError()));
    return handle_->ended = waited == WAIT_OBJECT_0;
}

void WorkerProcess::Kill() {
    TerminateProcess(handle_->process, 1);
    WaitForSingleObject(handle_->process, INFINITE);
    handle_->ended = true;
}

// An exit code with the error severity bits is the code of the fault that ended the worker; any
// other, the module's own exit.
WorkerEnding WorkerProcess::Ending(int caught_fault) const {
    DWORD exit_code = 1;
    GetExitCodeProcess(handle_->process, &exit_code);
    if (caught_fault != 0) exit_code = static_cast<DWORD>(caught_fault);
    const bool faulted = caught_fault != 0 || (exit_code & 0xC0000000u) == 0xC0000000u;
    char code[16];
    std::snprintf(code, sizeof code, faulted ? "0x%08lx" : "%lu", static_cast<unsigned long>(exit_code));
    return {faulted, std::string(faulted ? "(fault " : "(exit code ") + code + ")"};
}

}  // namespace gauge_host
