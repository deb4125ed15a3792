// The results of a run of checks, kept in memory the crash guard's worker shares with its parent
// (process_guard.h): what the worker has made survives the worker, and names the check it was
// making when it came down. A worker started after it takes up the run from there.
//
// The log holds the results of several modules, one after another, each result written whole
// before the count that makes it visible is raised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/checks/check_result.h"
#include "host/core/check_registry.h"

namespace gauge_host {

// The byte that marks an entry of call times among the results in the log, where a result has its
// check: no check may take it.
inline constexpr std::uint8_t kCheckLogTimesEntry = 0xFF;

// Where a worker was when it came down.
struct CheckInProgress {
    std::uint32_t module_index;
    Check check;
};

class CheckLog {
public:
    // A log over `memory`, which starts zeroed.
    explicit CheckLog(std::span<unsigned char> memory) : memory_(memory) {}

    void Append(std::uint32_t module_index, const CheckResult& result);
    // The results of one module, in the order they were written.
    std::vector<CheckResult> Results(std::uint32_t module_index) const;

    // What each routine's calls took in one worker's behaviour checks, and all of them: the calls
    // of a routine timed in several workers add up, the median of the most calls stands for them.
    void AppendTimes(std::uint32_t module_index, const std::vector<RoutineTimes>& times);
    std::vector<RoutineTimes> Times(std::uint32_t module_index) const;

    void SetInProgress(std::optional<CheckInProgress> in_progress);
    std::optional<CheckInProgress> InProgress() const;

    // The check a worker retries in the other calling convention, where one does, and the line
    // about the crash that made it retry.
    void SetRetried(std::optional<CheckInProgress> retried, const std::string& crash = "");
    std::optional<CheckInProgress> Retried() const;
    std::string RetriedCrash() const;

private:
    struct Header;
    struct Entry {
        std::uint32_t module_index;
        std::optional<CheckResult> result;
        std::optional<std::vector<RoutineTimes>> times;
    };
    Header& header() const;
    std::vector<Entry> Entries() const;
    void Write(const std::vector<unsigned char>& entry);

    std::span<unsigned char> memory_;
};

}  // namespace gauge_host
