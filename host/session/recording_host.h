// A host of the project's own that plays the host simulator's panel system for one loaded gauge
// module: it offers the service table, keeps host variables, writes the host-owned fields of the
// module's records as a real host does, and logs every service call with its raw argument words.
// It watches every call into the module: what the call left of the machine (call_watch.h), the
// records it reads in place (record_watch.h), and the services the call used (service_use.h);
// each break of the host's contract is a finding tagged with its check.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "gauge_frame/gauge_frame.h"
#include "host/call/call_watch.h"
#include "host/core/check_registry.h"
#include "host/records/element_tree.h"
#include "host/call/module_call.h"
#include "host/loading/module_library.h"
#include "host/file/module_resources.h"
#include "host/records/mouse_list.h"
#include "host/session/panel_services.h"
#include "host/session/module_threads.h"
#include "host/session/record_watch.h"
#include "host/session/service_use.h"

namespace gauge_host {

// The 32-bit word that stands for a record of the module in the host's calls and reports.
inline std::uint32_t Word(const void* pointer) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer)); }

struct ServiceCall {
    int table;                        // which of the host's two service tables was called
    int slot;
    std::vector<std::uint32_t> args;  // the raw argument words, in order
    bool operator==(const ServiceCall&) const = default;
};

// The record the host hangs on the background's `image` field: the gauge's size starts at the
// word at offset 4, which is where the module's install routine points InstallMouseAreas.
GAUGE_PACKED_BEGIN
struct HostImageRecord {
    std::uint32_t tag;            // 0x00 "GIMG", so a stray pointer to it is recognisable
    std::int32_t width;           // 0x04 the background bitmap's width, or 0 without one
    std::int32_t height;          // 0x08
    std::uint32_t reserved[5];
};
GAUGE_PACKED_END
static_assert(offsetof(HostImageRecord, width) == 4);

// Which convention the host takes the module's service calls in. A module that crashes the host
// through its service calls is run once more with the services taken in the other convention: if
// it then runs, its calls use the wrong one.
enum class ServiceConvention { Host, Other };
void TakeServiceCallsIn(ServiceConvention convention);

class RecordingHost {
public:
    static constexpr int kTableCount = 2;

    // Writes service table 0 into the module's ImportTable and drives `gauge`, by default the
    // first one Linkage lists; only one host exists at a time.
    explicit RecordingHost(ModuleLibrary& module);
    RecordingHost(ModuleLibrary& module, GaugeHeader& gauge);
    ~RecordingHost();
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

    ModuleLibrary& module() const { return module_; }
    GaugeHeader& gauge() const { return gauge_; }

    // Writes the address of service table `table` into the module's ImportTable.
    void UseServiceTable(int table);
    // The x87 control word the module is called with from now on: a host may leave any precision
    // in it. Without one, the host's own as it stands at each call.
    void CallWithX87Control(std::optional<std::uint16_t> control_word) { call_x87_control_ = control_word; }
    // Points the gauge header's root_ref at another root variable, as a host may.
    void PointRootRefAt(ElementBase** variable);

    // Host variables, by number; unset variables read 0.
    void SetVariable(std::uint32_t var_id, double value) { variables_[var_id] = value; }
    double Variable(std::uint32_t var_id) const;

    // The record the latest InstallElements hung on the background: the size of the background
    // bitmap, where the module carries one, otherwise zero. Each install gets a record of its
    // own, so that a size pointer kept from an earlier install shows.
    const HostImageRecord& image_record() const { return image_records_[current_image_]; }
    const ModuleResources& resources() const { return resources_; }

    // The gauge routines, called as the host calls them, each through the call that notes what it
    // left behind (module_call.h).
    void Install(std::uint32_t host_value = 0);
    void Kill();
    void Query();
    void Initialize();
    void Update();
    void Generate(std::uint32_t host_value);
    void Draw();

    // Calls an element's callback the way a host does: its input binding refreshed first. An
    // x87 stack the callback left empty reads as NaN.
    double CallElementCallback(NeedleElement& needle);
    double CallElementCallback(IconElement& icon);

    // Calls the handler of a registered child with a point measured from the child's own box, as
    // a host does while the pointer moves: the point may lie outside the box.
    std::uint32_t CallHandler(const MouseRecord& child, PixelPos relative, std::uint32_t host_word = 0);

    // From now on the process's threads are listed around the init, install, kill and deinit
    // routines (module_threads.h), and a thread of the module's still running after the kill or
    // the deinit is a finding. Listing them takes the system a while, so a host that calls these
    // routines a thousand times leaves it off.
    void WatchModuleThreads() { watch_threads_ = true; }

    // Linkage's init and deinit routines, where the module names them.
    void CallInitRoutine();
    void CallDeinitRoutine();

    // Starts a thread and waits for its end while the gauge stays installed: the system tells the
    // module's entry routine of both (on Windows), and the routine may call no service.
    void StartAndEndThread();

    // Points at background pixel (x, y) as the pilot does: the registered list's child under the
    // point gets the point relative to its own box. Returns the handler's result, or nothing where
    // no child lies under the point (or no list that walks without a problem is registered).
    std::optional<std::uint32_t> PointAt(std::int32_t x, std::int32_t y, std::uint32_t host_word = 0);

    // The element tree and the registered mouse list as they stand now, walked through the
    // module's image.
    ElementWalk WalkElements() const;
    MouseListWalk WalkRegisteredMouseList() const;

    // The log of service calls, oldest first.
    const std::vector<ServiceCall>& calls() const { return calls_; }
    std::vector<int> CalledSlots() const;
    void ClearCalls() { calls_.clear(); }

    // Broken host contracts the module caused, each tagged with the check whose rule it breaks (a
    // tree or list the host cannot take, a wrong InstallMouseAreas size pointer, a refresh of a
    // binding that was never bound, a routine of the wrong calling convention). Tests expect it
    // empty; the host writes nothing into a record it could not take. The records of every gauge
    // are compared first.
    const Findings& contract_breaks();
    // Hands over the contract breaks found so far and forgets them: a host that drives a gauge for
    // hours reads them as it goes, so that a module breaking a rule every frame does not pile them up.
    Findings TakeContractBreaks();

    // What the calls into the module took, in seconds, by routine ("GaugeDraw", "the needle
    // callback at 0x..."), each call's time in order.
    const std::map<std::string, std::vector<double>>& call_seconds() const { return call_seconds_; }
    // Forgets the service calls and call times logged so far (a long run of calls keeps no more).
    void ClearCallRecords();
    // The latest call into the module: its routine's name and its time, as call_seconds() logs it.
    const std::string& latest_call_routine() const { return latest_call_routine_; }
    double latest_call_seconds() const { return latest_call_seconds_; }
    void ForgetLatestCall() { latest_call_routine_.clear(); }

    // The mouse list's bytes as InstallMouseAreas received them, before the host took them over.
    const std::vector<std::uint8_t>& mouse_list_as_installed() const { return mouse_list_as_installed_; }

    // The variables of the bindings the module bound itself, in the order it bound them.
    std::vector<std::uint32_t> bound_variables() const;

    // The mouse list that RegisterMouseAreas registered and UnregisterMouseAreas has not removed.
    MouseArea* registered_mouse_areas() const { return registered_mouse_areas_; }

    // Called by the service tables' slots: logs the call, judges its use, and does the service's work.
    void Serve(int table, int slot, std::vector<std::uint32_t> args);

    static RecordingHost& Active();
    // Time the host spent in its own service slots, which no call's cost includes.
    void AddHostSeconds(double seconds) { host_seconds_ += seconds; }
    // Writes the service call just logged into the trace, where one is written (call_trace.h).
    void TraceLatestServiceCall(double start_seconds, double seconds) const;

private:
    // One call into the module, as the host makes it and watches it.
    struct CallPlan {
        const void* routine;
        CallKind kind;
        CallerKind caller;
        const char* activity;   // what the crash guard says it was in: "its install routine"
        std::string routine_name;  // how findings name the routine: "GaugeInstall"
        std::string inputs;     // what it was given, where that matters: "variable 352 = nan"
        Check convention_check;  // the check a break of the calling convention fails
    };
    CallOutcome Call(const CallPlan& plan, std::initializer_list<std::uint32_t> arguments);
    // The work of the services, each given the call's argument words.
    void Record(int table, int slot, const std::vector<std::uint32_t>& args);
    void OnInstallElements(ElementBase* root);
    void OnInstallMouseAreas(MouseArea* rects, std::uint8_t* gauge_size);
    void OnUnregisterMouseAreas(MouseArea* rects);
    void OnBindVar(VarBinding* binding);
    void OnRefreshVar(VarBinding* binding);
    // Whether the module's record lies in memory the host may write; a contract break where not.
    bool HostMayWrite(const void* record, std::size_t size, const char* what, Check check);
    void CallRoutine(GaugeRoutine routine, const char* activity, const char* name);
    // Where threads are watched: the process's threads around the routine, and a finding for each
    // thread the module started that still runs after `routine` returned.
    std::unique_ptr<ThreadStartWatch> WatchThreadStarts(const char* routine, bool may_outlive_kill) const;
    void ReportThreadsRunning(const char* routine, bool after_deinit);
    double CallCallback(VarBinding& input, ElementCallback callback, const char* activity, const std::string& name);
    // The host writes into a field of the module's records it owns.
    void HostFill(void* field, std::size_t size);
    void HostWrite(void* field, const void* value, std::size_t size);
    // Takes a record over as a host does: every field of it that the host fills gets the fill.
    void FillHostOwned(std::uintptr_t record, std::span<const WatchedField> fields);
    // The binding holds its variable's value from now on, where it names one.
    void WriteVariableValue(VarBinding& binding);
    // Watches every record reachable from Linkage as it stands now.
    void WatchRecords();
    // Compares the records after `call`: the called gauge's at once, the others' when due.
    void CompareRecordsAfter(const std::string& call);
    // Compares the other gauges' records, naming the calls since they last were.
    void CompareOtherGauges();
    // The variables a callback reads: its own input and each binding the module bound itself.
    std::string InputsText(const VarBinding& input) const;
    // A finding of a kind already reported for the same routine is counted, not repeated.
    void Report(Finding finding, const std::string& routine);

    ModuleLibrary& module_;
    GaugeHeader& gauge_;
    ModuleResources resources_;
    std::vector<ServiceCall> calls_;
    std::map<std::uint32_t, double> variables_;
    std::vector<VarBinding*> bound_;
    Findings contract_breaks_;
    std::set<std::pair<Check, std::string>> reported_;
    std::map<std::string, std::vector<double>> call_seconds_;
    std::string latest_call_routine_;
    double latest_call_seconds_ = 0;
    RecordWatch watch_;
    std::size_t calls_since_other_gauges_ = 0;  // and the first and last of them
    std::string first_call_since_, last_call_since_;
    std::unique_ptr<ServiceUse> service_use_;
    Caller caller_;
    HostImageRecord image_records_[2]{};
    int current_image_ = 0;
    double host_seconds_ = 0;
    std::optional<std::uint16_t> call_x87_control_;
    MouseArea* registered_mouse_areas_ = nullptr;
    MouseArea* installed_mouse_areas_ = nullptr;
    bool watch_threads_ = false;
    std::vector<std::uint8_t> mouse_list_as_installed_;
};

}  // namespace gauge_host
