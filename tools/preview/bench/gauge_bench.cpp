/*
 * Wraps a PreviewSession for the bench. It loads the gauge, keeps the known variables with the
 * roles that explain each, passes points and variable settings to the module, and collects what
 * the module sends back. Each entry into the module (install, pointing, drawing, teardown) sits
 * inside a ModuleCallGuard::Call, from which guard_ keeps its counts. TakeServiceCalls scans the
 * host's recorded service calls for bindings and clears them, and it runs before and after those
 * entries. Point reads the send-event calls between two such scans. State then gathers variables,
 * events, elements with the last frame's readings, mouse columns and the counts into one
 * BenchState.
 */
#include "tools/preview/bench/gauge_bench.h"

#include <algorithm>
#include <cstdio>

#include "host/records/element_tree.h"
#include "host/records/mouse_dispatch.h"

namespace gauge_preview {

namespace {

// The settings a lever takes, 0 (fully down) to 16383 (fully up); any other variable gets a
// signed 16-bit span, the range a host's gauge inputs are commonly scaled to.
constexpr double kLeverLow = 0, kLeverHigh = 16383;
// These bound each variable's range in State; a value outside them widens the range instead of
// being clipped.
constexpr double kOtherLow = -32768, kOtherHigh = 32767;

std::string ElementName(std::size_t index, std::uint32_t type, std::uint32_t resource_id) {
    return std::string(gauge_host::ElementKindName(type)) + " " + std::to_string(index) + " (bitmap " +
           std::to_string(resource_id) + ")";
}

// The variables an element is bound to, by the role of each binding.
std::vector<std::pair<std::string, std::uint32_t>> Inputs(const gauge_host::ElementRecord& element) {
    std::vector<std::pair<std::string, std::uint32_t>> inputs;
    // A var_id of 0 means the binding is unused, so it adds nothing.
    const auto add = [&](const char* role, const VarBinding& binding) {
        if (binding.var_id != 0) inputs.emplace_back(role, binding.var_id);
    };
    // Other element kinds carry no bindings here and give an empty list.
    switch (element.type()) {
        case kNeedle: add("input", element.record.needle.input_var); break;
        case kSlider:
            add("x", element.record.slider.input_var_x);
            add("y", element.record.slider.input_var_y);
            break;
        case kIcon: add("input", element.record.icon.input_var); break;
    }
    return inputs;
}

}  // namespace

GaugeBench::GaugeBench(const BenchOptions& options) : links_(options.links) {
    {
        // Making the session loads and installs the module, so it is guarded like every other
        // entry into the module.
        ModuleCallGuard::Call install(guard_);
        session_ = std::make_unique<PreviewSession>(options.module_path, options.gauge_name);
    }
    width_ = session_->host().image_record().width;
    height_ = session_->host().image_record().height;
    for (const EventLink& link : links_) session_->Link(link);

    const gauge_host::ElementWalk walk = session_->host().WalkElements();
    for (std::size_t i = 0; i < walk.elements.size(); ++i) {
        const gauge_host::ElementRecord& element = walk.elements[i];
        for (const auto& [role, id] : Inputs(element)) {
            const std::string name = ElementName(i, element.type(), element.record.base.resource_id);
            // The "input" role is written as "input of " plus the name, and an axis role as, e.g.,
            // "x of " plus the name. The name gives the kind, the walk index and the bitmap id.
            AddRole(id, (role == std::string("input") ? "input of " : role + " of ") + name);
            // Only slider bindings mark a lever, which gives the variable 0..16383 instead of the
            // signed 16-bit span.
            if (element.type() == kSlider) lever_variables_[id] = true;
        }
    }
    for (const EventLink& link : links_) AddRole(link.var_id, "set by event " + gauge_host::HexText(link.event_id, 0, gauge_host::LetterCase::Upper));
    // Each command-line setting also makes its variable known, with that role, before the first
    // frame.
    for (const auto& [id, value] : options.settings) {
        AddRole(id, "set on the command line");
        session_->SetVariable(id, value);
    }
    // Calls made while installing are scanned first, so variables the module bound then are listed
    // before the first draw.
    TakeServiceCalls();
    Draw();
}

GaugeBench::~GaugeBench() {
    // Tearing the session down calls into the module, so reset happens inside the guard instead of
    // later with the other members.
    ModuleCallGuard::Call kill(guard_);
    session_.reset();
}

void GaugeBench::AddRole(std::uint32_t id, const std::string& role) {
    std::vector<std::string>& roles = variables_[id];
    // Duplicate roles are dropped, so a variable the module binds on every frame shows "bound by
    // the module" once.
    if (std::find(roles.begin(), roles.end(), role) == roles.end()) roles.push_back(role);
}

void GaugeBench::TakeServiceCalls() {
    gauge_host::RecordingHost& host = session_->host();
    for (const gauge_host::ServiceCall& call : host.calls()) {
        if (call.slot != gauge_host::kBindVar && call.slot != gauge_host::kRefreshVar) continue;
        VarBinding binding{};
        // args[0] is read as the address of a VarBinding in the module's image; an unreadable
        // record or an id of 0 is skipped.
        if (!host.module().image().ReadRecord(call.args[0], binding) || binding.var_id == 0) continue;
        // Once kMostBenchVariables are known, new ids are ignored, while known ones may still gain
        // this role.
        if (variables_.count(binding.var_id) == 0 && variables_.size() >= kMostBenchVariables) continue;
        AddRole(binding.var_id, "bound by the module");
    }
    // Clearing keeps the next scan from seeing these calls again.
    host.ClearCalls();
}

PointOutcome GaugeBench::Point(std::int32_t x, std::int32_t y, bool drag) {
    PointOutcome outcome{x, y, drag, std::nullopt, false};
    gauge_host::RecordingHost& host = session_->host();
    const gauge_host::MouseListWalk walk = host.WalkRegisteredMouseList();
    // The host's own walk of registered mouse areas decides the hit, without calling the module.
    const std::optional<gauge_host::MouseHit> hit = gauge_host::HitMouseArea(walk, x, y);
    if (hit) {
        for (std::size_t i = 0; i < walk.records.size(); ++i)
            if (walk.records[i].address == hit->record.address) outcome.record = i;
        // A press is delivered whenever it hits; a drag is delivered only where the area's mask
        // has kMouseMaskLever. A drag over an area without it is recorded but not sent.
        outcome.delivered = !drag || (hit->record.area.mouse_mask & kMouseMaskLever) != 0;
    }
    last_point_ = outcome;
    // An undelivered point still becomes the last point, but the module is not called.
    if (!outcome.delivered) return outcome;

    // Clearing first leaves only this point's calls in the list, so the events below come from
    // this point alone.
    TakeServiceCalls();
    {
        ModuleCallGuard::Call pointing(guard_);
        session_->PointAt(x, y);
    }
    for (const gauge_host::ServiceCall& call : host.calls()) {
        if (call.slot != gauge_host::kSendEvent) continue;
        // events_sent_ numbers events from 1 and keeps counting after old events are dropped.
        SentEvent event{++events_sent_, call.args[0], static_cast<std::int32_t>(call.args[1]), {}};
        for (const EventLink& link : links_)
            if (link.event_id == event.event_id) event.set_variables.push_back(link.var_id);
        events_.push_back(std::move(event));
        // Only the latest kEventsKept events are kept; the oldest is dropped first.
        if (events_.size() > kEventsKept) events_.pop_front();
    }
    // This scan picks up any variables bound while handling the point and clears the calls.
    TakeServiceCalls();
    return outcome;
}

void GaugeBench::SetVariable(std::uint32_t id, double value) {
    // An unknown id is refused only when the list is full; otherwise it joins with the role "set
    // at the bench".
    if (variables_.count(id) == 0) {
        if (variables_.size() >= kMostBenchVariables)
            throw BenchRefusal("the bench holds " + std::to_string(kMostBenchVariables) + " variables already, and " +
                               std::to_string(id) + " is not one of them");
        AddRole(id, "set at the bench");
    }
    session_->SetVariable(id, value);
}

Canvas GaugeBench::Draw() {
    TakeServiceCalls();
    std::vector<ElementReading> readings;
    // The guard covers only the session's draw; storing the readings and counting the frame happen
    // after it ends.
    Canvas frame = [&] {
        ModuleCallGuard::Call drawing(guard_);
        return session_->Draw(&readings);
    }();
    readings_ = std::move(readings);
    ++frames_drawn_;
    TakeServiceCalls();
    return frame;
}

std::vector<MouseColumn> GaugeBench::MouseColumns() const {
    std::vector<MouseColumn> columns;
    const gauge_host::MouseListWalk walk = session_->host().WalkRegisteredMouseList();
    // A walk with any problem gives no columns at all, not a partial list.
    if (!walk.problems.empty()) return columns;
    for (std::size_t i = 0; i < walk.records.size(); ++i) {
        const gauge_host::MouseRecord& record = walk.records[i];
        // Only kChild areas become columns; `i` keeps their index in the full walk.
        if (record.area.kind != kChild) continue;
        columns.push_back({i, record.placed, record.area.mouse_mask, (record.area.mouse_mask & kMouseMaskLever) != 0});
    }
    return columns;
}

BenchState GaugeBench::State() const {
    BenchState state;
    state.gauge_name = session_->gauge_name();
    state.module_path = session_->module_path();
    state.width = width_;
    state.height = height_;
    for (const auto& [id, roles] : variables_) {
        const bool lever = lever_variables_.count(id) != 0;
        const double value = session_->Variable(id);
        // A lever set to 20000 reports 0..20000, and another variable at -5 reports -32768..32767.
        state.variables.push_back({id, value, roles, std::min(lever ? kLeverLow : kOtherLow, value),
                                   std::max(lever ? kLeverHigh : kOtherHigh, value)});
    }
    state.events.assign(events_.begin(), events_.end());
    state.events_sent = events_sent_;
    const gauge_host::ElementWalk walk = session_->host().WalkElements();
    // If the element count changed since the last draw, the readings would not line up by index,
    // so none are shown.
    const bool readings_fit = readings_.size() == walk.elements.size();
    for (std::size_t i = 0; i < walk.elements.size(); ++i) {
        const gauge_host::ElementRecord& element = walk.elements[i];
        const ElementBase& base = element.record.base;
        BenchElement shown{element.depth, base.element_type, base.resource_id, base.position, base.offset,
                           Inputs(element), std::nullopt};
        if (readings_fit) shown.reading = readings_[i];
        state.elements.push_back(std::move(shown));
    }
    state.mouse_columns = MouseColumns();
    state.links = links_;
    state.last_point = last_point_;
    state.frames_drawn = frames_drawn_;
    state.module_calls = guard_.counts();
    return state;
}

}  // namespace gauge_preview
