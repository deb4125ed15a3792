/*
 * Tracks the threads that appear while a module routine runs, so the host can later ask which of
 * them are still alive. A ThreadStartWatch takes the process's thread ids when constructed. When
 * destroyed, it records each id that appeared in between into the shared started list, with its
 * birth, the routine's name and where it starts. ModuleThreadsRunning prunes that list of ended
 * threads and returns those that belong to one module.
 */
#include "host/session/module_threads.h"

#include <algorithm>
#include <iterator>

#include "host/core/text_format.h"
#include "host/session/process_threads.h"

namespace gauge_host {

namespace {

// Shared by every watch and module. Entries leave it only when ModuleThreadsRunning finds them
// ended.
std::vector<ModuleThread> started;

// Where a thread starts, placed against the module's image where the system tells the address.
std::string StartText(std::uint32_t id, const ModuleImage& image) {
    const std::optional<std::uintptr_t> address = ThreadStartAddress(id);
    if (!address) return "where it starts the system tells no one but the code that started it";
    const std::string at = "it starts at " + AddressText(*address);
    const ImageSegment* segment = image.SegmentAt(*address);
    if (segment == nullptr) return at + ", outside the module (in a library's code it called on)";
    return at + ", " + AddressText(*address - image.begin()) + " into the module, in its " +
           ((segment->access & kExecute) != 0 ? "code" : "data, which is no code");
}

bool StillRunning(const ModuleThread& thread, const std::vector<std::uint32_t>& now) {
    // This and the set_difference in the destructor need ProcessThreadIds' list sorted ascending.
    if (!std::binary_search(now.begin(), now.end(), thread.id)) return false;
    // A recorded birth guards against a reused id: the thread counts as running only while its id
    // still has that birth. With no birth recorded, the id alone decides.
    return !thread.birth || ThreadBirth(thread.id) == thread.birth;
}

}  // namespace

ThreadStartWatch::ThreadStartWatch(std::string routine, const ModuleImage& image, bool may_outlive_kill)
    : routine_(std::move(routine)), image_(image), may_outlive_kill_(may_outlive_kill), before_(ProcessThreadIds()) {}

ThreadStartWatch::~ThreadStartWatch() {
    const std::vector<std::uint32_t> after = ProcessThreadIds();
    std::vector<std::uint32_t> appeared;
    std::set_difference(after.begin(), after.end(), before_.begin(), before_.end(), std::back_inserter(appeared));
    for (std::uint32_t id : appeared) started.push_back({image_.begin(), id, ThreadBirth(id), routine_, StartText(id, image_), may_outlive_kill_});
}

std::vector<ModuleThread> ModuleThreadsRunning(const ModuleImage& image, bool after_deinit) {
    const std::vector<std::uint32_t> now = ProcessThreadIds();
    std::erase_if(started, [&](const ModuleThread& thread) { return !StillRunning(thread, now); });
    std::vector<ModuleThread> running;
    for (const ModuleThread& thread : started)
        if (thread.module == image.begin() && (after_deinit || !thread.may_outlive_kill)) running.push_back(thread);
    return running;
}

}  // namespace gauge_host
