/*
 * Starts a copy of the running program with fork and execv, and waits for it with waitpid.
 */
#include "host/guard/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace gauge_host {

struct ChildProcess::Handle {
    pid_t pid = -1;
};

ChildProcess::ChildProcess(const std::vector<std::string>& arguments) : handle_(std::make_unique<Handle>()) {
    // The copy is started under the name this program was started with.
    std::vector<char*> argv;
    argv.push_back(program_invocation_name);
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    handle_->pid = fork();
    // A negative pid means fork failed, and errno says why.
    if (handle_->pid < 0) throw std::runtime_error(std::string("cannot start a process: ") + std::strerror(errno));
    if (handle_->pid == 0) {
        // /proc/self/exe names the running executable whatever path started it; where exec fails
        // the child leaves with 127, and _exit skips the parent's exit handlers.
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
}

ChildProcess::~ChildProcess() = default;

int ChildProcess::Wait() {
    int status = 0;
    // Retries when a signal interrupts the wait; any other failure gives 1, as does an end by
    // signal.
    while (waitpid(handle_->pid, &status, 0) < 0)
        if (errno != EINTR) return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace gauge_host
