// The crash guard on Windows, which has no fork: the program starts itself once more as its own
// worker, with the same command line and the handle of a block of memory they share named in
// the environment. The worker runs the command and leaves its activities and its status there;
// a job object ends the worker when the program ends.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "host/guard/guard_verdict.h"
#include "host/core/module_activity.h"
#include "host/guard/worker_process.h"

namespace gauge_host {

namespace {

const char* const kWorkerVariable = "GAUGE_PREVIEW_WORKER";

struct SharedState {
    ActivityRecord activity;
    volatile LONG finished;  // the command returned, with `status`
    volatile LONG status;
    volatile LONG retrying;  // this worker retries in the other convention
    unsigned char share[kWorkerShareSize];
};


// The parent's one line about a worker that did not finish its command. An exit code with the
// error severity bits is the code of the fault that ended it; any other, the module's own exit.
std::string Verdict(const std::string& module_path, const SharedState& state, DWORD exit_code) {
    const bool faulted = (exit_code & 0xC0000000u) == 0xC0000000u;
    char code[16];
    std::snprintf(code, sizeof code, faulted ? "0x%08lx" : "%lu", static_cast<unsigned long>(exit_code));
    return CameDownVerdict(module_path, state.activity, faulted, std::string(faulted ? "(fault " : "(exit code ") + code + ")");
}

// A fault the worker does not handle ends it at once with the fault's code as its exit code, for
// the parent to report: no error dialog, no debugger started, nothing waiting on a person.
LONG WINAPI EndOnUnhandledFault(EXCEPTION_POINTERS* fault) {
    TerminateProcess(GetCurrentProcess(), fault->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

int RunAsWorker(const char* handle_text, const GuardedCommand& command) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(EndOnUnhandledFault);
    const auto handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::strtoull(handle_text, nullptr, 10)));
    auto* state = static_cast<SharedState*>(MapViewOfFile(handle, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(SharedState)));
    if (state == nullptr) return command.run({});
    PublishActivitiesTo(&state->activity);
    const int status = command.run({state->retrying != 0, std::span<unsigned char>(state->share, sizeof state->share)});
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    state->status = status;
    state->finished = 1;
    return status;
}

}  // namespace

struct WorkerPlatform {
    HANDLE shared;  // the mapping of `state`, inherited by each worker
    SharedState* state;
    HANDLE job;     // ends the workers when this process ends, however it ends
};

std::optional<int> RunAsStartedWorker(const GuardedCommand& command) {
    if (const char* worker = std::getenv(kWorkerVariable)) return RunAsWorker(worker, command);
    return std::nullopt;
}

WorkerPlatform* OpenWorkerPlatform() {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE shared = CreateFileMappingA(INVALID_HANDLE_VALUE, &inherited, PAGE_READWRITE, 0, sizeof(SharedState), nullptr);
    auto* state = shared != nullptr ? static_cast<SharedState*>(MapViewOfFile(shared, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(SharedState)))
                                    : nullptr;
    if (state == nullptr) return nullptr;
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job != nullptr) SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    return new WorkerPlatform{shared, state, job};
}

std::span<unsigned char> WorkerShare(WorkerPlatform& platform) { return platform.state->share; }

WorkerEnd RunWorker(WorkerPlatform& platform, const std::string& module_path, int time_limit_seconds,
                    const GuardedCommand&, bool retrying) {
    SharedState* state = platform.state;
    const HANDLE shared = platform.shared, job = platform.job;
    state->finished = 0;
    state->activity.progress = 0;
    state->retrying = retrying ? 1 : 0;
    SetEnvironmentVariableA(kWorkerVariable, std::to_string(reinterpret_cast<std::uintptr_t>(shared)).c_str());
    char program[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    std::string command_line = GetCommandLineA();
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION worker{};
    std::cout.flush();
    std::cerr.flush();
    const BOOL started = CreateProcessA(program, command_line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                                        nullptr, &startup, &worker);
    SetEnvironmentVariableA(kWorkerVariable, nullptr);
    if (!started) return {false, 1, module_path + ": cannot start a worker process (error " + std::to_string(GetLastError()) + ")", false};
    if (job != nullptr) AssignProcessToJobObject(job, worker.hProcess);
    ResumeThread(worker.hThread);
    CloseHandle(worker.hThread);

    LONG seen_progress = state->activity.progress;
    ULONGLONG limit_from = GetTickCount64();
    for (;;) {
        if (WaitForSingleObject(worker.hProcess, 20) != WAIT_TIMEOUT) break;
        if (state->activity.progress != seen_progress) {
            seen_progress = state->activity.progress;
            limit_from = GetTickCount64();
        }
        if (time_limit_seconds > 0 && GetTickCount64() - limit_from > 1000ull * time_limit_seconds) {
            TerminateProcess(worker.hProcess, 1);
            WaitForSingleObject(worker.hProcess, INFINITE);
            CloseHandle(worker.hProcess);
            return {false, 1, TimeLimitVerdict(module_path, state->activity, time_limit_seconds), false};
        }
    }
    DWORD exit_code = 1;
    GetExitCodeProcess(worker.hProcess, &exit_code);
    CloseHandle(worker.hProcess);
    if (state->finished) return {true, static_cast<int>(state->status), "", false};
    return {false, 1, Verdict(module_path, *state, exit_code), state->activity.kind == ActivityKind::Module};
}


}  // namespace gauge_host
