/*
 * Starts a copy of the running program with CreateProcessA, building its command line from the
 * program's own path and each quoted argument, and keeps only the process handle, which Wait waits
 * on and the destructor closes.
 */
#include "host/guard/child_process.h"

#include <windows.h>

#include <stdexcept>

namespace gauge_host {

namespace {

// One argument as the C runtime's command-line parser reads it back: in quotes, with each quote
// and the backslashes before it escaped.
std::string Quoted(const std::string& argument) {
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char character : argument) {
        if (character == '\\') {
            ++backslashes;
            continue;
        }
        // A run of backslashes stays as is unless a quote follows: two backslashes before a quote
        // become five, then the quote.
        quoted.append(character == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += character;
    }
    // Trailing backslashes are doubled so the closing quote is not read as escaped.
    quoted.append(2 * backslashes, '\\');
    return quoted + "\"";
}

}  // namespace

struct ChildProcess::Handle {
    PROCESS_INFORMATION process{};
};

ChildProcess::ChildProcess(const std::vector<std::string>& arguments) : handle_(std::make_unique<Handle>()) {
    char program[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    std::string command_line = Quoted(program);
    for (const std::string& argument : arguments) command_line += " " + Quoted(argument);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // TRUE lets the child inherit this process's inheritable handles.
    if (!CreateProcessA(program, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &handle_->process))
        throw std::runtime_error("cannot start a process (error " + std::to_string(GetLastError()) + ")");
    // Only the process handle is kept, so the thread handle is closed at once.
    CloseHandle(handle_->process.hThread);
}

ChildProcess::~ChildProcess() {
    if (handle_->process.hProcess != nullptr) CloseHandle(handle_->process.hProcess);
}

int ChildProcess::Wait() {
    WaitForSingleObject(handle_->process.hProcess, INFINITE);
    // Starts at 1 so that a failed GetExitCodeProcess reports 1.
    DWORD exit_code = 1;
    GetExitCodeProcess(handle_->process.hProcess, &exit_code);
    return static_cast<int>(exit_code);
}

}  // namespace gauge_host
