/*
 * Generates, runs and shrinks random host sessions against one gauge of a loaded module.
 * GenerateSession draws actions by kWeights, shaped to the FuzzTarget that InstalledTarget reads
 * off a probe install. FuzzHost::Run resets the module, drives a fresh RecordingHost through each
 * action and keeps the first non-warning finding as a SessionFailure. Shrink replays candidates
 * through Run by way of ShrinkSession. StepText and ParseStep turn actions into readable steps and
 * back, sharing kPlainSteps for the kinds without arguments. FuzzHost keeps module_ and initial_
 * in step: each reload takes the new module's initial state again.
 */
#include "host/checks/fuzz_session.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>

#include "host/checks/behaviour_checks.h"
#include "host/checks/call_rules.h"
#include "host/checks/check_table.h"
#include "host/checks/loaded_gauges.h"
#include "host/checks/seeded_generator.h"
#include "host/file/bitmap.h"
#include "host/records/module_records.h"
#include "host/records/mouse_dispatch.h"
#include "host/session/recording_host.h"
#include "host/core/text_format.h"

namespace gauge_host {

namespace {

// How often each action comes, in hundredths.
const struct {
    // The weights add up to 100, so any pick below 100 ends on a row; a change to one weight needs
    // another changed to keep the sum.
    ActionKind kind;
    int weight;
} kWeights[] = {{ActionKind::Draw, 20},       {ActionKind::SetVariable, 20}, {ActionKind::Press, 10},   {ActionKind::Move, 10},
                {ActionKind::Release, 5},     {ActionKind::Install, 8},      {ActionKind::Kill, 6},     {ActionKind::Query, 3},
                {ActionKind::Initialize, 3},  {ActionKind::Update, 3},       {ActionKind::Generate, 3}, {ActionKind::SwapTable, 3},
                {ActionKind::Thread, 2},      {ActionKind::Reload, 2},       {ActionKind::Init, 1},     {ActionKind::Deinit, 1}};

// Kinds whose step is a fixed text: StepText writes it and ParseStep compares the whole line with
// it, so each text must differ from every other.
const struct {
    ActionKind kind;
    const char* text;
} kPlainSteps[] = {{ActionKind::Kill, "kill"},
                   {ActionKind::Query, "query"},
                   {ActionKind::Initialize, "initialize"},
                   {ActionKind::Update, "update"},
                   {ActionKind::Draw, "draw a frame"},
                   {ActionKind::Release, "release"},
                   {ActionKind::SwapTable, "swap the service table"},
                   {ActionKind::Thread, "start and end a thread"},
                   {ActionKind::Reload, "unload and load the module again"},
                   {ActionKind::Init, "call the init routine"},
                   {ActionKind::Deinit, "call the deinit routine"}};

}  // namespace

// Plain kinds come from kPlainSteps first; only the kinds with arguments reach the switch, and any
// kind in neither gives an empty text.
std::string StepText(const Action& action) {
    for (const auto& step : kPlainSteps)
        if (step.kind == action.kind) return step.text;
    switch (action.kind) {
        case ActionKind::Install: return "install with host word " + HexText(action.word, 8);
        case ActionKind::Generate: return "generate with host word " + HexText(action.word, 8);
        case ActionKind::SetVariable: return "set variable " + std::to_string(action.word) + " to " + NumberText(action.value, 17);
        case ActionKind::Press: return "press at " + std::to_string(action.x) + ", " + std::to_string(action.y);
        case ActionKind::Move: return "move to " + std::to_string(action.x) + ", " + std::to_string(action.y);
        default: return "";
    }
}

// A line equal to a plain text is taken whole; anything else is read as whitespace-separated
// tokens, the first choosing the form, and a token in the wrong place gives nullopt.
std::optional<Action> ParseStep(const std::string& text) {
    for (const auto& step : kPlainSteps)
        if (text == step.text) return Action{step.kind};
    std::istringstream in(text);
    std::string first, second, third, fourth;
    in >> first;
    if (first == "install" || first == "generate") {
        std::string word;
        in >> second >> third >> fourth >> word;
        if (second != "with" || third != "host" || fourth != "word") return std::nullopt;
        char* end = nullptr;
        // Base 16 with strtoul also takes an optional 0x prefix, so "0x00000003" and "3" both read
        // as 3; the cast keeps only the low 32 bits.
        const unsigned long value = std::strtoul(word.c_str(), &end, 16);
        // An empty token or any character strtoul did not use rejects the step.
        if (word.empty() || *end != '\0') return std::nullopt;
        return Action{first == "install" ? ActionKind::Install : ActionKind::Generate, static_cast<std::uint32_t>(value)};
    }
    if (first == "set") {
        std::string variable, value;
        in >> second >> variable >> third >> value;
        if (second != "variable" || third != "to") return std::nullopt;
        char* end = nullptr;
        const unsigned long id = std::strtoul(variable.c_str(), &end, 10);
        if (variable.empty() || *end != '\0') return std::nullopt;
        // strtod also reads "nan" and "inf", so the special values a session sets read back as
        // what they were.
        const double number = std::strtod(value.c_str(), &end);
        if (value.empty() || *end != '\0') return std::nullopt;
        return Action{ActionKind::SetVariable, static_cast<std::uint32_t>(id), 0, 0, number};
    }
    if (first == "press" || first == "move") {
        long x = 0, y = 0;
        char comma = 0;
        in >> second >> x >> comma >> y;
        // Reading a char skips whitespace first, so "press at 100, 278" gives x 100, comma ',', y
        // 278; a missing number sets the fail bit.
        if (in.fail() || comma != ',' || second != (first == "press" ? "at" : "to")) return std::nullopt;
        return Action{first == "press" ? ActionKind::Press : ActionKind::Move, 0, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
    }
    return std::nullopt;
}

// The index, multiplied by the odd constant, is XORed into the run's seed, and the first output of
// a generator seeded with that is the session's seed, so session number `index` of a run is always
// the same.
std::uint64_t SessionSeed(std::uint64_t run_seed, std::uint64_t index) {
    return SeededGenerator(run_seed ^ (index * 0xD1B54A32D192ED03ull)).Next();
}

std::vector<Action> GenerateSession(std::uint64_t seed, const FuzzTarget& target) {
    SeededGenerator random(seed);
    // The length is 8 plus a draw from Below(57).
    std::vector<Action> actions(8 + random.Below(57));
    for (Action& action : actions) {
        std::uint64_t pick = random.Below(100);
        std::size_t index = 0;
        while (pick >= static_cast<std::uint64_t>(kWeights[index].weight)) pick -= kWeights[index++].weight;
        action.kind = kWeights[index].kind;
        // With no variables the index below would read an empty vector, so the action becomes a
        // draw and takes none of SetVariable's draws.
        if (action.kind == ActionKind::SetVariable && target.variables.empty()) action.kind = ActionKind::Draw;
        switch (action.kind) {
            case ActionKind::Install:
            // One word in four is a full random 32-bit value, the rest are 0 to 3.
            case ActionKind::Generate: action.word = static_cast<std::uint32_t>(random.Below(4) == 0 ? random.Next() : random.Below(4)); break;
            case ActionKind::SetVariable: {
                action.word = target.variables[random.Below(target.variables.size())];
                const std::uint64_t bits = random.Next();
                // Seven times in ten a value from kValueClasses chosen by the bits; otherwise the
                // 64 bits themselves as a double, which can be any NaN, infinity or subnormal.
                if (random.Below(10) < 7) action.value = kValueClasses[bits % std::size(kValueClasses)];
                else std::memcpy(&action.value, &bits, sizeof bits);
                break;
            }
            case ActionKind::Press:
            case ActionKind::Move:
                // One in 33 puts both coordinates at the ends of the 32-bit range; otherwise each
                // lies up to 8 pixels past the edges, e.g. width 100 gives Below(116) - 8, from -8
                // to 107.
                if (random.Below(33) == 0) {
                    const std::int32_t ends[] = {INT32_MIN, -1, 0, INT32_MAX};
                    action.x = ends[random.Below(4)];
                    action.y = ends[random.Below(4)];
                } else {
                    action.x = static_cast<std::int32_t>(random.Below(static_cast<std::uint64_t>(target.width) + 16)) - 8;
                    action.y = static_cast<std::int32_t>(random.Below(static_cast<std::uint64_t>(target.height) + 16)) - 8;
                }
                break;
            default: break;
        }
    }
    return actions;
}

// Variable ids are kept in the order first met, without zeros or duplicates; GenerateSession picks
// them by position, so the order decides which variable a seed sets.
FuzzTarget InstalledTarget(const RecordingHost& installed) {
    FuzzTarget target;
    target.width = installed.image_record().width;
    target.height = installed.image_record().height;
    const auto add = [&](std::uint32_t id) {
        if (id != 0 && std::find(target.variables.begin(), target.variables.end(), id) == target.variables.end()) target.variables.push_back(id);
    };
    for (const ElementRecord& element : installed.WalkElements().elements) {
        if (element.type() == kNeedle) add(element.record.needle.input_var.var_id);
        if (element.type() == kIcon) add(element.record.icon.input_var.var_id);
        if (element.type() == kSlider) {
            add(element.record.slider.input_var_x.var_id);
            add(element.record.slider.input_var_y.var_id);
        }
    }
    for (std::uint32_t id : installed.bound_variables()) add(id);
    return target;
}

// The module's state as it was just loaded: where the module needs no library at all, its writable
// segments hold all of it, and are copied back before each session; a module with a runtime of
// its own is loaded again instead, since a runtime keeps state the host cannot see.
struct FuzzHost::State {
    // Each writable segment with a copy of its bytes; ResetModule writes them back at the
    // segment's own begin address.
    std::vector<std::pair<ImageSegment, std::vector<std::uint8_t>>> writable;
};

// The initial state is taken before the probe install, so what the probe writes into the module is
// undone by the first Run's reset.
FuzzHost::FuzzHost(ModuleLibrary& module, std::function<ModuleLibrary&()> reload, const std::string& gauge_name)
    : module_(&module), reload_(std::move(reload)), gauge_name_(gauge_name) {
    TakeInitialState();
    RecordingHost probe(*module_, NamedGaugeHeader(*module_, gauge_name_));
    probe.Install();
    target_ = InstalledTarget(probe);
    probe.Kill();
}

FuzzHost::~FuzzHost() = default;

void FuzzHost::TakeInitialState() {
    initial_.reset();
    // A module that needs libraries keeps initial_ null, and ResetModule loads it again instead.
    if (!module_->file().needed_libraries().empty()) return;
    initial_ = std::make_unique<State>();
    for (const ImageSegment& segment : module_->image().segments())
        if (segment.access & kWrite) {
            const auto* first = reinterpret_cast<const std::uint8_t*>(segment.begin);
            initial_->writable.push_back({segment, std::vector<std::uint8_t>(first, first + (segment.end - segment.begin))});
        }
}

void FuzzHost::ResetModule() {
    if (!initial_) {
        // The reload can hand back a different ModuleLibrary, so module_ is pointed at the new
        // one.
        module_ = &reload_();
        return;
    }
    for (const auto& [segment, bytes] : initial_->writable) std::memcpy(reinterpret_cast<void*>(segment.begin), bytes.data(), bytes.size());
}

std::optional<SessionFailure> FuzzHost::Run(const std::vector<Action>& actions, const std::function<void(std::size_t)>& before_action) {
    ResetModule();
    auto host = std::make_unique<RecordingHost>(*module_, NamedGaugeHeader(*module_, gauge_name_));
    // installed and held follow what the session has done, so Kill, the frame routines, Press and
    // Move go only where a host would make them.
    bool installed = false, held = false;
    int table = 0;
    // Cursors into the host's calls and contract breaks, so each call and finding is judged once
    // across actions.
    std::size_t findings_seen = 0, calls_seen = 0;
    std::optional<SessionFailure> failure;
    // Only the first failure is kept; the loop then stops after the action it came in.
    const auto fail = [&](Check check, std::string reason, std::size_t index) {
        if (!failure) failure = SessionFailure{check, std::move(reason), index};
    };
    for (std::size_t index = 0; index < actions.size() && !failure; ++index) {
        const Action& action = actions[index];
        if (before_action) before_action(index);
        switch (action.kind) {
            case ActionKind::Install:
                host->Install(action.word);
                installed = true;
                break;
            case ActionKind::Kill:
                // A host kills only what it installed.
                if (!installed) break;
                host->Kill();
                installed = held = false;
                break;
            case ActionKind::Query: if (installed) host->Query(); break;
            case ActionKind::Initialize: if (installed) host->Initialize(); break;
            case ActionKind::Update: if (installed) host->Update(); break;
            case ActionKind::Generate: if (installed) host->Generate(action.word); break;
            case ActionKind::Draw:
                if (!installed) break;
                host->Draw();
                // Each callback judged by every rule of a callback, its precisions included: a
                // frame's value does not change by asking again, nor with the host's precision. A
                // warning fails no session.
                for (const ElementRecord& element : host->WalkElements().elements)
                    if (HasCallback(element))
                        CallAndJudgeCallback(*host, element, CallbackName(element), true, [&](Finding finding) {
                            // A warning is ignored; any other severity fails the session at this
                            // action.
                            if (Info(finding.check).severity != CheckSeverity::Warning) fail(finding.check, std::move(finding.text), index);
                        });
                break;
            case ActionKind::SetVariable: host->SetVariable(action.word, action.value); break;
            case ActionKind::Press:
                if (!installed) break;
                host->PointAt(action.x, action.y);
                held = true;
                break;
            case ActionKind::Move: {
                // A move needs a press still held and a registered mouse list to hit against.
                if (!held || host->registered_mouse_areas() == nullptr) break;
                // A rectangle that takes clicks alone gets the press, not the moves.
                const auto hit = HitMouseArea(host->WalkRegisteredMouseList(), action.x, action.y);
                if (hit && hit->record.area.mouse_mask != kMouseMaskClick) host->CallHandler(hit->record, hit->relative);
                break;
            }
            case ActionKind::Release: held = false; break;
            case ActionKind::SwapTable:
                // Toggles between table 0 and 1; JudgeServiceTable below expects calls through
                // whichever table this now names.
                table = 1 - table;
                host->UseServiceTable(table);
                break;
            case ActionKind::Thread: host->StartAndEndThread(); break;
            case ActionKind::Init: host->CallInitRoutine(); break;
            case ActionKind::Deinit: host->CallDeinitRoutine(); break;
            case ActionKind::Reload:
                if (installed) host->Kill();
                // Findings the old host still holds are judged before it is destroyed, since they
                // go with it.
                for (; findings_seen < host->contract_breaks().size(); ++findings_seen) {
                    const Finding& finding = host->contract_breaks()[findings_seen];
                    if (Info(finding.check).severity != CheckSeverity::Warning) fail(finding.check, finding.text, index);
                }
                host.reset();
                module_ = &reload_();
                // The new module's state becomes the initial one, and the cursors restart at zero
                // for the new host's empty lists.
                TakeInitialState();
                host = std::make_unique<RecordingHost>(*module_, NamedGaugeHeader(*module_, gauge_name_));
                installed = held = false;
                table = 0;
                findings_seen = calls_seen = 0;
                break;
        }
        // Every service call goes through the table ImportTable holds now.
        if (auto finding = JudgeServiceTable(std::span(host->calls()).subspan(calls_seen), table)) fail(finding->check, std::move(finding->text), index);
        calls_seen = host->calls().size();
        for (; findings_seen < host->contract_breaks().size(); ++findings_seen) {
            const Finding& finding = host->contract_breaks()[findings_seen];
            if (Info(finding.check).severity != CheckSeverity::Warning) fail(finding.check, finding.text, index);
        }
    }
    // Adds the whole sequence's length, actions left unrun after a failure included.
    calls_made_ += actions.size();
    return failure;
}

std::vector<Action> FuzzHost::Shrink(std::vector<Action> actions, const SessionFailure& failure) {
    // A candidate fails the same way when its first failure is of the same check, whatever its
    // reason text; each replay starts from a reset module.
    return ShrinkSession(std::move(actions), failure.action, [&](const std::vector<Action>& candidate) {
        const std::optional<SessionFailure> again = Run(candidate);
        return again && again->check == failure.check;
    });
}

std::vector<Action> ShrinkSession(std::vector<Action> actions, std::size_t failing_action,
                                  const std::function<bool(const std::vector<Action>&)>& fails_the_same_way) {
    // Actions after the failing one are cut first.
    if (failing_action + 1 < actions.size()) actions.resize(failing_action + 1);
    // Runs of actions first, halving their length, then single actions until none can go.
    for (std::size_t chunk = actions.size() / 2; chunk > 1; chunk /= 2)
        for (std::size_t start = 0; start + chunk <= actions.size();) {
            std::vector<Action> candidate(actions.begin(), actions.begin() + static_cast<std::ptrdiff_t>(start));
            candidate.insert(candidate.end(), actions.begin() + static_cast<std::ptrdiff_t>(start + chunk), actions.end());
            // An empty candidate is never tried, so at least one action stays.
            if (!candidate.empty() && fails_the_same_way(candidate)) actions = std::move(candidate);
            else start += chunk;
        }
    // Single actions are tried from the end backwards, pass after pass, until a whole pass drops
    // none.
    for (bool dropped = true; dropped;) {
        dropped = false;
        for (std::size_t index = actions.size(); index-- > 0;) {
            if (actions.size() == 1) break;
            std::vector<Action> candidate = actions;
            candidate.erase(candidate.begin() + static_cast<std::ptrdiff_t>(index));
            if (fails_the_same_way(candidate)) {
                actions = std::move(candidate);
                dropped = true;
            }
        }
    }
    return actions;
}

}  // namespace gauge_host
