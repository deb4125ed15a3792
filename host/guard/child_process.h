// Starting a second copy of this program and waiting for it: `fuzz --jobs N` runs its sessions in
// N processes side by side, each a whole program with a crash guard of its own. A platform seam:
// child_process_linux.cpp and child_process_windows.cpp.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace gauge_host {

class ChildProcess {
public:
    // Starts this program with `arguments` (after its own name); throws std::runtime_error where it
    // cannot start.
    explicit ChildProcess(const std::vector<std::string>& arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Waits for its end; its exit status, or 1 where it did not exit by itself.
    int Wait();

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

}  // namespace gauge_host
