/*
 * Lists this process's threads from a system-wide thread snapshot and reads a thread's creation
 * time or start address through a handle opened by its id; any failing system call gives an empty
 * list or no value.
 */
#include "host/session/process_threads.h"

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>

namespace gauge_host {

std::vector<std::uint32_t> ProcessThreadIds() {
    std::vector<std::uint32_t> ids;
    // The snapshot holds every process's threads, so only those owned by this process are kept.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return ids;
    const DWORD process = GetCurrentProcessId();
    THREADENTRY32 entry{};
    // Thread32First fails unless the entry's size is set first.
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == process) ids.push_back(entry.th32ThreadID);
    CloseHandle(snapshot);
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::optional<std::uint64_t> ThreadBirth(std::uint32_t id) {
    HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (thread == nullptr) return std::nullopt;
    FILETIME created{}, exited{}, kernel{}, user{};
    DWORD exit_code = 0;
    // An exited thread keeps its creation time while a handle to it is open, so the exit code is
    // checked too, and such a thread gives no value.
    const bool running = GetThreadTimes(thread, &created, &exited, &kernel, &user) && GetExitCodeThread(thread, &exit_code) &&
                         exit_code == STILL_ACTIVE;
    CloseHandle(thread);
    if (!running) return std::nullopt;
    // The two halves of the creation FILETIME joined into one 64-bit count of 100-nanosecond
    // ticks.
    return (std::uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime;
}

// The Win32 start address, which the system's thread query gives under its class 9.
std::optional<std::uintptr_t> ThreadStartAddress(std::uint32_t id) {
    using QueryThread = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    // Looked up once, at the first call.
    static const auto query =
        reinterpret_cast<QueryThread>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationThread")));
    constexpr int kWin32StartAddress = 9;
    if (query == nullptr) return std::nullopt;
    HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, id);
    if (thread == nullptr) return std::nullopt;
    void* start = nullptr;
    const LONG status = query(thread, kWin32StartAddress, &start, sizeof start, nullptr);
    CloseHandle(thread);
    if (status < 0) return std::nullopt;
    return reinterpret_cast<std::uintptr_t>(start);
}

}  // namespace gauge_host
