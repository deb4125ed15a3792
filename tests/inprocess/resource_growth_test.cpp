// The growth of the process's resources over a flight, from samples made here: a straight line over
// the samples after the first ten minutes, judged against sound gauges' noise, and for memory the
// hours until a 2 GiB address space is used up, worked out by hand for each case.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/preview/soak/resource_growth.h"

namespace {

using gauge_host::ProcessResources;
using gauge_preview::ResourceGrowth;
using gauge_preview::ResourceSample;
using gauge_preview::SoakFinding;
using gauge_preview::SoakSeverity;

constexpr double kMebibyte = 1024.0 * 1024.0;

// A three-hour flight sampled every minute; `at` gives the resources at each minute.
std::vector<ResourceSample> Flight(const std::function<ProcessResources(int minute)>& at) {
    std::vector<ResourceSample> samples;
    for (int minute = 0; minute <= 180; ++minute) samples.push_back({minute * 60.0, at(minute)});
    return samples;
}

// A process of 100 MiB private and 200 MiB of address space, 5 threads and 50 handles, moved by `change`.
std::function<ProcessResources(int)> Process(std::function<void(int, ProcessResources&)> change) {
    return [change](int minute) {
        ProcessResources resources{.private_bytes = 100 * kMebibyte, .address_space_bytes = 200 * kMebibyte, .threads = 5, .handles = 50};
        change(minute, resources);
        return resources;
    };
}

// Memory that grows by `mebibytes` an hour, private and address space alike.
std::function<ProcessResources(int)> Leaking(double mebibytes) {
    return Process([mebibytes](int minute, ProcessResources& resources) {
        resources.private_bytes += mebibytes * kMebibyte * minute / 60;
        resources.address_space_bytes += mebibytes * kMebibyte * minute / 60;
    });
}

struct GrowthCase {
    const char* name;
    std::function<ProcessResources(int)> process;
    std::vector<SoakSeverity> severities;  // the findings' severities, in order
    std::string first_resource;            // the resource the first finding names, if any
};

void PrintTo(const GrowthCase& growth_case, std::ostream* out) { *out << growth_case.name; }

class ResourceGrowthJudged : public testing::TestWithParam<GrowthCase> {};

TEST_P(ResourceGrowthJudged, TellsWhatGrows) {
    const GrowthCase& growth_case = GetParam();
    std::vector<SoakFinding> findings;
    gauge_preview::JudgeResourceGrowth(gauge_preview::FitResourceGrowth(Flight(growth_case.process)), findings);
    std::vector<SoakSeverity> severities;
    for (const SoakFinding& finding : findings) severities.push_back(finding.severity);
    EXPECT_EQ(severities, growth_case.severities);
    if (!findings.empty()) {
        EXPECT_EQ(findings.front().text.rfind(growth_case.first_resource, 0), 0u) << findings.front().text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Soak, ResourceGrowthJudged,
    testing::Values(GrowthCase{"flat", Process([](int, ProcessResources&) {}), {}, ""},
                    // Memory up and down by a mebibyte a minute, a thread that comes and goes.
                    GrowthCase{"noise",
                               Process([](int minute, ProcessResources& resources) {
                                   resources.private_bytes += (minute % 2 == 0 ? 1 : -1) * kMebibyte;
                                   resources.threads += minute % 7 == 0;
                               }),
                               {},
                               ""},
                    // The first ten minutes fill caches: 50 MiB then, nothing after.
                    GrowthCase{"settling",
                               Process([](int minute, ProcessResources& resources) {
                                   resources.private_bytes += 5 * kMebibyte * std::min(minute, 10);
                               }),
                               {},
                               ""},
                    // 2048 / 20 = 102.4 hours: past a day.
                    GrowthCase{"leak", Leaking(20), {SoakSeverity::Warning}, "private bytes"},
                    // 2048 / 300 = 6.8 hours.
                    GrowthCase{"leak used up within a day", Leaking(300), {SoakSeverity::Failure}, "private bytes"},
                    // Reserved, not committed: the address space alone runs out, in 2048 / 600 = 3.4 hours.
                    GrowthCase{"address space reserved",
                               Process([](int minute, ProcessResources& resources) { resources.address_space_bytes += 10 * kMebibyte * minute; }),
                               {SoakSeverity::Failure},
                               "address space"},
                    // A handle every 50 seconds.
                    GrowthCase{"handle leak",
                               Process([](int minute, ProcessResources& resources) { *resources.handles += minute * 60 / 50; }),
                               {SoakSeverity::Warning},
                               "handles"},
                    GrowthCase{"thread leak",
                               Process([](int minute, ProcessResources& resources) { resources.threads += minute / 8; }),
                               {SoakSeverity::Warning},
                               "threads"}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& letter : name)
            if (letter == ' ') letter = '_';
        return name;
    });

// The line's slope per flight hour, in the resource's own unit, and the hours in which that growth
// alone fills a 2 GiB address space, whatever the process held before: 2048 / 300 hours.
TEST(ResourceGrowthFitted, GivesThePerHourRateAndTheHoursLeft) {
    const std::vector<ResourceGrowth> growth = gauge_preview::FitResourceGrowth(Flight(Leaking(300)));
    ASSERT_EQ(growth.size(), 4u);  // private bytes, address space, threads, handles: no GDI objects or files measured
    EXPECT_EQ(growth[0].resource, "private bytes");
    EXPECT_NEAR(growth[0].per_hour, 300 * kMebibyte, 1);
    ASSERT_TRUE(growth[0].hours_to_exhaustion.has_value());
    EXPECT_NEAR(*growth[0].hours_to_exhaustion, 2048.0 / 300.0, 1e-9);
    EXPECT_EQ(growth[2].resource, "threads");
    EXPECT_NEAR(growth[2].per_hour, 0, 1e-9);
    EXPECT_FALSE(growth[2].hours_to_exhaustion.has_value());
    EXPECT_EQ(growth[3].resource, "handles");
}

// The line begins at the tenth minute: a leak that starts there is fitted at its full rate.
TEST(ResourceGrowthFitted, LeavesOutTheFirstTenMinutes) {
    const auto growth = gauge_preview::FitResourceGrowth(Flight(Process([](int minute, ProcessResources& resources) {
        resources.private_bytes += minute < 10 ? 40 * kMebibyte * (minute % 2) : 60 * kMebibyte * (minute - 10) / 60;
    })));
    ASSERT_FALSE(growth.empty());
    EXPECT_NEAR(growth[0].per_hour, 60 * kMebibyte, 1);
}

// The failure's line says how fast memory grows and when it runs out, as an author acts on it.
TEST(ResourceGrowthJudged, FailureNamesTheRateAndTheHoursToExhaustion) {
    std::vector<SoakFinding> findings;
    gauge_preview::JudgeResourceGrowth(gauge_preview::FitResourceGrowth(Flight(Leaking(300))), findings);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].text, "private bytes grow by 300 MiB per flight hour: a 2 GiB address space is used up after 6.8 hours");
}

}  // namespace
