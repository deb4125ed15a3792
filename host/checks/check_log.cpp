/*
 * Keeps check results and routine call times as a flat run of byte-packed entries after a fixed
 * header in the memory a CheckLog is given, so they can be read back after the writer is gone.
 * Append and AppendTimes pack an entry with Put and hand it to Write, which copies it after the
 * last entry and only then raises the header's used count. Entries walks the bytes up to that
 * count with Take, and Results and Times filter or merge what it decodes. The header also holds
 * the check in progress and the retried check, each packed into one word where zero means none, so
 * freshly zeroed memory reads as an empty log with nothing in progress.
 */
#include "host/checks/check_log.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace gauge_host {

// At the start of the memory; the entries follow it.
struct CheckLog::Header {
    std::uint32_t used;         // bytes of entries written
    std::uint32_t in_progress;  // module index << 8 | check, plus 1; 0 for none
    std::uint32_t retried;      // the same, for the check retried in the other convention
    char retried_crash[1024];   // NUL-terminated
};

namespace {

// An entry: module index, check, outcome, whether the host came down, seconds, reason count, then
// each reason's length and bytes; or module index, kCheckLogTimesEntry, and the routines' times.
// A result's reasons are kept to this many lines of at most this many bytes: a report a person reads.
constexpr std::size_t kMostReasons = 64;
// A reason longer than this is cut to this many bytes and ends with "..."; a routine name in a
// times entry is cut to the same length, without the dots.
constexpr std::size_t kLongestReason = 2000;

// The added 1 keeps 0 for none, so zeroed memory means no check. Module 2 with check 5 packs as (2
// << 8 | 5) + 1 = 518, and Decode splits 517 into 517 >> 8 = 2 and 517 & 0xFF = 5. A check takes
// the low eight bits, and the module index takes the rest.
std::uint32_t Encode(std::optional<CheckInProgress> at) {
    return at ? (at->module_index << 8 | static_cast<std::uint32_t>(at->check)) + 1 : 0;
}

std::optional<CheckInProgress> Decode(std::uint32_t word) {
    if (word == 0) return std::nullopt;
    return CheckInProgress{(word - 1) >> 8, static_cast<Check>((word - 1) & 0xFF)};
}

template <class Value>
void Put(std::vector<unsigned char>& bytes, Value value) {
    // The value's bytes go in as they lie in memory, in the machine's own byte order, with no
    // padding between values; Take reads them back the same way.
    const auto* first = reinterpret_cast<const unsigned char*>(&value);
    bytes.insert(bytes.end(), first, first + sizeof value);
}

template <class Value>
Value Take(const unsigned char*& at) {
    Value value;
    // Copied rather than read through a cast, since a value packed after single bytes need not sit
    // at an aligned address.
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return value;
}

}  // namespace

// The header lies at the first byte of the memory; the method can be const because the span, not
// the bytes it points at, belongs to the log.
CheckLog::Header& CheckLog::header() const { return *reinterpret_cast<Header*>(memory_.data()); }

void CheckLog::Append(std::uint32_t module_index, const CheckResult& result) {
    // With seventy reasons, the first 64 are kept and the 64th becomes "and 7 more": the six
    // dropped plus the one it replaces.
    std::vector<std::string> reasons(result.reasons.begin(), result.reasons.begin() + std::min(result.reasons.size(), kMostReasons));
    if (result.reasons.size() > kMostReasons) reasons.back() = "and " + std::to_string(result.reasons.size() - kMostReasons + 1) + " more";
    for (std::string& reason : reasons)
        if (reason.size() > kLongestReason) reason = reason.substr(0, kLongestReason) + "...";
    std::vector<unsigned char> entry;
    Put(entry, module_index);
    // This byte sits where a times entry has kCheckLogTimesEntry, which is how Entries tells the
    // two kinds apart.
    Put(entry, static_cast<std::uint8_t>(result.check));
    Put(entry, static_cast<std::uint8_t>(result.outcome));
    Put(entry, static_cast<std::uint8_t>(result.brought_host_down));
    Put(entry, result.seconds);
    Put(entry, static_cast<std::uint32_t>(reasons.size()));
    for (const std::string& reason : reasons) {
        Put(entry, static_cast<std::uint32_t>(reason.size()));
        entry.insert(entry.end(), reason.begin(), reason.end());
    }
    Write(entry);
}

void CheckLog::Write(const std::vector<unsigned char>& entry) {
    Header& head = header();
    // The room left after the header and the entries written so far.
    const std::size_t room = memory_.size() - sizeof(Header) - head.used;
    if (entry.size() > room) return;  // far beyond any run: a megabyte of results
    // The bytes go in before used is raised, so a reader of the memory sees either the whole entry
    // or none of it; an entry that does not fit is dropped whole.
    std::memcpy(memory_.data() + sizeof(Header) + head.used, entry.data(), entry.size());
    head.used += static_cast<std::uint32_t>(entry.size());
}

void CheckLog::AppendTimes(std::uint32_t module_index, const std::vector<RoutineTimes>& times) {
    std::vector<unsigned char> entry;
    Put(entry, module_index);
    Put(entry, kCheckLogTimesEntry);
    Put(entry, static_cast<std::uint32_t>(times.size()));
    for (const RoutineTimes& routine : times) {
        const std::string name = routine.routine.substr(0, kLongestReason);
        Put(entry, static_cast<std::uint32_t>(name.size()));
        entry.insert(entry.end(), name.begin(), name.end());
        // The call count is stored as 32 bits, like every count in the log.
        Put(entry, static_cast<std::uint32_t>(routine.calls));
        Put(entry, routine.median_seconds);
        Put(entry, routine.max_seconds);
    }
    Write(entry);
}

// Merges one module's entries by routine name: calls add up, the maximum is the largest seen, and
// the median is taken from an entry whose calls exceed all those merged before it. Entries of 100
// calls at 1 ms and then 300 at 2 ms give 400 calls at 2 ms; a third entry of 350 calls leaves the
// median at 2 ms, as 350 is not over 400.
std::vector<RoutineTimes> CheckLog::Times(std::uint32_t module_index) const {
    std::vector<RoutineTimes> times;
    for (const Entry& entry : Entries())
        if (entry.module_index == module_index && entry.times)
            for (const RoutineTimes& routine : *entry.times) {
                auto same = std::find_if(times.begin(), times.end(), [&](const RoutineTimes& t) { return t.routine == routine.routine; });
                if (same == times.end()) {
                    times.push_back(routine);
                    continue;
                }
                if (routine.calls > same->calls) same->median_seconds = routine.median_seconds;
                same->calls += routine.calls;
                same->max_seconds = std::max(same->max_seconds, routine.max_seconds);
            }
    return times;
}

std::vector<CheckLog::Entry> CheckLog::Entries() const {
    std::vector<Entry> entries;
    const unsigned char* at = memory_.data() + sizeof(Header);
    const unsigned char* const end = at + header().used;
    // Five bytes are the module index and the kind byte that every entry starts with.
    while (at + 5 <= end) {
        Entry entry{Take<std::uint32_t>(at), std::nullopt, std::nullopt};
        const auto kind = Take<std::uint8_t>(at);
        if (kind == kCheckLogTimesEntry) {
            std::vector<RoutineTimes> times(Take<std::uint32_t>(at));
            for (RoutineTimes& routine : times) {
                const auto length = Take<std::uint32_t>(at);
                routine.routine.assign(reinterpret_cast<const char*>(at), length);
                at += length;
                routine.calls = Take<std::uint32_t>(at);
                routine.median_seconds = Take<double>(at);
                routine.max_seconds = Take<double>(at);
            }
            entry.times = std::move(times);
        } else {
            // For a result entry, the kind byte read above was the check itself.
            CheckResult result{static_cast<Check>(kind), Outcome::Pass, {}, 0, false};
            result.outcome = static_cast<Outcome>(Take<std::uint8_t>(at));
            result.brought_host_down = Take<std::uint8_t>(at) != 0;
            result.seconds = Take<double>(at);
            const auto count = Take<std::uint32_t>(at);
            for (std::uint32_t i = 0; i < count; ++i) {
                const auto length = Take<std::uint32_t>(at);
                result.reasons.emplace_back(reinterpret_cast<const char*>(at), length);
                at += length;
            }
            entry.result = std::move(result);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<CheckResult> CheckLog::Results(std::uint32_t module_index) const {
    std::vector<CheckResult> results;
    for (Entry& entry : Entries())
        if (entry.module_index == module_index && entry.result) results.push_back(std::move(*entry.result));
    return results;
}

void CheckLog::SetInProgress(std::optional<CheckInProgress> in_progress) { header().in_progress = Encode(in_progress); }
std::optional<CheckInProgress> CheckLog::InProgress() const { return Decode(header().in_progress); }
// The crash line is cut to 1023 bytes so that the NUL always fits in the header's 1024.
void CheckLog::SetRetried(std::optional<CheckInProgress> retried, const std::string& crash) {
    Header& head = header();
    head.retried = Encode(retried);
    const std::size_t length = std::min(crash.size(), sizeof head.retried_crash - 1);
    std::memcpy(head.retried_crash, crash.data(), length);
    head.retried_crash[length] = '\0';
}
// Reads up to the NUL that SetRetried wrote; zeroed memory gives an empty string.
std::string CheckLog::RetriedCrash() const { return header().retried_crash; }
std::optional<CheckInProgress> CheckLog::Retried() const { return Decode(header().retried); }

}  // namespace gauge_host
