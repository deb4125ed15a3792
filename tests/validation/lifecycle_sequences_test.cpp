// The host's own lifecycle sequences on the behaviour gauge, in this process: each finds the fault
// that shows only through it, and the sound gauge passes the same sequence. A fault that shows once
// in many cycles needs the cycles to be many; one that keeps state outside the module's image
// shows in the second callback as well as in the first.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <set>
#include <string>

#include "built_files.h"
#include "tests/validation/reloadable_module.h"
#include "host/checks/behaviour_checks.h"
#include "host/checks/check_table.h"
#include "host/checks/lifecycle_counts.h"
#include "host/loading/module_library.h"
#include "tests/validation/behaviour_gauge/behaviour_faults.h"

namespace {

using gauge_host::BehaviourRun;
using gauge_host::Findings;
using gauge_host::ModuleLibrary;

struct SequenceCase {
    const char* module;
    Findings (BehaviourRun::*sequence)();
    std::uint8_t needs;            // what the run takes before the sequence (RunNeeds)
    std::set<std::string> broken;  // the checks of its findings
};

void PrintTo(const SequenceCase& sequence, std::ostream* out) { *out << sequence.module; }

class LifecycleSequence : public testing::TestWithParam<SequenceCase> {};

TEST_P(LifecycleSequence, FindsWhatOnlyItShows) {
    const SequenceCase& sequence = GetParam();
    ReloadableModule loaded(sequence.module);
    BehaviourRun run(*loaded.module, [&]() -> ModuleLibrary& { return loaded.Reload(); }, {}, sequence.needs);
    std::set<std::string> broken;
    for (const gauge_host::Finding& finding : (run.*sequence.sequence)()) broken.insert(gauge_host::CheckId(finding.check));
    EXPECT_EQ(broken, sequence.broken);
}

INSTANTIATE_TEST_SUITE_P(
    Lifecycle, LifecycleSequence,
    testing::Values(SequenceCase{"behaviour_gauge", &BehaviourRun::Cycles, gauge_host::kNeedsNothing, {}},
                    // One kill in a hundred leaves the list registered: the cycles meet it.
                    SequenceCase{"behaviour_gauge_kill_keeps_list_rarely", &BehaviourRun::Cycles, gauge_host::kNeedsNothing,
                                 {"services.kill-undoes-install"}},
                    SequenceCase{"behaviour_gauge", &BehaviourRun::Reload, gauge_host::kInitialResults, {}},
                    // The icon, the second of its callbacks, starts in another picture once loaded again.
                    SequenceCase{"behaviour_gauge_state_outlives_load", &BehaviourRun::Reload, gauge_host::kInitialResults,
                                 {"lifecycle.reload"}}),
    [](const auto& info) { return std::string(info.param.module) + "_" + std::to_string(info.index); });

// The rare fault shows once in its period: a short run of cycles passes it, the check's does not.
TEST(LifecycleCycles, AreMoreThanTheRareFaultsPeriod) {
    EXPECT_LT(kKillFaultPeriod, static_cast<unsigned>(gauge_host::kLifecycleCycles));
}

}  // namespace
