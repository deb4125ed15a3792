// The identity of every check the host makes on a gauge module, which the walkers and rules of the
// host tag what they find with. Each check's row (host/checks/check_table.cpp) says the rest: its
// id, phase, severity, description and how it is decided, and the rows' order is the order the
// checks run in. Nothing depends on the order of the enumerators below.
#pragma once

#include <cstdint>
#include <string>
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

// Each enumerator has its row (check_table.cpp).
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
    LoadProcessState,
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
    CallbacksNeedleNanPassed,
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
    UnloadProcessState,
    CallsStackAlignment,
    LifecycleThreadsEnd,
    ServicesInsideHostCalls,
    // Not a check: the number of those above, each of which has exactly one row in the check table.
    NamedCount,
};

// One thing a walker or rule found wrong, tagged with the check whose rule it breaks.
struct Finding {
    Check check;
    std::string text;  // in the host's terms: what is wrong and where
};
using Findings = std::vector<Finding>;

// The texts of the findings of one check.
std::vector<std::string> FindingsOf(const Findings& findings, Check check);

}  // namespace gauge_host
