// The registry's rows: every check the host makes on a gauge module, each a named unit that owns
// how it is decided. A row gives the check's stable id, the phase in which it runs, how much a
// failure weighs, a one-line description, the function that decides it and what of the behaviour
// run it needs made. Every command (`inspect`, the gate before a gauge is installed, `validate`)
// runs the checks from these rows, in the rows' order: a check is added by adding its row.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string_view>

#include "host/core/check_registry.h"

namespace gauge_host {

class CheckRun;
struct CheckInfo;
struct Evaluation;

// Decides one check on the run's module: its outcome and the reasons for it.
using CheckEvaluator = Evaluation (*)(CheckRun& run, const CheckInfo& info);

// What of the behaviour run a check needs made before it is decided, beyond its own sequence.
enum RunNeeds : std::uint8_t {
    kNeedsNothing = 0,
    kSweepCallbacks = 1 << 0,           // every callback with every value of what it reads, called twice
    kSweepCallbackPrecisions = 1 << 1,  // ...and in double and single precision
    kSweepHandlers = 1 << 2,            // every handler at every row and column of its rectangle
    kSweepHandlerPrecisions = 1 << 3,   // ...and in double and single precision
    kInitialResults = 1 << 4,           // the callbacks' results just after an install, before the behaviour checks drive the gauge
    kWholeSweep = kSweepCallbacks | kSweepCallbackPrecisions | kSweepHandlers | kSweepHandlerPrecisions,
};

struct CheckInfo {
    Check check;        // the identity the walkers and rules tag their findings with
    const char* id;     // short, lower-case, stable: tests and CI configurations name checks by it
    CheckPhase phase;
    CheckSeverity severity;
    const char* description;
    CheckEvaluator evaluate;
    std::uint8_t needs = kNeedsNothing;  // RunNeeds
    // Whether a break of it in one of the host's own sequences (kill before install, cycles, ...)
    // fails that sequence's check too: what every sequence must leave, records as built and
    // nothing registered after a kill, each install handing over what it set up.
    bool kept_through_sequences = false;
};

// Every check, in the order they run.
std::span<const CheckInfo> Checks();
const CheckInfo& Info(Check check);
const char* CheckId(Check check);
// The check of that id, or null.
const CheckInfo* FindCheck(std::string_view id);
// Whether `check` runs before `other`: its row comes first.
bool RunsBefore(Check check, Check other);

const char* PhaseName(CheckPhase phase);           // "file", "loaded", "install", "behaviour"
const char* SeverityName(CheckSeverity severity);  // "blocking", "failure", "warning"

// "id: text", as a test prints a finding it did not expect.
std::ostream& operator<<(std::ostream& out, const Finding& finding);

}  // namespace gauge_host
