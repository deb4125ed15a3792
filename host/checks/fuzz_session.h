// Random host sessions: a sequence of what a host does with a gauge (install, kill, the frame
// routines, a variable's new value, the pointer pressed, moved and released, another service
// table, a thread, the module unloaded and loaded again), drawn from a seeded generator that gives
// the same sessions on every target. Every call is watched as the behaviour checks watch it
// (recording_host.h); a session that breaks a rule is shrunk to the shortest sequence that still
// breaks it the same way, written as steps a person can read and replay.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/check_registry.h"
#include "host/loading/module_library.h"

namespace gauge_host {

enum class ActionKind : std::uint8_t {
    Install,
    Kill,
    Query,
    Initialize,
    Update,
    Generate,
    Draw,         // the draw routine, then every element callback as a host draws a frame, judged
                  // by every rule of a callback (call_rules.h): asked again, and in the other
                  // precisions, a frame's value does not change
    SetVariable,
    Press,        // the pointer pressed at a background pixel: the child under it is called
    Move,         // moved while pressed: called again, unless its rectangle takes clicks alone
    Release,
    SwapTable,    // the host writes its other service table into ImportTable
    Thread,       // a thread started and ended
    Reload,       // the gauge killed, the module unloaded and loaded again, a new host
    Init,         // Linkage's init routine
    Deinit,       // Linkage's deinit routine
};

struct Action {
    ActionKind kind;
    std::uint32_t word = 0;      // Install, Generate: the host's word; SetVariable: the variable
    std::int32_t x = 0, y = 0;   // Press, Move
    double value = 0;            // SetVariable
};

// "install (host word 0x00000003)", "set variable 352 to nan", "press at (100, 278)", as the steps
// print; ParseStep reads them back.
std::string StepText(const Action& action);
std::optional<Action> ParseStep(const std::string& text);

// What a gauge offers a session: its size, the variables it reads, its gauges.
struct FuzzTarget {
    std::int32_t width = 0, height = 0;
    std::vector<std::uint32_t> variables;
};

class RecordingHost;
// What an installed gauge offers: its size, and the variables its elements and its own bindings read.
FuzzTarget InstalledTarget(const RecordingHost& installed);

// The session of that seed: the same actions on every target.
std::vector<Action> GenerateSession(std::uint64_t seed, const FuzzTarget& target);
// The seed of a run's session number `index`.
std::uint64_t SessionSeed(std::uint64_t run_seed, std::uint64_t index);

// How a session broke the host's rules: the first finding of a failing check (a warning is none),
// and the action it came in.
struct SessionFailure {
    Check check;
    std::string reason;
    std::size_t action;  // the index of the action during which it came
};

class FuzzHost {
public:
    // Sessions on the gauge named `gauge_name` (the first where empty) of the loaded module;
    // throws std::runtime_error naming the gauges there are where none has that name. `reload`
    // unloads the module and loads it again from its file, returning the new one.
    FuzzHost(ModuleLibrary& module, std::function<ModuleLibrary&()> reload, const std::string& gauge_name);
    ~FuzzHost();

    const FuzzTarget& target() const { return target_; }

    // Runs the actions from the module's initial state; `before_action` is told each action's
    // index before it runs (the crash guard's progress). Nothing where every call kept the rules.
    std::optional<SessionFailure> Run(const std::vector<Action>& actions,
                                      const std::function<void(std::size_t)>& before_action = nullptr);

    // The shortest sequence found that fails the same way (the same check), replayed here: the
    // actions up to the failing one, then every action dropped that the failure does not need,
    // until no single action can be dropped.
    std::vector<Action> Shrink(std::vector<Action> actions, const SessionFailure& failure);

    std::uint64_t calls_made() const { return calls_made_; }

private:
    struct State;
    void TakeInitialState();
    void ResetModule();

    ModuleLibrary* module_;
    std::function<ModuleLibrary&()> reload_;
    std::string gauge_name_;
    FuzzTarget target_;
    std::unique_ptr<State> initial_;
    std::uint64_t calls_made_ = 0;
};

// Shrinks `actions`, which fail as `failure` says, with `fails_the_same_way` replaying a candidate.
std::vector<Action> ShrinkSession(std::vector<Action> actions, std::size_t failing_action,
                                  const std::function<bool(const std::vector<Action>&)>& fails_the_same_way);

}  // namespace gauge_host
