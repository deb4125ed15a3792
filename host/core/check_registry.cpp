#include "host/core/check_registry.h"

#include <array>

namespace gauge_host {

namespace {

constexpr CheckPhase kFile = CheckPhase::File;
constexpr CheckPhase kLoaded = CheckPhase::Loaded;
constexpr CheckPhase kInstall = CheckPhase::Install;
constexpr CheckPhase kBehaviour = CheckPhase::Behaviour;
constexpr CheckSeverity kBlocking = CheckSeverity::Blocking;
constexpr CheckSeverity kFailure = CheckSeverity::Failure;
constexpr CheckSeverity kWarning = CheckSeverity::Warning;

constexpr std::array kChecks = std::to_array<CheckInfo>({
    {Check::FileReadable, "file.readable", kFile, kBlocking,
     "the module is a regular file that can be read, of at most 256 MiB"},
    {Check::FileLoaderAccepts, "file.loader-accepts", kFile, kBlocking,
     "the system loader can take the file: its headers, segments or sections, and every table the loader follows"},
    {Check::FileSelfContained, "file.self-contained", kFile, kBlocking,
     "loading the module loads no other file of its choosing and runs none of its code while relocating it"},
    {Check::FileLibrariesFound, "file.libraries-found", kFile, kBlocking,
     "every library the module needs is one the system provides or the loader finds"},
    {Check::ExportsGaugeRecords, "exports.gauge-records", kFile, kBlocking,
     "Linkage and ImportTable are exported as data, in writable memory, of their records' sizes"},
    {Check::ExportsOnlyTwo, "exports.only-two", kFile, kFailure, "the module exports nothing but Linkage and ImportTable"},
    {Check::RelocationsPresent, "relocations.present", kFile, kBlocking,
     "a module the loader may move carries the base relocations that tell it how"},
    {Check::LinkageGaugeList, "linkage.gauge-list", kFile, kBlocking,
     "Linkage lies in the module and lists 1 to 64 gauge headers, each once, ended by a null entry"},
    {Check::LinkageRoutines, "linkage.routines", kFile, kBlocking,
     "Linkage's init and deinit routines are null or code of the module"},
    {Check::ImportTableRecord, "import-table.record", kFile, kBlocking,
     "ImportTable lies in writable memory of the module and has its end entry"},
    {Check::GaugesHeader, "gauges.header", kFile, kBlocking, "every gauge header lies wholly inside the module"},
    {Check::GaugesName, "gauges.name", kFile, kBlocking,
     "every gauge is named by a text of at most 255 characters inside the module, no two alike"},
    {Check::GaugesRoutines, "gauges.routines", kFile, kBlocking,
     "every gauge's seven routines are set, and are code of the module"},
    {Check::GaugesRootVariable, "gauges.root-variable", kFile, kBlocking,
     "every gauge's root_ref points at a variable inside the module"},
    {Check::ElementsInsideModule, "elements.inside-module", kFile, kBlocking,
     "every element record, and every children list, lies wholly inside the module"},
    {Check::ElementsKnownKind, "elements.known-kind", kFile, kBlocking,
     "every element is a static image, needle, slider or icon (types 0, 1, 3, 4)"},
    {Check::ElementsWritable, "elements.writable", kFile, kBlocking,
     "every element lies in writable memory, where the host writes its fields"},
    {Check::ElementsRootBackground, "elements.root-background", kFile, kBlocking,
     "every gauge's root element is a static image: its background"},
    {Check::ElementsNoLoop, "elements.no-loop", kFile, kBlocking,
     "the element tree is a tree: no element is met twice"},
    {Check::ElementsNoOverlap, "elements.no-overlap", kFile, kBlocking,
     "no element or calibration table overlaps another record the host writes"},
    {Check::ElementsLimits, "elements.limits", kFile, kBlocking,
     "an element tree holds at most 256 elements, at most 32 deep"},
    {Check::ElementsOwner, "elements.owner", kFile, kBlocking, "every element names its own gauge's header as its owner"},
    {Check::ElementsCallbacks, "elements.callbacks", kFile, kBlocking,
     "every element callback is null or code of the module"},
    {Check::NeedlesCalibrationInside, "needles.calibration-inside", kFile, kBlocking,
     "a needle's calibration holds at most 256 points, lying in writable memory of the module"},
    {Check::NeedlesCalibrationAscending, "needles.calibration-ascending", kFile, kBlocking,
     "a needle's calibration values rise strictly from each point to the next"},
    {Check::SlidersFiniteScales, "sliders.finite-scales", kFile, kBlocking, "a slider's two scales are finite numbers"},
    {Check::IconsPictureCount, "icons.picture-count", kFile, kBlocking, "an icon has 1 to 64 pictures"},
    {Check::ResourcesReadable, "resources.readable", kFile, kBlocking,
     "the module's resources can be read: its resource tree, or the section that holds them"},
    {Check::BitmapsPresent, "bitmaps.present", kFile, kBlocking,
     "every bitmap an element names is there in language 1033 and decodes as an 8-bit bitmap"},
    {Check::BitmapsBackgroundSize, "bitmaps.background-size", kFile, kBlocking,
     "every gauge's background bitmap is at most 1024 x 1024 pixels"},
    {Check::BitmapsIconPictures, "bitmaps.icon-pictures", kFile, kBlocking,
     "an icon's pictures are there: its bitmap and as many after it, in id order, as it has pictures"},
    {Check::BitmapsSeeThrough, "bitmaps.see-through", kFile, kFailure,
     "every bitmap is 8-bit with a 256-entry palette that holds pure black, the see-through colour"},
    {Check::ResourcesVersionBlock, "resources.version-block", kFile, kWarning,
     "the module carries one well-formed version block, which names it to the person installing it"},
    {Check::LoadLoads, "load.loads", kLoaded, kBlocking,
     "the system loader loads the module, and the module's start-up code returns"},
    {Check::LoadSameFile, "load.same-file", kLoaded, kBlocking,
     "what the loader maps is the file checked, not another library of its name"},
    {Check::LoadExportsFound, "load.exports-found", kLoaded, kBlocking,
     "the loader finds Linkage and ImportTable where the file's export table places them"},
    {Check::LoadRecordsInPlace, "load.records-in-place", kLoaded, kBlocking,
     "read in place once loaded, every record still keeps every rule checked from the file"},
    {Check::InstallReturns, "install.returns", kInstall, kBlocking,
     "every gauge's install routine returns as the host's calling convention promises, and so does each "
     "service call it makes"},
    {Check::InstallElementsTaken, "install.elements-taken", kInstall, kBlocking,
     "the install routine hands InstallElements the gauge's root, with a tree the host can take"},
    {Check::InstallBindingsWritable, "install.bindings-writable", kInstall, kBlocking,
     "every binding the install routine binds lies in writable memory of the module"},
    {Check::InstallMouseSizePointer, "install.mouse-size-pointer", kInstall, kBlocking,
     "InstallMouseAreas gets the address 4 bytes into the record InstallElements set in the background's image"},
    {Check::InstallMouseRegistered, "install.mouse-registered", kInstall, kBlocking,
     "the install routine registers the mouse list it installed"},
    {Check::MouseListEnds, "mouse.list-ends", kInstall, kBlocking,
     "the mouse list ends with an end-of-list record inside the module, within 1024 records"},
    {Check::MouseWritable, "mouse.writable", kInstall, kBlocking,
     "the mouse list lies in writable memory, where the host writes its fields"},
    {Check::MouseStructure, "mouse.structure", kInstall, kBlocking,
     "the list opens with the outermost parent, closes every parent, nests at most 16 deep, and ends the "
     "outermost parent last"},
    {Check::MouseChildrenHandlers, "mouse.children-handlers", kInstall, kBlocking,
     "every child stands in a parent and names a handler that is code of the module"},
    {Check::MousePlacement, "mouse.placement", kInstall, kBlocking,
     "every box is placed within 32-bit background coordinates"},
    {Check::MouseChildrenTile, "mouse.children-tile", kInstall, kFailure,
     "the children of a group tile its box: side by side from x = 0, as tall as the group, as wide together"},
    {Check::CallsCallingConvention, "calls.calling-convention", kBehaviour, kFailure,
     "every gauge routine, element callback and mouse handler returns as the host's calling convention promises, "
     "and so does each service call it makes"},
    {Check::CallsCalleeSaved, "calls.callee-saved", kBehaviour, kFailure,
     "every call into the module returns ebx, esi, edi and ebp as it found them"},
    {Check::CallsDirectionFlag, "calls.direction-flag", kBehaviour, kFailure, "every call into the module returns with the direction flag clear"},
    {Check::CallsX87Control, "calls.x87-control", kBehaviour, kFailure,
     "every call into the module leaves the x87 control word (precision, rounding, masks) as it found it"},
    {Check::CallsMxcsr, "calls.mxcsr", kBehaviour, kFailure, "every call into the module leaves the SSE control bits of MXCSR as it found them"},
    {Check::CallsX87Stack, "calls.x87-stack", kBehaviour, kFailure,
     "a routine or handler leaves the x87 register stack empty, a callback holding its result alone"},
    {Check::CallsPrecisionIndependent, "calls.precision-independent", kBehaviour, kFailure,
     "callbacks and handlers give the same results and events whatever x87 precision the host leaves"},
    {Check::RecordsUnchanged, "records.unchanged", kBehaviour, kFailure,
     "no call changes a record the host reads: its fields stay as built, its host-owned fields as the host wrote them"},
    {Check::ServicesElementRoot, "services.element-root", kBehaviour, kFailure, "the element services are given the gauge's root"},
    {Check::ServicesMouseList, "services.mouse-list", kBehaviour, kFailure,
     "the mouse services are given the gauge's own list and header"},
    {Check::ServicesBindings, "services.bindings", kBehaviour, kFailure,
     "BindVar is given bindings of the module's own, never an element's input, which the host binds"},
    {Check::ServicesRefreshBound, "services.refresh-bound", kBehaviour, kFailure,
     "RefreshVar is called only on a binding that BindVar bound before"},
    {Check::ServicesEventsFromHandlers, "services.events-from-handlers", kBehaviour, kFailure,
     "events are sent from mouse handlers (or callbacks), never from the gauge routines"},
    {Check::ServicesEventsFromCallbacks, "services.events-from-callbacks", kBehaviour, kWarning,
     "no callback sends an event, which a host would send every frame"},
    {Check::ServicesNoneFromEntry, "services.none-from-entry", kBehaviour, kFailure,
     "the init, deinit and entry routines call no service"},
    {Check::ServicesKillUndoesInstall, "services.kill-undoes-install", kBehaviour, kFailure,
     "the kill routine unregisters the mouse list the install routine registered and releases the tree it installed"},
    {Check::CallbacksNeedleNumber, "callbacks.needle-number", kBehaviour, kFailure,
     "a needle's callback returns a number for every value of the variables it reads"},
    {Check::CallbacksNeedleInCalibration, "callbacks.needle-in-calibration", kBehaviour, kWarning,
     "a needle's callback returns a value between its calibration's first and last values, where the host's use of it is defined"},
    {Check::CallbacksIconIndex, "callbacks.icon-index", kBehaviour, kFailure,
     "an icon's callback returns a whole number from 0 to its picture count less one"},
    {Check::CallbacksInputUnchanged, "callbacks.input-unchanged", kBehaviour, kFailure, "a callback leaves the binding it is given unchanged"},
    {Check::CallbacksRepeatable, "callbacks.repeatable", kBehaviour, kFailure,
     "the same inputs give the same results and events on a second run"},
    {Check::LifecycleKillBeforeInstall, "lifecycle.kill-before-install", kBehaviour, kFailure,
     "a kill before any install leaves the records as built"},
    {Check::LifecycleInstallTwice, "lifecycle.install-twice", kBehaviour, kFailure,
     "a second install on an installed gauge, then a kill, leaves the records as built and nothing registered"},
    {Check::LifecycleCycles, "lifecycle.cycles", kBehaviour, kFailure,
     "a thousand install and kill cycles, with frames between them in varying order, leave the records as built "
     "and nothing registered"},
    {Check::LifecycleTableSwap, "lifecycle.table-swap", kBehaviour, kFailure,
     "after the host writes another service table into ImportTable, the next call uses it"},
    {Check::LifecycleThread, "lifecycle.thread", kBehaviour, kFailure,
     "a thread started and ended while the gauge is installed changes no record and calls no service"},
    {Check::CostCallBudget, "cost.call-budget", kBehaviour, kWarning,
     "every routine, callback and handler returns within the call budget (1 ms unless --call-budget says otherwise)"},
    {Check::CostMemoryGrowth, "cost.memory-growth", kBehaviour, kWarning,
     "install and kill cycles do not grow the process's memory"},
    {Check::LifecycleReload, "lifecycle.reload", kBehaviour, kFailure,
     "unloaded and loaded again in the same process, the module starts from its initial state"},
});

// Each row stands at its enumerator's place, so a check is found by its number.
constexpr bool InEnumerationOrder() {
    for (std::size_t i = 0; i < kChecks.size(); ++i)
        if (static_cast<std::size_t>(kChecks[i].check) != i) return false;
    return true;
}
static_assert(InEnumerationOrder(), "the check table is not in the order of its enumeration");

}  // namespace

std::span<const CheckInfo> Checks() { return kChecks; }

const CheckInfo& Info(Check check) { return kChecks[static_cast<std::size_t>(check)]; }
const char* CheckId(Check check) { return Info(check).id; }

const CheckInfo* FindCheck(std::string_view id) {
    for (const CheckInfo& info : Checks())
        if (id == info.id) return &info;
    return nullptr;
}

const char* PhaseName(CheckPhase phase) {
    switch (phase) {
        case CheckPhase::File: return "file";
        case CheckPhase::Loaded: return "loaded";
        case CheckPhase::Install: return "install";
        case CheckPhase::Behaviour: return "behaviour";
    }
    return "";
}

const char* SeverityName(CheckSeverity severity) {
    switch (severity) {
        case CheckSeverity::Blocking: return "blocking";
        case CheckSeverity::Failure: return "failure";
        case CheckSeverity::Warning: return "warning";
    }
    return "";
}

std::ostream& operator<<(std::ostream& out, const Finding& finding) { return out << CheckId(finding.check) << ": " << finding.text; }

std::vector<std::string> FindingsOf(const Findings& findings, Check check) {
    std::vector<std::string> texts;
    for (const Finding& finding : findings)
        if (finding.check == check) texts.push_back(finding.text);
    return texts;
}

}  // namespace gauge_host
