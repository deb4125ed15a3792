#include "host/checks/process_resources.h"

#include <dirent.h>

#include <cstdio>

#include "host/session/process_threads.h"

namespace gauge_host {

namespace {

// The entries of a folder of /proc, its "." and ".." aside.
std::uint32_t CountEntries(const char* folder) {
    DIR* directory = opendir(folder);
    if (directory == nullptr) return 0;
    std::uint32_t entries = 0;
    while (const dirent* entry = readdir(directory))
        if (entry->d_name[0] != '.') ++entries;
    closedir(directory);
    return entries;
}

}  // namespace

// The process's map gives every region with its protection: a private writable one is memory the
// process holds of its own (the heap, its stacks, its anonymous mappings, the data of its
// libraries), as the kernel's commit accounting counts it, touched or not. Under qemu-user the
// map is the guest's, where statm gives the emulator's whole reservation.
ProcessResources MeasureProcessResources() {
    ProcessResources resources;
    if (std::FILE* map = std::fopen("/proc/self/maps", "r")) {
        unsigned long start = 0, end = 0;
        char protection[5] = {};
        char rest[4096];
        while (std::fscanf(map, "%lx-%lx %4s", &start, &end, protection) == 3) {
            const double size = static_cast<double>(end - start);
            resources.address_space_bytes += size;
            if (protection[1] == 'w' && protection[3] == 'p') resources.private_bytes += size;
            if (std::fgets(rest, sizeof rest, map) == nullptr) break;
        }
        std::fclose(map);
    }
    // Under qemu-user the list holds the emulator's own thread too: a count to compare over time.
    resources.threads = static_cast<std::uint32_t>(ProcessThreadIds().size());
    // The folder's own descriptor, open while it is read, is not one of the process's files.
    const std::uint32_t descriptors = CountEntries("/proc/self/fd");
    resources.open_files = descriptors > 0 ? descriptors - 1 : 0;
    return resources;
}

}  // namespace gauge_host
