#include "host/session/process_threads.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace gauge_host {

std::vector<std::uint32_t> ProcessThreadIds() {
    std::vector<std::uint32_t> ids;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return ids;
    while (const dirent* entry = readdir(tasks)) {
        char* end = nullptr;
        const unsigned long id = std::strtoul(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0') ids.push_back(static_cast<std::uint32_t>(id));
    }
    closedir(tasks);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The thread's start time in clock ticks since boot, the 22nd field of its stat line; the name
// in parentheses before it may hold spaces, so the fields are counted after its closing one.
std::optional<std::uint64_t> ThreadBirth(std::uint32_t id) {
    std::FILE* stat = std::fopen(("/proc/self/task/" + std::to_string(id) + "/stat").c_str(), "r");
    if (stat == nullptr) return std::nullopt;
    char line[1024] = {};
    const bool read = std::fgets(line, sizeof line, stat) != nullptr;
    std::fclose(stat);
    const char* after_name = read ? std::strrchr(line, ')') : nullptr;
    if (after_name == nullptr) return std::nullopt;
    unsigned long long start = 0;
    // Fields 3 to 21 skipped: state, then eighteen numbers.
    if (std::sscanf(after_name + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu", &start) != 1)
        return std::nullopt;
    return start;
}

std::optional<std::uintptr_t> ThreadStartAddress(std::uint32_t) { return std::nullopt; }

}  // namespace gauge_host
