#include "host/session/recording_host.h"

#include "host/file/bitmap.h"
#include "host/core/module_activity.h"
#include "host/records/module_records.h"
#include "host/records/mouse_dispatch.h"
#include "host/session/stray_service_calls.h"
#include "host/trace/call_trace.h"
#include "host/call/module_fault.h"
#include "host/call/stack_alignment.h"
#include "host/call/x87_control.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <cstdlib>
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <utility>

namespace gauge_host {

namespace {

RecordingHost* active_host = nullptr;

// "needle element at 0x0000a0c0 (bitmap 300)", as the element walk names it.
std::string ElementName(const ElementBase& element) {
    return std::string(ElementKindName(element.element_type)) + " element at " + AddressText(Word(&element)) + " (bitmap " +
           std::to_string(element.resource_id) + ")";
}

// One slot's work, its time kept apart from the module's. It runs in extended precision, whatever
// the module was called with, so that the host's own bookkeeping (a variable's value written to a
// binding) loses nothing; the module's control word is back when the slot returns. Every argument
// of every service is one 32-bit word, logged as it came.
template <int Table, int Slot, class... Words>
std::uint32_t ServeTimed(Words... words) {
    // No host call in progress on this thread: no gauge to serve, only a note of where it came from.
    const CurrentActivity activity = ActivityNow();
    if (activity.kind != ActivityKind::Module || !activity.on_this_thread || active_host == nullptr) {
        NoteStrayServiceCall(Slot, activity);
        return 0;
    }
    const double started = TraceClock();
    WithX87ControlWord(kX87Extended, [&] { RecordingHost::Active().Serve(Table, Slot, {words...}); });
    const double seconds = TraceClock() - started;
    RecordingHost::Active().AddHostSeconds(seconds);
    RecordingHost::Active().TraceLatestServiceCall(started, seconds);
    return 0;
}

// The slot in each 32-bit x86 convention: __stdcall (the callee removes its arguments) and the C
// convention (the caller does). The same work is offered in both, so that a module of the wrong
// one can be run and named.
template <int Table, int Slot, class... Words>
struct StdcallSlot {
    static std::uint32_t __attribute__((stdcall)) Serve(Words... words) { return ServeTimed<Table, Slot>(words...); }
};
template <int Table, int Slot, class... Words>
struct CdeclSlot {
    static std::uint32_t __attribute__((cdecl)) Serve(Words... words) { return ServeTimed<Table, Slot>(words...); }
};

template <std::size_t>
using ArgumentWord = std::uint32_t;

// A slot the modules must never call. Its arguments are unknown, so with a callee-cleans
// convention it cannot even return safely: it names the slot and ends the program.
template <int Slot>
void GAUGE_CALL Trap() {
    std::fprintf(stderr, "host: the module called service slot %d, which no gauge module may use\n", Slot);
    std::fflush(stderr);
    std::_Exit(70);
}

using SlotArray = std::array<UnusedServiceSlot, kServiceSlotCount>;
static_assert(sizeof(SlotArray) == sizeof(PanelServices));

template <int... Slot>
SlotArray Traps(std::integer_sequence<int, Slot...>) {
    return {Trap<Slot>...};
}

// The slot of one service, taking as many words as the service has arguments, in a field of the
// table's type.
template <template <int, int, class...> class Convention, int Table, int Slot, std::size_t... Argument>
UnusedServiceSlot ServiceSlotEntry(std::index_sequence<Argument...>) {
    return reinterpret_cast<UnusedServiceSlot>(&Convention<Table, Slot, ArgumentWord<Argument>...>::Serve);
}

// Every slot a trap, then each service of the list in its own.
template <template <int, int, class...> class Convention, int Table, std::size_t... Service>
PanelServices BuildTable(std::index_sequence<Service...>) {
    SlotArray slots = Traps(std::make_integer_sequence<int, kServiceSlotCount>{});
    ((slots[kPanelServices[Service].slot] = ServiceSlotEntry<Convention, Table, kPanelServices[Service].slot>(
          std::make_index_sequence<kPanelServices[Service].argument_count>{})),
     ...);
    PanelServices table;
    std::memcpy(&table, slots.data(), sizeof table);
    return table;
}

template <template <int, int, class...> class Convention, int Table>
PanelServices BuildTable() {
    return BuildTable<Convention, Table>(std::make_index_sequence<kPanelServices.size()>{});
}

// The host's two tables in its own convention, and the same two in the other one.
template <template <int, int, class...> class Convention>
struct TablePair {
    PanelServices tables[RecordingHost::kTableCount] = {BuildTable<Convention, 0>(), BuildTable<Convention, 1>()};
};
TablePair<StdcallSlot> stdcall_tables;
TablePair<CdeclSlot> cdecl_tables;

ServiceConvention service_convention = ServiceConvention::Host;

// The stack alignments each routine is called at, kept for the process: what one host found of a
// routine's need holds for the hosts after it, which then do not provoke the fault again.
StackAlignmentTurns stack_turns;

PanelServices& ServiceTable(int table) {
    const bool stdcall = kCalleeRemovesArguments == (service_convention == ServiceConvention::Host);
    return stdcall ? stdcall_tables.tables[table] : cdecl_tables.tables[table];
}

}  // namespace

void TakeServiceCallsIn(ServiceConvention convention) { service_convention = convention; }

RecordingHost::RecordingHost(ModuleLibrary& module) : RecordingHost(module, module.gauge()) {}

RecordingHost::RecordingHost(ModuleLibrary& module, GaugeHeader& gauge)
    : module_(module), gauge_(gauge), resources_(module.file()) {
    if (active_host != nullptr) std::abort();
    active_host = this;
    for (HostImageRecord& record : image_records_) record.tag = 0x474D4947;  // "GIMG"
    WatchRecords();
    UseServiceTable(0);
}

RecordingHost::~RecordingHost() {
    module_.import_table()[0].services = nullptr;
    active_host = nullptr;
}

RecordingHost& RecordingHost::Active() { return *active_host; }

void RecordingHost::UseServiceTable(int table) {
    PanelServices* services = &ServiceTable(table);
    HostWrite(&module_.import_table()[0].services, &services, sizeof services);
}

// Every record reachable from Linkage, read in place: Linkage and its gauge list, ImportTable,
// each gauge's header, name, root variable, elements, children lists and calibration points. The
// mouse list and the module's own bindings join when the module hands them over. The first host
// after the load holds the fields the module owns to what the loader mapped from the file, and
// tells at once what the module's start-up code changed of them; a later host takes them as it
// finds them, each change since told by the host whose call made it.
void RecordingHost::WatchRecords() {
    const bool first = module_.FirstToWatchRecords();
    const auto as_built = [&](std::uintptr_t address, std::size_t size) {
        return first ? module_.AsBuilt(address, size) : std::vector<std::uint8_t>{};
    };
    const auto watch = [&](std::uintptr_t address, std::span<const WatchedField> fields, std::string name,
                           CompareAfter when = CompareAfter::EveryCall) {
        watch_.Watch(address, fields, std::move(name), as_built(address, RecordSize(fields)), when);
    };
    const auto watch_bytes = [&](std::uintptr_t address, std::size_t size, std::string name, CompareAfter when = CompareAfter::EveryCall) {
        watch_.WatchBytes(address, size, std::move(name), as_built(address, size), when);
    };
    const std::uintptr_t linkage = Word(&module_.linkage());
    const ModuleRecords records = ReadModuleRecords(module_.image(), linkage, Word(module_.import_table()));
    watch(linkage, LinkageHeadFields(), "Linkage");
    watch_bytes(linkage + offsetof(ModuleLinkage, gauges), 4 * (records.gauges.size() + 1), "Linkage's gauge list");
    const std::uintptr_t imports = Word(module_.import_table());
    watch(imports, ImportEntryFields(true), "ImportTable entry 0");
    watch(imports + sizeof(ImportEntry), ImportEntryFields(false), "ImportTable's end entry");
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> own_elements;
    for (const GaugeRecords& gauge : records.gauges) {
        const std::string name = "the gauge header of \"" + PrintableText(gauge.name) + "\"";
        const bool own = gauge.header_address == Word(&gauge_);
        const CompareAfter when = own ? CompareAfter::EveryCall : CompareAfter::FewCalls;
        watch(gauge.header_address, GaugeHeaderFields(), name, when);
        watch_bytes(Word(gauge.header.gauge_name), gauge.name.size() + 1, "the name of \"" + PrintableText(gauge.name) + "\"", when);
        watch_bytes(Word(gauge.header.root_ref), 4, "the root variable of \"" + PrintableText(gauge.name) + "\"", when);
        for (const ElementRecord& element : gauge.elements.elements) {
            watch(element.address, ElementFields(element.type()), "the " + element.Name(), when);
            if (own) own_elements.push_back({element.address, element.address + ElementRecordSize(element.type())});
            if (const std::uintptr_t children = Word(element.record.base.children)) {
                std::size_t count = 0;
                for (std::uint32_t entry = 1; entry != 0 && count <= kMostElements; ++count)
                    if (!module_.image().ReadRecord(children + 4 * count, entry)) break;
                watch_bytes(children, 4 * count, "the children list of the " + element.Name(), when);
            }
            for (std::size_t i = 0; i < element.scale.size(); ++i)
                watch(Word(element.record.needle.scale_points) + i * sizeof(ScalePoint), ScalePointFields(),
                      "calibration point " + std::to_string(i) + " of the " + element.Name(), when);
        }
    }
    service_use_ = std::make_unique<ServiceUse>(&gauge_, gauge_.root_ref, std::move(own_elements));
    if (first)
        for (const CompareAfter when : {CompareAfter::EveryCall, CompareAfter::FewCalls})
            for (Finding& finding : watch_.Compare("the module's start-up code", when)) contract_breaks_.push_back(std::move(finding));
}

void RecordingHost::CompareRecordsAfter(const std::string& call) {
    for (Finding& finding : watch_.Compare(call)) contract_breaks_.push_back(std::move(finding));
    if (!watch_.WatchesOtherGauges()) return;
    if (calls_since_other_gauges_++ == 0) first_call_since_ = call;
    last_call_since_ = call;
    if (watch_.FewCallsDue(calls_since_other_gauges_)) CompareOtherGauges();
}

void RecordingHost::CompareOtherGauges() {
    if (calls_since_other_gauges_ == 0) return;
    const std::string calls = calls_since_other_gauges_ == 1 ? last_call_since_
                                                              : "one of the " + std::to_string(calls_since_other_gauges_) +
                                                                    " calls from " + first_call_since_ + " to " + last_call_since_;
    for (Finding& finding : watch_.Compare(calls, CompareAfter::FewCalls)) contract_breaks_.push_back(std::move(finding));
    calls_since_other_gauges_ = 0;
}

const Findings& RecordingHost::contract_breaks() {
    CompareOtherGauges();
    return contract_breaks_;
}

Findings RecordingHost::TakeContractBreaks() {
    CompareOtherGauges();
    Findings taken;
    taken.swap(contract_breaks_);
    return taken;
}

void RecordingHost::PointRootRefAt(ElementBase** variable) { HostWrite(&gauge_.root_ref, &variable, sizeof variable); }

void RecordingHost::HostFill(void* field, std::size_t size) {
    std::memset(field, kHostOwnedFill, size);
    watch_.HostWrote(field, size);
}

void RecordingHost::HostWrite(void* field, const void* value, std::size_t size) {
    std::memcpy(field, value, size);
    watch_.HostWrote(field, size);
}

void RecordingHost::FillHostOwned(std::uintptr_t record, std::span<const WatchedField> fields) {
    for (const WatchedField& field : fields)
        if (field.owner == FieldOwner::HostFill) HostFill(reinterpret_cast<void*>(record + field.offset), field.size);
}

void RecordingHost::WriteVariableValue(VarBinding& binding) {
    if (binding.var_id == 0) return;
    const double value = Variable(binding.var_id);
    HostWrite(&binding.value, &value, sizeof value);
}

double RecordingHost::Variable(std::uint32_t var_id) const {
    auto found = variables_.find(var_id);
    return found == variables_.end() ? 0.0 : found->second;
}

std::vector<int> RecordingHost::CalledSlots() const {
    std::vector<int> slots;
    for (const auto& call : calls_) slots.push_back(call.slot);
    return slots;
}

std::vector<std::uint32_t> RecordingHost::bound_variables() const {
    std::vector<std::uint32_t> variables;
    for (const VarBinding* binding : bound_)
        if (std::find(variables.begin(), variables.end(), binding->var_id) == variables.end()) variables.push_back(binding->var_id);
    return variables;
}

void RecordingHost::ClearCallRecords() {
    calls_.clear();
    call_seconds_.clear();
}

void RecordingHost::Serve(int table, int slot, std::vector<std::uint32_t> args) {
    Record(table, slot, args);
    const PanelService& service = *FindPanelService(slot);
    const auto pointer = [&](ServiceArgument kind) {
        return reinterpret_cast<void*>(static_cast<std::uintptr_t>(args[service.Position(kind)]));
    };
    switch (service.work) {
        case ServiceWork::None: break;
        case ServiceWork::TakeElementTree: OnInstallElements(static_cast<ElementBase*>(pointer(ServiceArgument::Root))); break;
        case ServiceWork::TakeMouseList:
            OnInstallMouseAreas(static_cast<MouseArea*>(pointer(ServiceArgument::MouseList)),
                                static_cast<std::uint8_t*>(pointer(ServiceArgument::GaugeSize)));
            break;
        case ServiceWork::RegisterMouseList: registered_mouse_areas_ = static_cast<MouseArea*>(pointer(ServiceArgument::MouseList)); break;
        case ServiceWork::UnregisterMouseList: OnUnregisterMouseAreas(static_cast<MouseArea*>(pointer(ServiceArgument::MouseList))); break;
        case ServiceWork::BindBinding: OnBindVar(static_cast<VarBinding*>(pointer(ServiceArgument::NewBinding))); break;
        case ServiceWork::RefreshBinding: OnRefreshVar(static_cast<VarBinding*>(pointer(ServiceArgument::BoundBinding))); break;
    }
}

void RecordingHost::Record(int table, int slot, const std::vector<std::uint32_t>& args) {
    if (caller_.kind != CallerKind::Host)
        for (Finding& finding : service_use_->Check(caller_, slot, args)) Report(std::move(finding), caller_.call);
    calls_.push_back({table, slot, args});
}

void RecordingHost::TraceLatestServiceCall(double start_seconds, double seconds) const {
    if (!Tracing() || calls_.empty()) return;
    const ServiceCall& call = calls_.back();
    TraceServiceCall(ServiceName(call.slot), call.table, call.args, start_seconds, seconds);
}

void RecordingHost::Report(Finding finding, const std::string& routine) {
    if (reported_.insert({finding.check, routine}).second) contract_breaks_.push_back(std::move(finding));
}

ElementWalk RecordingHost::WalkElements() const {
    return WalkElementTree(module_.image(), Word(*gauge_.root_ref), Word(&gauge_));
}

MouseListWalk RecordingHost::WalkRegisteredMouseList() const {
    return WalkMouseList(module_.image(), Word(registered_mouse_areas_));
}

// Takes over the tree as a host does: every field of its elements and calibration points that the
// host fills gets the fill, every input binding is bound, and the root's image is set to the
// host's image record. A tree the walk finds fault with is not taken, and nothing of it is written.
void RecordingHost::OnInstallElements(ElementBase* root) {
    if (Word(root) != Word(*gauge_.root_ref))
        contract_breaks_.push_back({Check::InstallElementsTaken, "InstallElements was given the element at " + AddressText(Word(root)) +
                                                                     ", not the gauge's root at " + AddressText(Word(*gauge_.root_ref))});
    const ElementWalk walk = WalkElementTree(module_.image(), Word(root), Word(&gauge_));
    if (!walk.problems.empty()) {
        contract_breaks_.push_back({Check::InstallElementsTaken, "InstallElements was given an element tree the host cannot take: " +
                                                                     walk.problems.front().text});
        return;
    }
    for (const ElementRecord& walked : walk.elements) {
        const std::span<const WatchedField> fields = ElementFields(walked.type());
        FillHostOwned(walked.address, fields);
        // A binding's value field is the host's, but holds the variable's value: each input of the
        // element is bound with it.
        for (const WatchedField& field : fields)
            if (field.owner == FieldOwner::HostValue)
                WriteVariableValue(*reinterpret_cast<VarBinding*>(walked.address + field.offset - offsetof(VarBinding, value)));
        for (std::size_t i = 0; i < walked.scale.size(); ++i)
            FillHostOwned(Word(walked.record.needle.scale_points) + i * sizeof(ScalePoint), ScalePointFields());
    }
    current_image_ = 1 - current_image_;
    HostImageRecord& record = image_records_[current_image_];
    record.width = record.height = 0;
    if (const Resource* background = resources_.Find(kBitmapResource, walk.elements.front().record.base.resource_id)) {
        std::string error;
        if (auto bitmap = DecodeBitmap(background->bytes, error)) {
            record.width = bitmap->width;
            record.height = bitmap->height;
        }
    }
    auto* image = reinterpret_cast<std::uint8_t*>(&record);
    HostWrite(&reinterpret_cast<StaticImageElement*>(root)->image, &image, sizeof image);
}

void RecordingHost::OnInstallMouseAreas(MouseArea* rects, std::uint8_t* gauge_size) {
    const HostImageRecord& record = image_records_[current_image_];
    if (gauge_size != reinterpret_cast<const std::uint8_t*>(&record.width))
        contract_breaks_.push_back({Check::InstallMouseSizePointer, "InstallMouseAreas was given " + AddressText(Word(gauge_size)) +
                                                                        ", not the address 4 bytes into this install's image record (" +
                                                                        AddressText(Word(&record.width)) + ")"});
    // The list lies in the module's data; a list the walk finds fault with is a broken contract,
    // not a reason for the host to read past the module or write where it may not.
    installed_mouse_areas_ = rects;
    const MouseListWalk walk = WalkMouseList(module_.image(), Word(rects));
    if (!walk.problems.empty() || !walk.ended()) {
        for (const Finding& problem : walk.problems) contract_breaks_.push_back(problem);
        if (walk.problems.empty()) contract_breaks_.push_back({Check::MouseListEnds, "the list has no end-of-list record"});
        return;
    }
    const auto* first = reinterpret_cast<const std::uint8_t*>(rects);
    mouse_list_as_installed_.assign(first, first + walk.records.size() * sizeof(MouseArea));
    for (const MouseRecord& area : walk.records)
        watch_.Watch(area.address, MouseAreaFields(),
                     "mouse record " + std::to_string((area.address - Word(rects)) / sizeof(MouseArea)) + " at " + AddressText(area.address));
    for (const MouseRecord& record : walk.records) FillHostOwned(record.address, MouseAreaFields());
}

void RecordingHost::OnUnregisterMouseAreas(MouseArea* rects) {
    if (rects == registered_mouse_areas_) registered_mouse_areas_ = nullptr;
}

bool RecordingHost::HostMayWrite(const void* record, std::size_t size, const char* what, Check check) {
    if (module_.image().Holds(record, size, kRead | kWrite)) return true;
    contract_breaks_.push_back({check, std::string(what) + " was given a binding at " + AddressText(Word(record)) +
                                          " that does not lie in memory of the module the host may write"});
    return false;
}

void RecordingHost::OnBindVar(VarBinding* binding) {
    if (!HostMayWrite(binding, sizeof *binding, "BindVar", Check::InstallBindingsWritable)) return;
    if (std::find(bound_.begin(), bound_.end(), binding) == bound_.end()) bound_.push_back(binding);
    watch_.Watch(Word(binding), BindingFields(), "the binding of variable " + std::to_string(binding->var_id) + " at " + AddressText(Word(binding)));
    FillHostOwned(Word(binding), BindingFields());
}

void RecordingHost::OnRefreshVar(VarBinding* binding) {
    if (std::find(bound_.begin(), bound_.end(), binding) == bound_.end()) {
        contract_breaks_.push_back({Check::ServicesRefreshBound, "RefreshVar on a binding that was never bound"});
        if (!HostMayWrite(binding, sizeof *binding, "RefreshVar", Check::ServicesRefreshBound)) return;
    }
    const double value = Variable(binding->var_id);
    HostWrite(&binding->value, &value, sizeof value);
}

std::optional<std::uint32_t> RecordingHost::PointAt(std::int32_t x, std::int32_t y, std::uint32_t host_word) {
    if (registered_mouse_areas_ == nullptr) return std::nullopt;
    auto hit = HitMouseArea(WalkRegisteredMouseList(), x, y);
    if (!hit) return std::nullopt;
    return CallHandler(hit->record, hit->relative, host_word);
}

std::uint32_t RecordingHost::CallHandler(const MouseRecord& child, PixelPos relative, std::uint32_t host_word) {
    const std::size_t index = (child.address - Word(registered_mouse_areas_)) / sizeof(MouseArea);
    const CallPlan plan{reinterpret_cast<const void*>(child.area.handler), CallKind::Handler, CallerKind::Handler,
                        "a mouse handler", "the mouse handler of child record " + std::to_string(index),
                        "point " + std::to_string(relative.x) + ", " + std::to_string(relative.y), Check::CallsCallingConvention};
    return Call(plan, {Word(&relative), host_word}).eax;
}

CallOutcome RecordingHost::Call(const CallPlan& plan, std::initializer_list<std::uint32_t> arguments) {
    const std::string call = plan.inputs.empty() ? plan.routine_name : plan.routine_name + " (" + plan.inputs + ")";
    const std::size_t first_service_call = calls_.size();
    const Caller outer = caller_;
    caller_ = {plan.caller, call};
    CallOutcome outcome;
    const double host_seconds_before = host_seconds_;
    const auto started = std::chrono::steady_clock::now();
    {
        ModuleActivity doing(ActivityKind::Module, plan.inputs.empty() ? std::string(plan.activity)
                                                                         : std::string(plan.activity) + " (" + plan.inputs + ")");
        TraceModuleCallBegins(plan.routine_name, plan.inputs);
        const std::uint16_t x87_control = call_x87_control_.value_or(X87ControlWord());
        const std::uint32_t misalignment = kStackAlignmentVaries ? stack_turns.Next(plan.routine) : 0;
        outcome = CallModule(plan.routine, arguments, {x87_control, misalignment, kStackAlignmentVaries});
        if constexpr (kStackAlignmentVaries) {
            // A crash at one alignment is made again at each: a crash that is not the stack's is
            // the module's, as it would have been uncaught.
            if (const std::uint32_t fault = outcome.fault) {
                const AlignmentTrial trial =
                    TryEveryAlignment([&](std::uint32_t at) { return CallModule(plan.routine, arguments, {x87_control, at, true}); });
                std::optional<Finding> broken = StackAlignmentBreak(call, misalignment, fault, trial);
                if (!broken) RaiseFault(fault);
                Report(std::move(*broken), plan.routine_name);
                stack_turns.KeepToReturned(plan.routine, trial);
                outcome = *trial.returned;
            }
        }
        TraceModuleCallEnds(plan.routine_name);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    latest_call_seconds_ = std::max(0.0, seconds - (host_seconds_ - host_seconds_before));
    latest_call_routine_ = plan.routine_name;
    call_seconds_[plan.routine_name].push_back(latest_call_seconds_);
    // The call returned: a time limit counts each call on its own.
    ReportProgress();
    NoteHostCallReturned(call);
    caller_ = outer;
    // Taken in the other convention, the service calls of a routine that crashed the host before
    // now ran: they are what is wrong.
    const bool services_in_other_convention = service_convention == ServiceConvention::Other && calls_.size() > first_service_call;
    const int argument_count = static_cast<int>(arguments.size());
    if (auto broken = ConventionBreak(plan.routine_name, argument_count, outcome, services_in_other_convention))
        Report({plan.convention_check, *broken + (plan.inputs.empty() ? "" : " (" + plan.inputs + ")")}, plan.routine_name);
    for (Finding& finding : MachineStateFindings(call, plan.kind, outcome)) Report(std::move(finding), plan.routine_name);
    CompareRecordsAfter(call);
    return outcome;
}

// Every call into the module names itself, so that a module that brings the process down there
// can be reported as such.
void RecordingHost::Install(std::uint32_t host_value) {
    installed_mouse_areas_ = nullptr;
    const auto threads = WatchThreadStarts("GaugeInstall", false);
    Call({reinterpret_cast<const void*>(gauge_.install), CallKind::Routine, CallerKind::Routine, "its install routine", "GaugeInstall",
          "", Check::InstallReturns},
         {host_value});
    if (installed_mouse_areas_ != nullptr && registered_mouse_areas_ != installed_mouse_areas_)
        contract_breaks_.push_back({Check::InstallMouseRegistered,
                                    registered_mouse_areas_ == nullptr
                                        ? "the install routine installed the mouse list at " + AddressText(Word(installed_mouse_areas_)) +
                                              " but registered none"
                                        : "the install routine installed the mouse list at " + AddressText(Word(installed_mouse_areas_)) +
                                              " but registered the one at " + AddressText(Word(registered_mouse_areas_))});
    if (installed_mouse_areas_ == nullptr)
        contract_breaks_.push_back({Check::InstallMouseRegistered, "the install routine installed no mouse list"});
}

// The kill undoes what the install did: the registered list is gone, the tree released.
void RecordingHost::Kill() {
    const std::size_t first_service_call = calls_.size();
    {
        const auto threads = WatchThreadStarts("GaugeKill", false);
        CallRoutine(gauge_.kill, "its kill routine", "GaugeKill");
    }
    ReportThreadsRunning("GaugeKill", false);
    if (registered_mouse_areas_ != nullptr)
        Report({Check::ServicesKillUndoesInstall,
                "GaugeKill left the mouse list at " + AddressText(Word(registered_mouse_areas_)) + " registered"},
               "GaugeKill");
    const bool released = std::any_of(calls_.begin() + static_cast<std::ptrdiff_t>(first_service_call), calls_.end(),
                                      [&](const ServiceCall& call) { return call.slot == kReleaseElements; });
    if (!released) Report({Check::ServicesKillUndoesInstall, "GaugeKill did not release the element tree"}, "GaugeKill");
}
void RecordingHost::Query() { CallRoutine(gauge_.query, "its query routine", "GaugeQuery"); }
void RecordingHost::Initialize() { CallRoutine(gauge_.initialize, "its initialize routine", "GaugeInitialize"); }
void RecordingHost::Update() { CallRoutine(gauge_.update, "its update routine", "GaugeUpdate"); }
void RecordingHost::Generate(std::uint32_t host_value) {
    Call({reinterpret_cast<const void*>(gauge_.generate), CallKind::Routine, CallerKind::Routine, "its generate routine",
          "GaugeGenerate", "", Check::CallsCallingConvention},
         {host_value});
}
void RecordingHost::Draw() { CallRoutine(gauge_.draw, "its draw routine", "GaugeDraw"); }

void RecordingHost::CallRoutine(GaugeRoutine routine, const char* activity, const char* name) {
    Call({reinterpret_cast<const void*>(routine), CallKind::Routine, CallerKind::Routine, activity, name, "", Check::CallsCallingConvention},
         {});
}

void RecordingHost::CallInitRoutine() {
    if (module_.linkage().init_routine == nullptr) return;
    const auto threads = WatchThreadStarts("Linkage's init routine", true);
    Call({reinterpret_cast<const void*>(module_.linkage().init_routine), CallKind::Routine, CallerKind::Init, "its init routine",
          "Linkage's init routine", "", Check::CallsCallingConvention},
         {});
}

void RecordingHost::CallDeinitRoutine() {
    if (module_.linkage().deinit_routine == nullptr) return;
    {
        const auto threads = WatchThreadStarts("Linkage's deinit routine", true);
        Call({reinterpret_cast<const void*>(module_.linkage().deinit_routine), CallKind::Routine, CallerKind::Deinit,
              "its deinit routine", "Linkage's deinit routine", "", Check::CallsCallingConvention},
             {});
    }
    ReportThreadsRunning("Linkage's deinit routine", true);
}

std::unique_ptr<ThreadStartWatch> RecordingHost::WatchThreadStarts(const char* routine, bool may_outlive_kill) const {
    if (!watch_threads_) return nullptr;
    return std::make_unique<ThreadStartWatch>(routine, module_.image(), may_outlive_kill);
}

// A thread the module started that runs on once the routine that releases the module's work has
// returned runs in code the host may unload next.
void RecordingHost::ReportThreadsRunning(const char* routine, bool after_deinit) {
    if (!watch_threads_) return;
    for (const ModuleThread& thread : ModuleThreadsRunning(module_.image(), after_deinit))
        Report({Check::LifecycleThreadsEnd, "a thread the module started in " + thread.routine + " is still running after " + routine +
                                                " returned (" + thread.start + ")"},
               routine);
}

void RecordingHost::StartAndEndThread() {
    const Caller outer = caller_;
    caller_ = {CallerKind::Entry, "the entry routine, told of a thread's start and end"};
    {
        ModuleActivity doing(ActivityKind::Module, "its entry routine, told of a thread's start and end", ActivityThread::Any);
        std::thread([] {}).join();
    }
    caller_ = outer;
    CompareRecordsAfter("the entry routine, told of a thread's start and end");
}

std::string RecordingHost::InputsText(const VarBinding& input) const {
    char value[48];
    std::string text;
    auto add = [&](std::uint32_t var_id, double number) {
        std::snprintf(value, sizeof value, "%.17g", number);
        text += (text.empty() ? "variable " : ", variable ") + std::to_string(var_id) + " = " + value;
    };
    if (input.var_id != 0) add(input.var_id, input.value);
    for (const VarBinding* binding : bound_) add(binding->var_id, Variable(binding->var_id));
    return text;
}

double RecordingHost::CallCallback(VarBinding& input, ElementCallback callback, const char* activity, const std::string& name) {
    WriteVariableValue(input);
    const CallOutcome outcome = Call({reinterpret_cast<const void*>(callback), CallKind::Callback, CallerKind::Callback, activity, name,
                                      InputsText(input), Check::CallsCallingConvention},
                                     {Word(&input)});
    return outcome.x87_depth > 0 ? outcome.st0 : std::numeric_limits<double>::quiet_NaN();
}

double RecordingHost::CallElementCallback(NeedleElement& needle) {
    return CallCallback(needle.input_var, needle.callback, "a needle's callback", "the needle callback of the " + ElementName(needle.header));
}

double RecordingHost::CallElementCallback(IconElement& icon) {
    return CallCallback(icon.input_var, icon.callback, "an icon's callback", "the icon callback of the " + ElementName(icon.header));
}

}  // namespace gauge_host
