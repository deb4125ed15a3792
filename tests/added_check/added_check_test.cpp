// A check added to the registry by its row alone (the build adds the row to the table this program
// is built with): it is listed where its row stands, run by the function the row names, and
// reported with its id, outcome and reason, as every other check. Its decider's reason tells that
// it was called, once, on the run's module.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "built_files.h"
#include "host/checks/check_run.h"
#include "host/checks/check_table.h"

namespace {

using gauge_host::CheckInfo;
using gauge_host::CheckResult;
using gauge_host::Outcome;

constexpr const char* kAdded = "test.added-check";

std::vector<std::string> Ids(const std::vector<CheckResult>& results) {
    std::vector<std::string> ids;
    for (const CheckResult& result : results) ids.push_back(gauge_host::CheckId(result.check));
    return ids;
}

TEST(AddedCheck, IsListedWhereItsRowStands) {
    std::vector<std::string> ids;
    for (const CheckInfo& info : gauge_host::Checks()) ids.push_back(info.id);
    const auto added = std::find(ids.begin(), ids.end(), kAdded);
    ASSERT_NE(added, ids.end());
    EXPECT_EQ(*(added - 1), "callbacks.repeatable");
    EXPECT_EQ(*(added + 1), "lifecycle.kill-before-install");
    const CheckInfo* info = gauge_host::FindCheck(kAdded);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(std::string(gauge_host::PhaseName(info->phase)), "behaviour");
    EXPECT_EQ(std::string(gauge_host::SeverityName(info->severity)), "failure");
}

TEST(AddedCheck, IsRunAndReportedInTheRowsOrder) {
    const std::string module = PathBesideProgram(ModuleFileName("tiny_gauge"));
    gauge_host::CheckRun run(module, {});
    run.Run();
    const std::vector<CheckResult> results = run.ReportedResults();
    const std::vector<std::string> ids = Ids(results);
    const auto added = std::find(ids.begin(), ids.end(), kAdded);
    ASSERT_NE(added, ids.end());
    EXPECT_EQ(*(added + 1), "lifecycle.kill-before-install");
    const CheckResult& result = results[static_cast<std::size_t>(added - ids.begin())];
    EXPECT_EQ(result.outcome, Outcome::Fail);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), kAdded), 1);
    EXPECT_EQ(result.reasons, std::vector<std::string>{std::string(kAdded) + " decided on " + module});
    // No other check of the sound gauge fails for it.
    for (const CheckResult& other : results)
        EXPECT_TRUE(&other == &result || other.outcome != Outcome::Fail) << gauge_host::CheckId(other.check);
}

TEST(AddedCheck, RunsAloneWhereItAloneIsAskedFor) {
    gauge_host::CheckPlan plan;
    plan.reported = [](const CheckInfo& info) { return std::string(info.id) == kAdded; };
    gauge_host::CheckRun run(PathBesideProgram(ModuleFileName("tiny_gauge")), plan);
    run.Run();
    const std::vector<CheckResult> results = run.ReportedResults();
    EXPECT_EQ(Ids(results), std::vector<std::string>{kAdded});
    EXPECT_EQ(results.front().reasons, std::vector<std::string>{std::string(kAdded) + " decided on " + run.path()});
}

}  // namespace
