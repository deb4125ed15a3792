// The host's own lifecycle sequences on the behaviour gauge, in this process: each finds the fault
// that shows only through it, and the sound gauge passes the same sequence. A fault that shows once
// in many cycles needs the cycles to be many; one that keeps state outside the module's image
// shows in the second callback as well as in the first. A service called when the host is not
// calling the module on that thread is told with where it came from.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>

#include "built_files.h"
#include "tests/validation/reloadable_module.h"
#include "host/checks/behaviour_checks.h"
#include "host/checks/check_table.h"
#include "host/checks/lifecycle_counts.h"
#include "host/core/module_activity.h"
#include "host/loading/module_library.h"
#include "host/session/recording_host.h"
#include "host/session/stray_service_calls.h"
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

// The texts of the findings of services.inside-host-calls, one line each.
std::string StrayCallTexts() {
    std::string texts;
    for (const gauge_host::Finding& finding : gauge_host::StrayServiceCallFindings()) {
        EXPECT_EQ(finding.check, gauge_host::Check::ServicesInsideHostCalls);
        texts += finding.text + "\n";
    }
    return texts;
}

// The module's clean-up code calls through the table it kept as the sequence unloads it: the host
// does no work for it and notes it, once.
TEST(ServicesInsideHostCalls, CleanUpCodeCallingAtUnloadIsNoted) {
    gauge_host::ForgetStrayServiceCalls();
    ReloadableModule loaded("behaviour_gauge_service_at_unload");
    BehaviourRun run(*loaded.module, [&]() -> ModuleLibrary& { return loaded.Reload(); }, {}, gauge_host::kInitialResults);
    std::set<std::string> broken;
    for (const gauge_host::Finding& finding : run.OutsideHostCalls()) broken.insert(gauge_host::CheckId(finding.check));
    EXPECT_EQ(broken, std::set<std::string>{"services.inside-host-calls"});
    EXPECT_EQ(StrayCallTexts(), "SendEvent was called from the module's clean-up code, while the system loader unloaded it\n");
}

// The table the host wrote into ImportTable, called as a module's own thread would: during a
// call of the host's on another thread, and between the host's calls. Neither reaches the host's log.
TEST(ServicesInsideHostCalls, ACallFromAnotherThreadOrBetweenCallsIsNoted) {
    gauge_host::ForgetStrayServiceCalls();
    ReloadableModule loaded("behaviour_gauge");
    gauge_host::RecordingHost host(*loaded.module);
    host.Install();
    const std::size_t logged = host.calls().size();
    PanelServices* services = loaded.module->import_table()[0].services;
    {
        gauge_host::ModuleActivity drawing(gauge_host::ActivityKind::Module, "its draw routine");
        std::thread([&] { services->SendEvent(0x11000, 0); }).join();
    }
    services->SendEvent(0x11000, 0);
    services->SendEvent(0x11000, 0);
    EXPECT_EQ(host.calls().size(), logged);
    EXPECT_EQ(StrayCallTexts(), "SendEvent was called from a thread the host did not call it on, while its draw routine ran on the host's\n"
                                "SendEvent was called while the host was in no call of the module (after GaugeInstall returned) "
                                "(and 1 more times)\n");
    host.Kill();
}

}  // namespace
