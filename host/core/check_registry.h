// Every check the host makes on a gauge module, each a named unit: a stable id, the phase in which
// it runs, how much a failure weighs and a one-line description. The walkers and rules of the host
// tag what they find with these checks, and every command (`inspect`, the gate before a gauge is
// installed, `validate`) runs them from this one table: nothing else decides what is checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gauge_host {

// When a check runs, in this order. A check of a later phase needs what the earlier ones found:
// a failed blocking check keeps every later phase from running.
enum class CheckPhase : std::uint8_t {
    File,       // from the file alone, before the system loader sees it: no code of the module has run
    Loaded,     // the module the system loader has loaded, its records read in place
    Install,    // what the gauge's install routine hands the host
    Behaviour,  // the gauge driven through its life as a host drives it
};

enum class CheckSeverity : std::uint8_t {
    Blocking,  // a failure keeps the host from installing the gauge
    Failure,   // a failure breaks a rule, but the host can still install and draw the gauge
    Warning,   // a finding the author should look at; it fails nothing unless asked to
};

// The checks, in the order they run. Each enumerator has its row in the table (check_registry.cpp).
enum class Check : std::uint8_t {
    // The file
    FileReadable,
    FileLoaderAccepts,
    FileSelfContained,
    FileLibrariesFound,
    ExportsGaugeRecords,
    ExportsOnlyTwo,
    RelocationsPresent,
    // The records, as the file's image holds them
    LinkageGaugeList,
    LinkageRoutines,
    ImportTableRecord,
    GaugesHeader,
    GaugesName,
    GaugesRoutines,
    GaugesRootVariable,
    ElementsInsideModule,
    ElementsKnownKind,
    ElementsWritable,
    ElementsRootBackground,
    ElementsNoLoop,
    ElementsNoOverlap,
    ElementsLimits,
    ElementsOwner,
    ElementsCallbacks,
    NeedlesCalibrationInside,
    NeedlesCalibrationAscending,
    SlidersFiniteScales,
    IconsPictureCount,
    // The resources
    ResourcesReadable,
    BitmapsPresent,
    BitmapsBackgroundSize,
    BitmapsIconPictures,
    BitmapsSeeThrough,
    ResourcesVersionBlock,
    // Once loaded
    LoadLoads,
    LoadSameFile,
    LoadExportsFound,
    LoadRecordsInPlace,
    // At install
    InstallReturns,
    InstallElementsTaken,
    InstallBindingsWritable,
    InstallMouseSizePointer,
    InstallMouseRegistered,
    MouseListEnds,
    MouseWritable,
    MouseStructure,
    MouseChildrenHandlers,
    MousePlacement,
    MouseChildrenTile,
    // Driven through its life: every call watched
    CallsCallingConvention,
    CallsCalleeSaved,
    CallsDirectionFlag,
    CallsX87Control,
    CallsMxcsr,
    CallsX87Stack,
    CallsPrecisionIndependent,
    RecordsUnchanged,
    ServicesElementRoot,
    ServicesMouseList,
    ServicesBindings,
    ServicesRefreshBound,
    ServicesEventsFromHandlers,
    ServicesEventsFromCallbacks,
    ServicesNoneFromEntry,
    ServicesKillUndoesInstall,
    CallbacksNeedleNumber,
    CallbacksNeedleInCalibration,
    CallbacksIconIndex,
    CallbacksInputUnchanged,
    CallbacksRepeatable,
    // Driven through its life: the host's own sequences
    LifecycleKillBeforeInstall,
    LifecycleInstallTwice,
    LifecycleCycles,
    LifecycleTableSwap,
    LifecycleThread,
    CostCallBudget,
    CostMemoryGrowth,
    LifecycleReload,
};

struct CheckInfo {
    Check check;
    const char* id;  // short, lower-case, stable: tests and CI configurations name checks by it
    CheckPhase phase;
    CheckSeverity severity;
    const char* description;
};

// Every check, in the order they run.
std::span<const CheckInfo> Checks();
const CheckInfo& Info(Check check);
const char* CheckId(Check check);
// The check of that id, or null.
const CheckInfo* FindCheck(std::string_view id);

const char* PhaseName(CheckPhase phase);       // "file", "loaded", "install", "behaviour"
const char* SeverityName(CheckSeverity severity);  // "blocking", "failure", "warning"

// One thing a walker or rule found wrong, tagged with the check whose rule it breaks.
struct Finding {
    Check check;
    std::string text;  // in the host's terms: what is wrong and where
};
using Findings = std::vector<Finding>;

// "id: text", as a test prints a finding it did not expect.
std::ostream& operator<<(std::ostream& out, const Finding& finding);

// The texts of the findings of one check.
std::vector<std::string> FindingsOf(const Findings& findings, Check check);

}  // namespace gauge_host
