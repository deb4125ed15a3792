/*
 * Holds the one table of every check the host makes, in the order the checks run. Each row gives
 * the check, the id that reports and plans use for it, its phase, its severity, the sentence
 * stating its rule and the Decide function that judges it. Some rows also give what the check
 * needs of the behaviour run, and a further flag. The rows of a phase stand together, and the
 * phases follow file, loaded, install, behaviour. A static_assert over a constexpr test fails the
 * build unless every enumerated check has exactly one row and no two rows share an id. Every
 * lookup below scans this table, so a row's position is both its run order and what RunsBefore
 * compares.
 */
#include "host/checks/check_table.h"

#include <array>
#include <stdexcept>

#include "host/checks/behaviour_checks.h"
#include "host/checks/check_log.h"
#include "host/checks/check_run.h"

namespace gauge_host {

namespace {

// These are only aliases of the enumerators, so that each row of the table fits on a line or two.
// The phase given in a row is what CheckPlan::last_phase is weighed against. The severity decides
// whether a failure stops the phases after it (blocking) or is only reported (failure, warning).
constexpr CheckPhase kFile = CheckPhase::File;
constexpr CheckPhase kLoaded = CheckPhase::Loaded;
constexpr CheckPhase kInstall = CheckPhase::Install;
constexpr CheckPhase kBehaviour = CheckPhase::Behaviour;
constexpr CheckSeverity kBlocking = CheckSeverity::Blocking;
constexpr CheckSeverity kFailure = CheckSeverity::Failure;
constexpr CheckSeverity kWarning = CheckSeverity::Warning;

// The checks in the order they run, each with the function that decides it: the file's own (read
// in one pass that stops at the first fault), a rule over the file's records or resources, the
// loader's, what the install handed over, the behaviour sweep's findings of that check (and the
// parts of the sweep they need), or a sequence of the host's own.
constexpr std::array kChecks = std::to_array<CheckInfo>({
    {Check::FileReadable, "file.readable", kFile, kBlocking,
     "the module is a regular file that can be read, of at most 256 MiB", Decide::FileStructure},
    {Check::FileLoaderAccepts, "file.loader-accepts", kFile, kBlocking,
     "the system loader can take the file: its headers, segments or sections, and every table the loader follows", Decide::FileStructure},
    {Check::FileSelfContained, "file.self-contained", kFile, kBlocking,
     "loading the module loads no other file of its choosing and runs none of its code while relocating it", Decide::FileStructure},
    {Check::FileLibrariesFound, "file.libraries-found", kFile, kBlocking,
     "every library the module needs is one the system provides or the loader finds", Decide::LibrariesFound},
    {Check::ExportsGaugeRecords, "exports.gauge-records", kFile, kBlocking,
     "Linkage and ImportTable are exported as data, in writable memory, of their records' sizes", Decide::FileRule},
    {Check::ExportsOnlyTwo, "exports.only-two", kFile, kFailure, "the module exports nothing but Linkage and ImportTable", Decide::FileRule},
    {Check::RelocationsPresent, "relocations.present", kFile, kBlocking,
     "a module the loader may move carries the base relocations that tell it how", Decide::FileRule},
    {Check::LinkageGaugeList, "linkage.gauge-list", kFile, kBlocking,
     "Linkage lies in the module and lists 1 to 64 gauge headers, each once, ended by a null entry", Decide::RecordRule},
    {Check::LinkageRoutines, "linkage.routines", kFile, kBlocking,
     "Linkage's init and deinit routines are null or code of the module", Decide::RecordRule},
    {Check::ImportTableRecord, "import-table.record", kFile, kBlocking,
     "ImportTable lies in writable memory of the module and has its end entry", Decide::RecordRule},
    {Check::GaugesHeader, "gauges.header", kFile, kBlocking, "every gauge header lies wholly inside the module", Decide::RecordRule},
    {Check::GaugesName, "gauges.name", kFile, kBlocking,
     "every gauge is named by a text of at most 255 characters inside the module, no two alike", Decide::RecordRule},
    {Check::GaugesRoutines, "gauges.routines", kFile, kBlocking,
     "every gauge's seven routines are set, and are code of the module", Decide::RecordRule},
    {Check::GaugesRootVariable, "gauges.root-variable", kFile, kBlocking,
     "every gauge's root_ref points at a variable inside the module", Decide::RecordRule},
    {Check::ElementsInsideModule, "elements.inside-module", kFile, kBlocking,
     "every element record, and every children list, lies wholly inside the module", Decide::RecordRule},
    {Check::ElementsKnownKind, "elements.known-kind", kFile, kBlocking,
     "every element is a static image, needle, slider or icon (types 0, 1, 3, 4)", Decide::RecordRule},
    {Check::ElementsWritable, "elements.writable", kFile, kBlocking,
     "every element lies in writable memory, where the host writes its fields", Decide::RecordRule},
    {Check::ElementsRootBackground, "elements.root-background", kFile, kBlocking,
     "every gauge's root element is a static image: its background", Decide::RecordRule},
    {Check::ElementsNoLoop, "elements.no-loop", kFile, kBlocking,
     "the element tree is a tree: no element is met twice", Decide::RecordRule},
    {Check::ElementsNoOverlap, "elements.no-overlap", kFile, kBlocking,
     "no element or calibration table overlaps another record the host writes", Decide::RecordRule},
    {Check::ElementsLimits, "elements.limits", kFile, kBlocking,
     "an element tree holds at most 256 elements, at most 32 deep", Decide::RecordRule},
    {Check::ElementsOwner, "elements.owner", kFile, kBlocking, "every element names its own gauge's header as its owner", Decide::RecordRule},
    {Check::ElementsCallbacks, "elements.callbacks", kFile, kBlocking,
     "every element callback is null or code of the module", Decide::RecordRule},
    {Check::NeedlesCalibrationInside, "needles.calibration-inside", kFile, kBlocking,
     "a needle's calibration holds at most 256 points, lying in writable memory of the module", Decide::RecordRule},
    {Check::NeedlesCalibrationAscending, "needles.calibration-ascending", kFile, kBlocking,
     "a needle's calibration values rise strictly from each point to the next", Decide::RecordRule},
    {Check::SlidersFiniteScales, "sliders.finite-scales", kFile, kBlocking, "a slider's two scales are finite numbers", Decide::RecordRule},
    {Check::IconsPictureCount, "icons.picture-count", kFile, kBlocking, "an icon has 1 to 64 pictures", Decide::RecordRule},
    {Check::ResourcesReadable, "resources.readable", kFile, kBlocking,
     "the module's resources can be read: its resource tree, or the section that holds them", Decide::ResourcesReadable},
    {Check::BitmapsPresent, "bitmaps.present", kFile, kBlocking,
     "every bitmap an element names is there in language 1033 and decodes as an 8-bit bitmap", Decide::ResourceRule},
    {Check::BitmapsBackgroundSize, "bitmaps.background-size", kFile, kBlocking,
     "every gauge's background bitmap is at most 1024 x 1024 pixels", Decide::ResourceRule},
    {Check::BitmapsIconPictures, "bitmaps.icon-pictures", kFile, kBlocking,
     "an icon's pictures are there: its bitmap and as many after it, in id order, as it has pictures", Decide::ResourceRule},
    {Check::BitmapsSeeThrough, "bitmaps.see-through", kFile, kFailure,
     "every bitmap is 8-bit with a 256-entry palette that holds pure black, the see-through colour", Decide::ResourceRule},
    {Check::ResourcesVersionBlock, "resources.version-block", kFile, kWarning,
     "the module carries one well-formed version block, which names it to the person installing it", Decide::ResourceRule},
    {Check::LoadLoads, "load.loads", kLoaded, kBlocking,
     "the system loader loads the module, and the module's start-up code returns", Decide::Loads},
    {Check::LoadSameFile, "load.same-file", kLoaded, kBlocking,
     "what the loader maps is the file checked, not another library of its name", Decide::Loading},
    {Check::LoadExportsFound, "load.exports-found", kLoaded, kBlocking,
     "the loader finds Linkage and ImportTable where the file's export table places them", Decide::Loading},
    {Check::LoadRecordsInPlace, "load.records-in-place", kLoaded, kBlocking,
     "read in place once loaded, every record still keeps every rule checked from the file", Decide::RecordsInPlace},
    {Check::LoadProcessState, "load.process-state", kLoaded, kFailure,
     "loading the module leaves the x87 control word, MXCSR, the current directory and the system's fault handling as "
     "they were", Decide::LoadProcessState},
    {Check::InstallReturns, "install.returns", kInstall, kBlocking,
     "every gauge's install routine returns as the host's calling convention promises, and so does each "
     "service call it makes", Decide::Install},
    {Check::InstallElementsTaken, "install.elements-taken", kInstall, kBlocking,
     "the install routine hands InstallElements the gauge's root, with a tree the host can take", Decide::Install, kNeedsNothing, true},
    {Check::InstallBindingsWritable, "install.bindings-writable", kInstall, kBlocking,
     "every binding the install routine binds lies in writable memory of the module", Decide::Install},
    {Check::InstallMouseSizePointer, "install.mouse-size-pointer", kInstall, kBlocking,
     "InstallMouseAreas gets the address 4 bytes into the record InstallElements set in the background's image", Decide::Install, kNeedsNothing, true},
    {Check::InstallMouseRegistered, "install.mouse-registered", kInstall, kBlocking,
     "the install routine registers the mouse list it installed", Decide::Install, kNeedsNothing, true},
    {Check::MouseListEnds, "mouse.list-ends", kInstall, kBlocking,
     "the mouse list ends with an end-of-list record inside the module, within 1024 records", Decide::Install},
    {Check::MouseWritable, "mouse.writable", kInstall, kBlocking,
     "the mouse list lies in writable memory, where the host writes its fields", Decide::Install},
    {Check::MouseStructure, "mouse.structure", kInstall, kBlocking,
     "the list opens with the outermost parent, closes every parent, nests at most 16 deep, and ends the "
     "outermost parent last", Decide::Install},
    {Check::MouseChildrenHandlers, "mouse.children-handlers", kInstall, kBlocking,
     "every child stands in a parent and names a handler that is code of the module", Decide::Install},
    {Check::MousePlacement, "mouse.placement", kInstall, kBlocking,
     "every box is placed within 32-bit background coordinates", Decide::Install},
    {Check::MouseChildrenTile, "mouse.children-tile", kInstall, kFailure,
     "the children of a group tile its box: side by side from x = 0, as tall as the group, as wide together", Decide::Install},
    {Check::CallsCallingConvention, "calls.calling-convention", kBehaviour, kFailure,
     "every gauge routine, element callback and mouse handler returns as the host's calling convention promises, "
     "and so does each service call it makes", Decide::Sweep, kWholeSweep},
    {Check::CallsCalleeSaved, "calls.callee-saved", kBehaviour, kFailure,
     "every call into the module returns ebx, esi, edi and ebp as it found them", Decide::Sweep, kWholeSweep},
    {Check::CallsDirectionFlag, "calls.direction-flag", kBehaviour, kFailure, "every call into the module returns with the direction flag clear", Decide::Sweep, kWholeSweep},
    {Check::CallsX87Control, "calls.x87-control", kBehaviour, kFailure,
     "every call into the module leaves the x87 control word (precision, rounding, masks) as it found it", Decide::Sweep, kWholeSweep},
    {Check::CallsMxcsr, "calls.mxcsr", kBehaviour, kFailure, "every call into the module leaves the SSE control bits of MXCSR as it found them", Decide::Sweep, kWholeSweep},
    {Check::CallsX87Stack, "calls.x87-stack", kBehaviour, kFailure,
     "a routine or handler leaves the x87 register stack empty, a callback holding its result alone", Decide::Sweep, kWholeSweep},
    {Check::CallsPrecisionIndependent, "calls.precision-independent", kBehaviour, kFailure,
     "callbacks and handlers give the same results and events whatever x87 precision the host leaves", Decide::Sweep, kWholeSweep},
    {Check::RecordsUnchanged, "records.unchanged", kBehaviour, kFailure,
     "no call changes a record the host reads: its fields stay as built, its host-owned fields as the host wrote them", Decide::Sweep, kWholeSweep, true},
    {Check::ServicesElementRoot, "services.element-root", kBehaviour, kFailure, "the element services are given the gauge's root", Decide::Sweep, kWholeSweep},
    {Check::ServicesMouseList, "services.mouse-list", kBehaviour, kFailure,
     "the mouse services are given the gauge's own list and header", Decide::Sweep, kWholeSweep},
    {Check::ServicesBindings, "services.bindings", kBehaviour, kFailure,
     "BindVar is given bindings of the module's own, never an element's input, which the host binds", Decide::Sweep, kWholeSweep},
    {Check::ServicesRefreshBound, "services.refresh-bound", kBehaviour, kFailure,
     "RefreshVar is called only on a binding that BindVar bound before", Decide::Sweep, kWholeSweep},
    {Check::ServicesEventsFromHandlers, "services.events-from-handlers", kBehaviour, kFailure,
     "events are sent from mouse handlers (or callbacks), never from the gauge routines", Decide::Sweep, kWholeSweep},
    {Check::ServicesEventsFromCallbacks, "services.events-from-callbacks", kBehaviour, kWarning,
     "no callback sends an event, which a host would send every frame", Decide::Sweep, kWholeSweep},
    {Check::ServicesNoneFromEntry, "services.none-from-entry", kBehaviour, kFailure,
     "the init, deinit and entry routines call no service", Decide::Sweep, kWholeSweep},
    {Check::ServicesKillUndoesInstall, "services.kill-undoes-install", kBehaviour, kFailure,
     "the kill routine unregisters the mouse list the install routine registered and releases the tree it installed", Decide::Sweep, kWholeSweep, true},
    {Check::CallbacksNeedleNumber, "callbacks.needle-number", kBehaviour, kFailure,
     "a needle's callback returns a number for every value of the variables it reads", Decide::Sweep, kSweepCallbacks | kSweepHandlers},
    {Check::CallbacksNeedleNanPassed, "callbacks.needle-nan-passed", kBehaviour, kWarning,
     "a needle's callback makes a number of a variable it reads that is not one, rather than handing it on", Decide::Sweep, kSweepCallbacks | kSweepHandlers},
    {Check::CallbacksNeedleInCalibration, "callbacks.needle-in-calibration", kBehaviour, kWarning,
     "a needle's callback returns a value between its calibration's first and last values, where the host's use of it is defined", Decide::Sweep, kSweepCallbacks | kSweepHandlers},
    {Check::CallbacksIconIndex, "callbacks.icon-index", kBehaviour, kFailure,
     "an icon's callback returns a whole number from 0 to its picture count less one", Decide::Sweep, kSweepCallbacks | kSweepHandlers},
    {Check::CallbacksInputUnchanged, "callbacks.input-unchanged", kBehaviour, kFailure, "a callback leaves the binding it is given unchanged", Decide::Sweep, kSweepCallbacks | kSweepHandlers},
    {Check::CallbacksRepeatable, "callbacks.repeatable", kBehaviour, kFailure,
     "the same inputs give the same results and events on a second run", Decide::Sweep, kSweepCallbacks | kSweepHandlers},
    {Check::LifecycleKillBeforeInstall, "lifecycle.kill-before-install", kBehaviour, kFailure,
     "a kill before any install leaves the records as built", Decide::Sequence<&BehaviourRun::KillBeforeInstall>},
    {Check::LifecycleInstallTwice, "lifecycle.install-twice", kBehaviour, kFailure,
     "a second install on an installed gauge, then a kill, leaves the records as built and nothing registered", Decide::Sequence<&BehaviourRun::InstallTwice>},
    {Check::LifecycleCycles, "lifecycle.cycles", kBehaviour, kFailure,
     "a thousand install and kill cycles, with frames between them in varying order, leave the records as built "
     "and nothing registered", Decide::Sequence<&BehaviourRun::Cycles>},
    {Check::LifecycleTableSwap, "lifecycle.table-swap", kBehaviour, kFailure,
     "after the host writes another service table into ImportTable, the next call uses it", Decide::Sequence<&BehaviourRun::TableSwap>},
    {Check::LifecycleThread, "lifecycle.thread", kBehaviour, kFailure,
     "a thread started and ended while the gauge is installed changes no record and calls no service", Decide::Sequence<&BehaviourRun::Thread>},
    {Check::CostCallBudget, "cost.call-budget", kBehaviour, kWarning,
     "every routine, callback and handler returns within the call budget (1 ms unless --call-budget says otherwise)", Decide::Sequence<&BehaviourRun::CallBudget>},
    {Check::CostMemoryGrowth, "cost.memory-growth", kBehaviour, kWarning,
     "install and kill cycles do not grow the process's memory", Decide::Sequence<&BehaviourRun::MemoryGrowth>},
    // Before the reload, which unloads the module: a thread of the module's running on then is
    // this check's finding, not a crash of the loader's.
    {Check::LifecycleThreadsEnd, "lifecycle.threads-end", kBehaviour, kFailure,
     "every thread the module starts has ended when its kill routine returns (one its init routine starts, when its deinit routine returns)", Decide::Sweep},
    {Check::LifecycleReload, "lifecycle.reload", kBehaviour, kFailure,
     "unloaded and loaded again in the same process, the module starts from its initial state", Decide::Reload, kInitialResults},
    {Check::UnloadProcessState, "unload.process-state", kBehaviour, kFailure,
     "unloading the module leaves the x87 control word, MXCSR, the current directory and the system's fault handling as "
     "they were", Decide::UnloadProcessState},
    {Check::CallsStackAlignment, "calls.stack-alignment", kBehaviour, kFailure,
     "every routine, callback and handler runs at whatever alignment of the stack the system promises at a call "
     "(4 bytes on Windows, 16 on Linux)", Decide::Sweep, kWholeSweep},
    {Check::ServicesInsideHostCalls, "services.inside-host-calls", kBehaviour, kFailure,
     "the module calls services only inside a call of the host's, on the thread the host called it on: never from another "
     "thread, its start-up or clean-up code, or once the host's last call has returned", Decide::Sequence<&BehaviourRun::OutsideHostCalls>},
});

// Every check the enumeration names has exactly one row, no two rows share a check or an id, and
// no row takes the number the check log keeps for its entries of call times: a check without its
// row would never run, and one with two would run twice.
constexpr bool EveryCheckHasOneRow() {
    // This takes each value from 0 up to NamedCount less one as a check and counts the rows that
    // name it. For example, if two rows named Check::GaugesName, rows would reach 2 and the test
    // would return false. If a new enumerator had no row, rows would stay 0 and the test would
    // also return false. Either way the static_assert stops the build.
    for (std::size_t named = 0; named < static_cast<std::size_t>(Check::NamedCount); ++named) {
        int rows = 0;
        // The enumerator is cast to the index type so that the loop counter can be compared with
        // it directly. The test counts every row rather than stopping at the first match, so that
        // duplicates are seen too.
        for (const CheckInfo& info : kChecks) rows += static_cast<std::size_t>(info.check) == named ? 1 : 0;
        // A count of 0 means a check that could never run. A count of 2 or more means a check that
        // would run and be reported more than once.
        if (rows != 1) return false;
    }
    // Each pair of rows is compared once, j starting past i, so the work grows with the square of
    // the row count. That work is only done at compile time.
    for (std::size_t i = 0; i < kChecks.size(); ++i) {
        // NamedCount is the count of the enumeration and not a check, so a row naming it is
        // rejected. A row whose check takes the byte value the check log keeps for its call-time
        // entries is rejected as well, since the log could then not tell one kind of entry from
        // the other.
        if (kChecks[i].check == Check::NamedCount || static_cast<std::uint8_t>(kChecks[i].check) == kCheckLogTimesEntry) return false;
        // The ids are compared as string_view, which compares their characters. Comparing the raw
        // pointers would only compare where the literals are stored, and two equal ids could pass.
        for (std::size_t j = i + 1; j < kChecks.size(); ++j)
            if (kChecks[i].check == kChecks[j].check || std::string_view(kChecks[i].id) == kChecks[j].id) return false;
    }
    // True is reached only once every enumerated check has passed the count test and every pair of
    // rows has passed the pairwise test.
    return true;
}
// This turns any mistake in the table into a build error, not a check that is silently skipped or
// run twice at run time.
static_assert(EveryCheckHasOneRow(), "a check of the enumeration has no row or two, or two rows share a check or an id");

}  // namespace

// The span refers to the static table itself, so no rows are copied, and it stays valid for the
// whole program. Its order is the run order, file checks first and the behaviour checks last.
std::span<const CheckInfo> Checks() { return kChecks; }

// This is a linear scan, returning the first row whose check matches; the static_assert guarantees
// that row is the only one. A Check value with no row, such as NamedCount or a number cast in from
// elsewhere, reaches the throw.
const CheckInfo& Info(Check check) {
    for (const CheckInfo& info : kChecks)
        if (info.check == check) return info;
    throw std::logic_error("a check without its row");
}

// The id returned is the row's string literal, so the pointer stays valid for the program. Like
// Info, this throws for a check with no row.
const char* CheckId(Check check) { return Info(check).id; }

// This matches the whole id exactly, character for character and case included, and returns a
// pointer into the static table. For example, "gauges.name" finds that row, while "Gauges.name" or
// "gauges" give null. That is how an id the table does not know is told apart.
const CheckInfo* FindCheck(std::string_view id) {
    for (const CheckInfo& info : Checks())
        if (id == info.id) return &info;
    return nullptr;
}

// The rows all lie in the one array, so comparing their addresses compares their positions in the
// table. For example, file.readable is the first row and load.loads comes later, so
// RunsBefore(FileReadable, LoadLoads) is true. A check compared with itself gives false. A check
// with no row throws through Info.
bool RunsBefore(Check check, Check other) { return &Info(check) < &Info(other); }

// Every phase enumerator has its case. The empty string after the switch is only reached by a
// value outside the enumeration, cast in from a number.
const char* PhaseName(CheckPhase phase) {
    switch (phase) {
        case CheckPhase::File: return "file";
        case CheckPhase::Loaded: return "loaded";
        case CheckPhase::Install: return "install";
        case CheckPhase::Behaviour: return "behaviour";
    }
    return "";
}

// The same pattern as PhaseName: each severity has its own lowercase name, and a value outside the
// enumeration gives the empty string.
const char* SeverityName(CheckSeverity severity) {
    switch (severity) {
        case CheckSeverity::Blocking: return "blocking";
        case CheckSeverity::Failure: return "failure";
        case CheckSeverity::Warning: return "warning";
    }
    return "";
}

// This writes the check's id, a colon and a space, then the finding's text. For example, a finding
// of Check::GaugesName with text "two gauges share a name" prints "gauges.name: two gauges share a
// name". That is the same "id: why" shape that ModuleCheckFailure's lines are described as taking.
std::ostream& operator<<(std::ostream& out, const Finding& finding) { return out << CheckId(finding.check) << ": " << finding.text; }

}  // namespace gauge_host
