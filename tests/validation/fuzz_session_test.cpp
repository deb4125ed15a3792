// Random host sessions on the behaviour gauge, in this process: each fault of its code is found
// from a fixed seed, and shrunk to the steps that fault needs and no more; the sound gauges keep
// every rule through the same sessions. (The fault that crashes the host is the tool's to find:
// its test drives gauge_preview fuzz.)
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "built_files.h"
#include "tests/validation/reloadable_module.h"
#include "host/checks/check_table.h"
#include "host/core/check_registry.h"
#include "host/checks/fuzz_session.h"
#include "host/loading/module_library.h"

namespace {

using gauge_host::Action;
using gauge_host::ActionKind;
using gauge_host::FuzzHost;
using gauge_host::ModuleLibrary;
using gauge_host::SessionFailure;

constexpr std::uint64_t kRunSeed = 1;
constexpr int kSessions = 300;

struct Found {
    std::vector<Action> session;
    SessionFailure failure;
};

// The first of the run's sessions that breaks a rule.
std::optional<Found> FirstFailingSession(FuzzHost& fuzz) {
    for (int index = 0; index < kSessions; ++index) {
        std::vector<Action> session = gauge_host::GenerateSession(gauge_host::SessionSeed(kRunSeed, index), fuzz.target());
        if (std::optional<SessionFailure> failure = fuzz.Run(session)) return Found{std::move(session), *failure};
    }
    return std::nullopt;
}

std::vector<ActionKind> KindsOf(const std::vector<Action>& steps) {
    std::vector<ActionKind> kinds;
    for (const Action& step : steps) kinds.push_back(step.kind);
    return kinds;
}

std::string StepsText(const std::vector<Action>& steps) {
    std::string text;
    for (const Action& step : steps) text += "\n  " + gauge_host::StepText(step);
    return text;
}

class SoundGauge : public testing::TestWithParam<const char*> {};

TEST_P(SoundGauge, KeepsEveryRuleThroughTheRunsSessions) {
    ReloadableModule loaded(GetParam());
    FuzzHost fuzz(*loaded.module, [&]() -> ModuleLibrary& { return loaded.Reload(); }, "");
    const std::optional<Found> found = FirstFailingSession(fuzz);
    EXPECT_FALSE(found) << gauge_host::CheckId(found->failure.check) << ": " << found->failure.reason << StepsText(found->session);
}

// The needle that takes the stack as 16-byte aligned at every call is sound where the system
// promises that (Linux).
const char* const kSoundGauges[] = {"quadrant_gauge", "ammeter_gauge", "behaviour_gauge",
#if !defined(_WIN32)
                                    "behaviour_gauge_needs_aligned_stack",
#endif
};

INSTANTIATE_TEST_SUITE_P(Fuzz, SoundGauge, testing::ValuesIn(kSoundGauges), [](const auto& info) { return std::string(info.param); });

// A fault of the behaviour gauge, the rule it breaks, and the steps it needs: the host's actions
// without which the fault does not show.
struct FaultCase {
    const char* module;
    const char* check;
    std::vector<ActionKind> steps;
};

using K = ActionKind;
const FaultCase kFaults[] = {
    {"behaviour_gauge_kill_keeps_list", "services.kill-undoes-install", {K::Install, K::Kill}},
    {"behaviour_gauge_keeps_table", "lifecycle.table-swap", {K::Install, K::SwapTable, K::Press}},
    // One event through the kept table, then one through ImportTable: every service call is judged.
    {"behaviour_gauge_keeps_table_once", "lifecycle.table-swap", {K::Install, K::SwapTable, K::Press}},
    {"behaviour_gauge_service_from_init", "services.none-from-entry", {K::Init}},
    {"behaviour_gauge_binds_element_input", "services.bindings", {K::Install}},
    {"behaviour_gauge_callee_saved", "calls.callee-saved", {K::Install, K::Press}},
    {"behaviour_gauge_x87_stack", "calls.x87-stack", {K::Install, K::Update}},
    {"behaviour_gauge_direction_flag", "calls.direction-flag", {K::Install, K::Draw}},
    {"behaviour_gauge_single_precision", "calls.x87-control", {K::Install, K::Draw}},
    {"behaviour_gauge_mxcsr", "calls.mxcsr", {K::Install, K::Draw}},
    {"behaviour_gauge_writes_header", "records.unchanged", {K::Install, K::Draw}},
    {"behaviour_gauge_not_repeatable", "callbacks.repeatable", {K::Install, K::Draw}},
    {"behaviour_gauge_icon_fraction", "callbacks.icon-index", {K::Install, K::Draw}},
    {"behaviour_gauge_wrong_root", "services.element-root", {K::Install, K::Draw}},
    {"behaviour_gauge_refreshes_unbound", "services.refresh-bound", {K::Install, K::Draw}},
    {"behaviour_gauge_event_from_draw", "services.events-from-handlers", {K::Install, K::Draw}},
    // A value must reach the callback first: zero times infinity, or a value the callback then
    // overwrites with zero.
    {"behaviour_gauge_nan_needle", "callbacks.needle-number", {K::SetVariable, K::Install, K::Draw}},
    {"behaviour_gauge_modifies_input", "callbacks.input-unchanged", {K::SetVariable, K::Install, K::Draw}},
};

void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.module; }

class GaugeFault : public testing::TestWithParam<FaultCase> {};

TEST_P(GaugeFault, IsFoundAndShrunkToTheStepsItNeeds) {
    const FaultCase& fault = GetParam();
    ReloadableModule loaded(fault.module);
    FuzzHost fuzz(*loaded.module, [&]() -> ModuleLibrary& { return loaded.Reload(); }, "");
    const std::optional<Found> found = FirstFailingSession(fuzz);
    ASSERT_TRUE(found) << "no session of " << kSessions << " broke a rule";
    EXPECT_EQ(std::string(gauge_host::CheckId(found->failure.check)), fault.check) << found->failure.reason;

    const std::vector<Action> shrunk = fuzz.Shrink(found->session, found->failure);
    EXPECT_EQ(KindsOf(shrunk), fault.steps) << StepsText(shrunk);
    // The steps as printed, read back, fail the same way...
    std::vector<Action> replayed;
    for (const Action& step : shrunk) {
        const std::optional<Action> read = gauge_host::ParseStep(gauge_host::StepText(step));
        ASSERT_TRUE(read) << gauge_host::StepText(step);
        replayed.push_back(*read);
    }
    const std::optional<SessionFailure> again = fuzz.Run(replayed);
    ASSERT_TRUE(again) << StepsText(replayed);
    EXPECT_EQ(again->check, found->failure.check);
    // ...and none of them can go.
    for (std::size_t dropped = 0; dropped < shrunk.size() && shrunk.size() > 1; ++dropped) {
        std::vector<Action> fewer = shrunk;
        fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(dropped));
        const std::optional<SessionFailure> without = fuzz.Run(fewer);
        EXPECT_FALSE(without && without->check == found->failure.check) << "fails without step " << dropped + 1 << StepsText(shrunk);
    }
}

INSTANTIATE_TEST_SUITE_P(Fuzz, GaugeFault, testing::ValuesIn(kFaults), [](const auto& info) { return std::string(info.param.module); });

// Sessions are on the gauge named, the first where no name is given; a name the module has no
// gauge of is refused in one line that names the gauges there are, rather than fuzzing another.
TEST(FuzzGauge, IsTheOneNamedAndAnUnknownNameIsRefused) {
    ReloadableModule loaded("behaviour_gauge");
    const auto reload = [&]() -> ModuleLibrary& { return loaded.Reload(); };
    EXPECT_NO_THROW(FuzzHost(*loaded.module, reload, "Behaviour Gauge"));
    try {
        FuzzHost fuzz(*loaded.module, reload, "Behaviour Gauge 2");
        ADD_FAILURE() << "a gauge the module does not have was fuzzed";
    } catch (const std::runtime_error& error) {
        const std::string line = error.what();
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        EXPECT_NE(line.find("\"Behaviour Gauge 2\""), std::string::npos) << line;
        EXPECT_NE(line.find("its gauges are \"Behaviour Gauge\""), std::string::npos) << line;
    }
}

TEST(FuzzSteps, ReadBackAsPrintedAndRefuseWhatIsNotAStep) {
    const Action steps[] = {{K::Install, 0x134daf2a},
                            {K::Generate, 3},
                            {K::SetVariable, 352, 0, 0, -1e-310},
                            {K::Press, 0, -2147483647 - 1, 2147483647},
                            {K::Move, 0, 5, -7},
                            {K::Kill},
                            {K::Reload},
                            {K::Deinit}};
    for (const Action& step : steps) {
        const std::optional<Action> read = gauge_host::ParseStep(gauge_host::StepText(step));
        ASSERT_TRUE(read) << gauge_host::StepText(step);
        EXPECT_EQ(gauge_host::StepText(*read), gauge_host::StepText(step));
    }
    for (const char* text : {"", "install", "install with host word", "install with host word 0x1g", "set variable x to 1",
                             "set variable 5 to", "press at 1 2", "move at 1, 2", "kill now"})
        EXPECT_FALSE(gauge_host::ParseStep(text)) << text;
}

}  // namespace
