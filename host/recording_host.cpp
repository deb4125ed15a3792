/*
 * Stands in for the panel host while a gauge module runs. It hands the module tables of service
 * slots and records each service call with its arguments. On the calls that give the host records,
 * it takes those records over as a host does, filling host-owned fields and binding variables.
 * Every call into the module goes through Call, which names the activity, notes which service
 * calls happened during it, and keeps any broken contract. Only one RecordingHost may exist at a
 * time; the static slots reach it through active_host. The tables are built at start-up in both
 * x86 conventions, and TakeServiceCallsIn picks which family a later UseServiceTable hands over.
 */
#include "host/recording_host.h"

#include "host/bitmap.h"
#include "host/module_activity.h"
#include "host/mouse_dispatch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace gauge_host {

namespace {

// Set by the constructor and cleared by the destructor. The slots reach the host only through
// this, so they may run only while a host exists.
RecordingHost* active_host = nullptr;

// Keeps the low 32 bits of the address, the width in which the walks and the records take
// addresses.
std::uint32_t Word(const void* pointer) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer)); }

std::string CallbackAddress(ElementCallback callback) { return AddressText(Word(reinterpret_cast<const void*>(callback))); }

// A macro, not a function: a field of a packed record cannot be bound to a reference.
#define FILL_HOST_OWNED(field) std::memset(&(field), kHostOwnedFill, sizeof(field))

// What each slot of service table `Table` does: log the call, then what the modules rely on.
template <int Table>
struct ServiceWork {
    // Each service logs first and returns 0. Only the services that hand the host records go on to
    // an On… handler, after the log, so a call is recorded even when the handler refuses what it
    // was given.
    static RecordingHost& Host() { return RecordingHost::Active(); }

    static std::uint32_t QueryElements(ElementBase* root) {
        Host().Record(Table, kQueryElements, {Word(root)});
        return 0;
    }
    static std::uint32_t InstallElements(ElementBase* root, std::uint32_t word) {
        Host().Record(Table, kInstallElements, {Word(root), word});
        Host().OnInstallElements(root);
        return 0;
    }
    static std::uint32_t InitializeElements(ElementBase* root) {
        Host().Record(Table, kInitializeElements, {Word(root)});
        return 0;
    }
    static std::uint32_t UpdateElements(ElementBase* root) {
        Host().Record(Table, kUpdateElements, {Word(root)});
        return 0;
    }
    static std::uint32_t GenerateElements(ElementBase* root, std::uint32_t word) {
        Host().Record(Table, kGenerateElements, {Word(root), word});
        return 0;
    }
    static std::uint32_t DrawElements(ElementBase* root) {
        Host().Record(Table, kDrawElements, {Word(root)});
        return 0;
    }
    static std::uint32_t ReleaseElements(ElementBase* root) {
        Host().Record(Table, kReleaseElements, {Word(root)});
        return 0;
    }
    // `size` is the pointer the module passes for the gauge's size; OnInstallMouseAreas compares
    // it with the image record.
    static std::uint32_t InstallMouseAreas(MouseArea* rects, GaugeHeader* header, std::uint8_t* size) {
        Host().Record(Table, kInstallMouseAreas, {Word(rects), Word(header), Word(size)});
        Host().OnInstallMouseAreas(rects, size);
        return 0;
    }
    static std::uint32_t RegisterMouseAreas(MouseArea* rects, GaugeHeader* header) {
        Host().Record(Table, kRegisterMouseAreas, {Word(rects), Word(header)});
        Host().OnRegisterMouseAreas(rects);
        return 0;
    }
    static std::uint32_t UnregisterMouseAreas(MouseArea* rects, GaugeHeader* header) {
        Host().Record(Table, kUnregisterMouseAreas, {Word(rects), Word(header)});
        Host().OnUnregisterMouseAreas(rects);
        return 0;
    }
    static std::uint32_t SendEvent(std::uint32_t event_id, std::int32_t value) {
        Host().Record(Table, kSendEvent, {event_id, static_cast<std::uint32_t>(value)});
        return 0;
    }
    static std::uint32_t BindVar(VarBinding* binding) {
        Host().Record(Table, kBindVar, {Word(binding)});
        Host().OnBindVar(binding);
        return 0;
    }
    static std::uint32_t RefreshVar(VarBinding* binding) {
        Host().Record(Table, kRefreshVar, {Word(binding)});
        Host().OnRefreshVar(binding);
        return 0;
    }
};

// The slots in one calling convention: CONVENTION is the attribute of every slot. The same work
// is offered in both 32-bit x86 conventions, __stdcall (the callee removes its arguments) and the
// C convention (the caller does), so that a module of the wrong one can be run and named.
#define GAUGE_SERVICE_SLOTS(Name, CONVENTION)                                                                     \
    template <int Table>                                                                                          \
    struct Name {                                                                                                 \
        using Work = ServiceWork<Table>;                                                                          \
        static std::uint32_t CONVENTION QueryElements(ElementBase* r) { return Work::QueryElements(r); }          \
        static std::uint32_t CONVENTION InstallElements(ElementBase* r, std::uint32_t w) {                        \
            return Work::InstallElements(r, w);                                                                   \
        }                                                                                                         \
        static std::uint32_t CONVENTION InitializeElements(ElementBase* r) { return Work::InitializeElements(r); } \
        static std::uint32_t CONVENTION UpdateElements(ElementBase* r) { return Work::UpdateElements(r); }        \
        static std::uint32_t CONVENTION GenerateElements(ElementBase* r, std::uint32_t w) {                       \
            return Work::GenerateElements(r, w);                                                                  \
        }                                                                                                         \
        static std::uint32_t CONVENTION DrawElements(ElementBase* r) { return Work::DrawElements(r); }            \
        static std::uint32_t CONVENTION ReleaseElements(ElementBase* r) { return Work::ReleaseElements(r); }      \
        static std::uint32_t CONVENTION InstallMouseAreas(MouseArea* a, GaugeHeader* h, std::uint8_t* s) {        \
            return Work::InstallMouseAreas(a, h, s);                                                              \
        }                                                                                                         \
        static std::uint32_t CONVENTION RegisterMouseAreas(MouseArea* a, GaugeHeader* h) {                        \
            return Work::RegisterMouseAreas(a, h);                                                                \
        }                                                                                                         \
        static std::uint32_t CONVENTION UnregisterMouseAreas(MouseArea* a, GaugeHeader* h) {                      \
            return Work::UnregisterMouseAreas(a, h);                                                              \
        }                                                                                                         \
        static std::uint32_t CONVENTION SendEvent(std::uint32_t e, std::int32_t v) { return Work::SendEvent(e, v); } \
        static std::uint32_t CONVENTION BindVar(VarBinding* b) { return Work::BindVar(b); }                       \
        static std::uint32_t CONVENTION RefreshVar(VarBinding* b) { return Work::RefreshVar(b); }                 \
    };
// Two families of slot types that differ only in their convention. BuildTable turns either family
// into tables.
GAUGE_SERVICE_SLOTS(StdcallSlots, __attribute__((stdcall)))
GAUGE_SERVICE_SLOTS(CdeclSlots, __attribute__((cdecl)))
#undef GAUGE_SERVICE_SLOTS

// A slot the modules must never call. Its arguments are unknown, so with a callee-cleans
// convention it cannot even return safely: it names the slot and ends the program.
template <int Slot>
void GAUGE_CALL Trap() {
    // _Exit skips stdio's flushing at exit, so the message is flushed by hand first or it could be
    // lost.
    std::fprintf(stderr, "host: the module called service slot %d, which no gauge module may use\n", Slot);
    std::fflush(stderr);
    std::_Exit(70);
}

// The fold expression assigns Trap<i> to each index i given, so slot 5 holds Trap<5> and reports
// 5.
template <int... Slot>
constexpr void FillFirstUnused(PanelServices& table, std::integer_sequence<int, Slot...>) {
    ((table.slots_0_to_23[Slot] = Trap<Slot>), ...);
}

// A slot of either convention in a field of the table's type, which names the host's.
template <class Field, class Slot>
Field As(Slot slot) {
    // Only the pointer's type changes. When Slots is the other family, the field still leads to a
    // slot of the other convention.
    return reinterpret_cast<Field>(slot);
}

template <template <int> class Slots, int Table>
PanelServices BuildTable() {
    using S = Slots<Table>;
    // Value-initialized, so any field not set below stays null.
    PanelServices table{};
    // Slots 0 to 23, 30, 35, 37 and 39 trap, so a module that uses one stops and names the slot.
    FillFirstUnused(table, std::make_integer_sequence<int, 24>{});
    table.slot_30 = Trap<30>;
    table.slot_35 = Trap<35>;
    table.slot_37 = Trap<37>;
    table.slot_39 = Trap<39>;
    table.QueryElements = As<ServiceWithRoot>(S::QueryElements);
    table.InstallElements = As<ServiceWithRootAndWord>(S::InstallElements);
    table.InitializeElements = As<ServiceWithRoot>(S::InitializeElements);
    table.UpdateElements = As<ServiceWithRoot>(S::UpdateElements);
    table.GenerateElements = As<ServiceWithRootAndWord>(S::GenerateElements);
    table.DrawElements = As<ServiceWithRoot>(S::DrawElements);
    table.ReleaseElements = As<ServiceWithRoot>(S::ReleaseElements);
    table.InstallMouseAreas = As<ServiceWithRectsHeaderAndSize>(S::InstallMouseAreas);
    table.RegisterMouseAreas = As<ServiceWithRectsAndHeader>(S::RegisterMouseAreas);
    table.UnregisterMouseAreas = As<ServiceWithRectsAndHeader>(S::UnregisterMouseAreas);
    table.SendEvent = As<ServiceWithEvent>(S::SendEvent);
    table.BindVar = As<ServiceWithBinding>(S::BindVar);
    table.RefreshVar = As<ServiceWithBinding>(S::RefreshVar);
    return table;
}

// The host's two tables in its own convention, and the same two in the other one.
template <template <int> class Slots>
struct TablePair {
    // Built once during static initialization. Table 0 and table 1 differ only in the number their
    // slots log.
    PanelServices tables[RecordingHost::kTableCount] = {BuildTable<Slots, 0>(), BuildTable<Slots, 1>()};
};
TablePair<StdcallSlots> stdcall_tables;
TablePair<CdeclSlots> cdecl_tables;

ServiceConvention service_convention = ServiceConvention::Host;

PanelServices& ServiceTable(int table) {
    // A stdcall table is chosen when the request is the host's convention and the host's
    // convention removes its arguments, or when the request is the other convention and it does
    // not. In the other two cases, a cdecl table is chosen.
    const bool stdcall = kCalleeRemovesArguments == (service_convention == ServiceConvention::Host);
    return stdcall ? stdcall_tables.tables[table] : cdecl_tables.tables[table];
}

}  // namespace

// Takes effect at the next UseServiceTable; a table already handed to the module stays.
void TakeServiceCallsIn(ServiceConvention convention) { service_convention = convention; }

RecordingHost::RecordingHost(ModuleLibrary& module) : RecordingHost(module, module.gauge()) {}

RecordingHost::RecordingHost(ModuleLibrary& module, GaugeHeader& gauge)
    : module_(module), gauge_(gauge), resources_(module.file()) {
    // A second host would take over active_host from the first, so creating one aborts.
    if (active_host != nullptr) std::abort();
    active_host = this;
    image_record_.tag = 0x474D4947;  // "GIMG"
    // The module starts with table 0, in whatever convention TakeServiceCallsIn last chose.
    UseServiceTable(0);
}

RecordingHost::~RecordingHost() {
    // Unhooks the table, so the module no longer holds slots of a host that is gone.
    module_.import_table()[0].services = nullptr;
    active_host = nullptr;
}

RecordingHost& RecordingHost::Active() { return *active_host; }

// Writes the first entry of the module's ImportTable. Every later service call goes to this table
// until it is written again.
void RecordingHost::UseServiceTable(int table) { module_.import_table()[0].services = &ServiceTable(table); }

double RecordingHost::Variable(std::uint32_t var_id) const {
    auto found = variables_.find(var_id);
    // A variable never given a value reads as 0.0.
    return found == variables_.end() ? 0.0 : found->second;
}

std::vector<int> RecordingHost::CalledSlots() const {
    std::vector<int> slots;
    // Only the slot numbers, in call order. The table and the arguments are dropped.
    for (const auto& call : calls_) slots.push_back(call.slot);
    return slots;
}

void RecordingHost::Record(int table, int slot, std::vector<std::uint32_t> args) {
    calls_.push_back({table, slot, std::move(args)});
}

void RecordingHost::BindElementInput(VarBinding& binding) {
    FILL_HOST_OWNED(binding.host_word_1);
    FILL_HOST_OWNED(binding.host_word_2);
    FILL_HOST_OWNED(binding.host_value);
    // A var_id of 0 names no variable, so the module's own value stays.
    if (binding.var_id != 0) binding.value = Variable(binding.var_id);
}

ElementWalk RecordingHost::WalkElements() const {
    // Walks from the root the gauge header points at, which need not be the root the module gave
    // InstallElements.
    return WalkElementTree(module_.image(), Word(*gauge_.root_ref), Word(&gauge_));
}

MouseListWalk RecordingHost::WalkRegisteredMouseList() const {
    return WalkMouseList(module_.image(), Word(registered_mouse_areas_));
}

// Takes over the tree as a host does: every host-owned field gets the host's fill, every input
// binding is bound, and the root's image is set to the host's image record. A tree the walk finds
// fault with is not taken, and nothing of it is written.
void RecordingHost::OnInstallElements(ElementBase* root) {
    // A different root is recorded as a break, but the root given is still taken if the walk
    // accepts it.
    if (Word(root) != Word(*gauge_.root_ref))
        contract_breaks_.push_back({Check::InstallElementsTaken, "InstallElements was given the element at " + AddressText(Word(root)) +
                                                                     ", not the gauge's root at " + AddressText(Word(*gauge_.root_ref))});
    const ElementWalk walk = WalkElementTree(module_.image(), Word(root), Word(&gauge_));
    // Only the first problem is reported. Nothing is filled, and the root keeps its image.
    if (!walk.problems.empty()) {
        contract_breaks_.push_back({Check::InstallElementsTaken, "InstallElements was given an element tree the host cannot take: " +
                                                                     walk.problems.front().text});
        return;
    }
    // Every element gets the common host fields; its type then adds the fields it owns, and an
    // element of any other type gets only the common ones.
    for (const ElementRecord& walked : walk.elements) {
        auto* element = reinterpret_cast<ElementBase*>(walked.address);
        FILL_HOST_OWNED(element->host_pair);
        FILL_HOST_OWNED(element->host_word_1);
        FILL_HOST_OWNED(element->host_word_2);
        FILL_HOST_OWNED(element->host_word_3);
        FILL_HOST_OWNED(element->host_word_4);
        switch (walked.type()) {
            case kStaticImage:
                FILL_HOST_OWNED(reinterpret_cast<StaticImageElement*>(element)->host_area);
                break;
            case kNeedle: {
                auto* needle = reinterpret_cast<NeedleElement*>(element);
                BindElementInput(needle->input_var);
                FILL_HOST_OWNED(needle->host_area_1);
                FILL_HOST_OWNED(needle->host_area_2);
                // Only as many scale points as the walk found, so the fill never runs past the
                // module's scale.
                for (std::uint32_t i = 0; i < walked.scale.size(); ++i) FILL_HOST_OWNED(needle->scale_points[i].host_value);
                break;
            }
            case kSlider: {
                auto* slider = reinterpret_cast<SliderElement*>(element);
                BindElementInput(slider->input_var_x);
                BindElementInput(slider->input_var_y);
                FILL_HOST_OWNED(slider->host_word);
                FILL_HOST_OWNED(slider->host_area);
                break;
            }
            case kIcon: {
                auto* icon = reinterpret_cast<IconElement*>(element);
                BindElementInput(icon->input_var);
                FILL_HOST_OWNED(icon->host_area_1);
                FILL_HOST_OWNED(icon->host_area_2);
                break;
            }
        }
    }
    // Zeroed first, so a background that is missing or does not decode gives 0 x 0 rather than an
    // earlier size.
    image_record_.width = image_record_.height = 0;
    // The walk's first element is the root, and its resource_id names the background bitmap.
    if (const Resource* background = resources_.Find(kBitmapResource, walk.elements.front().record.base.resource_id)) {
        std::string error;
        if (auto bitmap = DecodeBitmap(background->bytes, error)) {
            image_record_.width = bitmap->width;
            image_record_.height = bitmap->height;
        }
    }
    // The root is written as a static image element whose image points at the host's record.
    // InstallMouseAreas later expects its size pointer to equal the address of that record's
    // width.
    reinterpret_cast<StaticImageElement*>(root)->image = reinterpret_cast<std::uint8_t*>(&image_record_);
}

void RecordingHost::OnInstallMouseAreas(MouseArea* rects, std::uint8_t* gauge_size) {
    // A wrong size pointer is recorded, but the list is still taken.
    if (gauge_size != reinterpret_cast<std::uint8_t*>(&image_record_.width))
        contract_breaks_.push_back({Check::InstallMouseSizePointer, "InstallMouseAreas was given " + AddressText(Word(gauge_size)) +
                                                                        ", not the address 4 bytes into the image record (" +
                                                                        AddressText(Word(&image_record_.width)) + ")"});
    // The list lies in the module's data; a list the walk finds fault with is a broken contract,
    // not a reason for the host to read past the module or write where it may not.
    installed_mouse_areas_ = rects;
    const MouseListWalk walk = WalkMouseList(module_.image(), Word(rects));
    // A list that runs on with no problem and no end record gets its own finding. Either way,
    // nothing is copied or filled.
    if (!walk.problems.empty() || !walk.ended()) {
        for (const Finding& problem : walk.problems) contract_breaks_.push_back(problem);
        if (walk.problems.empty()) contract_breaks_.push_back({Check::MouseListEnds, "the list has no end-of-list record"});
        return;
    }
    const auto* first = reinterpret_cast<const std::uint8_t*>(rects);
    // The copy is taken before the host words below are filled, so it keeps the module's own
    // values.
    mouse_list_as_installed_.assign(first, first + walk.records.size() * sizeof(MouseArea));
    for (const MouseRecord& record : walk.records) {
        auto* area = reinterpret_cast<MouseArea*>(record.address);
        FILL_HOST_OWNED(area->host_word_1);
        FILL_HOST_OWNED(area->host_word_2);
        FILL_HOST_OWNED(area->host_word_3);
    }
}

void RecordingHost::OnUnregisterMouseAreas(MouseArea* rects) {
    // Unregistering any other list leaves the registered one in place.
    if (rects == registered_mouse_areas_) registered_mouse_areas_ = nullptr;
}

bool RecordingHost::HostMayWrite(const void* record, std::size_t size, const char* what, Check check) {
    // The binding must lie in module memory that is both readable and writable.
    if (module_.image().Holds(record, size, kRead | kWrite)) return true;
    contract_breaks_.push_back({check, std::string(what) + " was given a binding at " + AddressText(Word(record)) +
                                          " that does not lie in memory of the module the host may write"});
    return false;
}

void RecordingHost::OnBindVar(VarBinding* binding) {
    // An unwritable binding is not added to bound_, so a later RefreshVar of it is also reported
    // as never bound.
    if (!HostMayWrite(binding, sizeof *binding, "BindVar", Check::InstallBindingsWritable)) return;
    bound_.insert(binding);
    FILL_HOST_OWNED(binding->host_word_1);
    FILL_HOST_OWNED(binding->host_word_2);
    FILL_HOST_OWNED(binding->host_value);
}

void RecordingHost::OnRefreshVar(VarBinding* binding) {
    // A binding never bound is reported, yet is still refreshed if the host may write it.
    if (bound_.count(binding) == 0) {
        contract_breaks_.push_back({Check::ServicesRefreshBound, "RefreshVar on a binding that was never bound"});
        if (!HostMayWrite(binding, sizeof *binding, "RefreshVar", Check::ServicesRefreshBound)) return;
    }
    binding->value = Variable(binding->var_id);
}

std::optional<std::uint32_t> RecordingHost::PointAt(std::int32_t x, std::int32_t y, std::uint32_t host_word) {
    // Without a registered list or a hit, no handler runs and the result is empty.
    if (registered_mouse_areas_ == nullptr) return std::nullopt;
    auto hit = HitMouseArea(WalkRegisteredMouseList(), x, y);
    if (!hit) return std::nullopt;
    // The index counts whole records from the list's start: a hit at the list address plus 3 *
    // sizeof(MouseArea) gives record 3.
    const std::size_t index = (hit->record.address - Word(registered_mouse_areas_)) / sizeof(MouseArea);
    // The handler gets the address of the point relative to the hit area, and the host's word.
    const CallOutcome outcome = Call(reinterpret_cast<const void*>(hit->record.area.handler),
                                     {Word(&hit->relative), host_word}, "a mouse handler",
                                     "the mouse handler of child record " + std::to_string(index), Check::CallsCallingConvention);
    // The handler's EAX is returned as its result.
    return outcome.eax;
}

CallOutcome RecordingHost::Call(const void* routine, std::initializer_list<std::uint32_t> arguments, const char* activity,
                                const std::string& routine_name, Check check) {
    // calls_.size() here, and again after the call, bound the service calls this routine made.
    const std::size_t first_service_call = calls_.size();
    CallOutcome outcome;
    {
        // The activity ends before the bookkeeping below, so a crash there is not laid to the
        // module.
        ModuleActivity doing(ActivityKind::Module, activity);
        outcome = CallModule(routine, arguments);
    }
    const int argument_count = static_cast<int>(arguments.size());
    module_calls_.push_back({routine_name, argument_count, outcome, first_service_call, calls_.size()});
    // Taken in the other convention, the service calls of a routine that crashed the host before
    // now ran: they are what is wrong.
    const bool services_in_other_convention = service_convention == ServiceConvention::Other && calls_.size() > first_service_call;
    // Whatever ConventionBreak finds is recorded under the caller's check.
    if (auto broken = ConventionBreak(routine_name, argument_count, outcome, services_in_other_convention))
        contract_breaks_.push_back({check, *broken});
    return outcome;
}

// Every call into the module names itself, so that a module that brings the process down there
// can be reported as such.
void RecordingHost::Install(std::uint32_t host_value) {
    // Cleared, so only a list installed during this install routine counts below.
    installed_mouse_areas_ = nullptr;
    Call(reinterpret_cast<const void*>(gauge_.install), {host_value}, "its install routine", "GaugeInstall", Check::InstallReturns);
    // Fires only when a list was installed and the registered one differs from it, or none was
    // registered.
    if (installed_mouse_areas_ != nullptr && registered_mouse_areas_ != installed_mouse_areas_)
        contract_breaks_.push_back({Check::InstallMouseRegistered,
                                    registered_mouse_areas_ == nullptr
                                        ? "the install routine installed the mouse list at " + AddressText(Word(installed_mouse_areas_)) +
                                              " but registered none"
                                        : "the install routine installed the mouse list at " + AddressText(Word(installed_mouse_areas_)) +
                                              " but registered the one at " + AddressText(Word(registered_mouse_areas_))});
    // No mouse list installed is its own break, and the check above is then silent.
    if (installed_mouse_areas_ == nullptr)
        contract_breaks_.push_back({Check::InstallMouseRegistered, "the install routine installed no mouse list"});
}
// Routines without arguments; each break is recorded under CallsCallingConvention.
void RecordingHost::Kill() { CallRoutine(gauge_.kill, "its kill routine", "GaugeKill"); }
void RecordingHost::Query() { CallRoutine(gauge_.query, "its query routine", "GaugeQuery"); }
void RecordingHost::Initialize() { CallRoutine(gauge_.initialize, "its initialize routine", "GaugeInitialize"); }
void RecordingHost::Update() { CallRoutine(gauge_.update, "its update routine", "GaugeUpdate"); }
void RecordingHost::Generate(std::uint32_t host_value) {
    // Generate is the one routine besides install that takes the host's value.
    Call(reinterpret_cast<const void*>(gauge_.generate), {host_value}, "its generate routine", "GaugeGenerate",
         Check::CallsCallingConvention);
}
void RecordingHost::Draw() { CallRoutine(gauge_.draw, "its draw routine", "GaugeDraw"); }

void RecordingHost::CallRoutine(GaugeRoutine routine, const char* activity, const char* name) {
    Call(reinterpret_cast<const void*>(routine), {}, activity, name, Check::CallsCallingConvention);
}

double RecordingHost::CallCallback(VarBinding& input, ElementCallback callback, const char* activity, const std::string& name) {
    // The input is refreshed just before the call, so the callback sees the current variable.
    if (input.var_id != 0) input.value = Variable(input.var_id);
    const CallOutcome outcome =
        Call(reinterpret_cast<const void*>(callback), {Word(&input)}, activity, name, Check::CallsCallingConvention);
    // A double comes back in the x87 register ST0. When the callback left nothing on that stack,
    // the result is NaN rather than a stale value.
    return outcome.x87_depth > 0 ? outcome.st0 : std::numeric_limits<double>::quiet_NaN();
}

double RecordingHost::CallElementCallback(NeedleElement& needle) {
    // The callback's address goes into its name, so two callbacks of one gauge can be told apart
    // in the report.
    return CallCallback(needle.input_var, needle.callback, "a needle's callback", "the needle callback at " + CallbackAddress(needle.callback));
}

double RecordingHost::CallElementCallback(IconElement& icon) {
    return CallCallback(icon.input_var, icon.callback, "an icon's callback", "the icon callback at " + CallbackAddress(icon.callback));
}

}  // namespace gauge_host
