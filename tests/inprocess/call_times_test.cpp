// The call-time tally and the hitch rule at their edges: percentiles by nearest rank within the
// fine histogram's precision, the report's quarter-decade bins, and whose a slow call is. (Each case
// names itself in its expectations' messages: a scoped trace starts a thread of the test
// framework's on Windows, and a module fault in a later test of this process must find none.)
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "host/checks/call_times.h"

namespace gauge_host {
namespace {

// A tally's percentiles are the middle of a bin a 64th of a decade wide: within 2% of the time.
constexpr double kPrecision = 0.02;

struct TallyCase {
    const char* name;
    std::vector<std::pair<double, int>> calls;  // (seconds, how many calls took it)
    double median, p99, p999, max;
};

const TallyCase kTallyCases[] = {
    {"no call", {}, 0, 0, 0, 0},
    {"one call", {{2e-3, 1}}, 2e-3, 2e-3, 2e-3, 2e-3},
    // 1000 calls: the 500th, 990th and 999th by time.
    {"ten slow calls of a thousand", {{10e-6, 990}, {5e-3, 10}}, 10e-6, 10e-6, 5e-3, 5e-3},
    {"eleven slow calls of a thousand", {{10e-6, 989}, {5e-3, 11}}, 10e-6, 5e-3, 5e-3, 5e-3},
    {"half slow", {{10e-6, 500}, {3e-3, 500}}, 10e-6, 3e-3, 3e-3, 3e-3},
    // 2000 calls, the three slow ones first: the 1998th by time is slow.
    {"slow calls first", {{40e-3, 3}, {1e-6, 1997}}, 1e-6, 1e-6, 40e-3, 40e-3},
    // Beyond the fine histogram's range at both ends: the fastest and slowest seen.
    {"no time at all and minutes", {{0, 1}, {200, 1}}, 0, 200, 200, 200},
    {"faster than the histogram", {{3e-8, 10}}, 3e-8, 3e-8, 3e-8, 3e-8},
};

TEST(CallTimeTally, PercentilesByNearestRank) {
    for (const TallyCase& test : kTallyCases) {
        CallTimeTally tally("GaugeDraw");
        std::uint64_t calls = 0;
        for (const auto& [seconds, count] : test.calls)
            for (int i = 0; i < count; ++i, ++calls) tally.Add(seconds);
        const CallTimes times = tally.Summary();
        EXPECT_EQ(times.routine, "GaugeDraw");
        EXPECT_EQ(times.calls, calls) << test.name;
        EXPECT_NEAR(times.median_seconds, test.median, test.median * kPrecision) << test.name;
        EXPECT_NEAR(times.p99_seconds, test.p99, test.p99 * kPrecision) << test.name;
        EXPECT_NEAR(times.p999_seconds, test.p999, test.p999 * kPrecision) << test.name;
        EXPECT_EQ(times.max_seconds, test.max) << test.name;
    }
}

// The report's bins: bin 0 below 1 microsecond, bin k from 10^((k-1)/4) microseconds, the last
// holding everything from 10 seconds on.
TEST(CallTimeTally, ReportBinsAQuarterOfADecadeFromOneMicrosecond) {
    const struct {
        double seconds;
        std::size_t bin;
    } cases[] = {{0, 0}, {0.5e-6, 0}, {1.2e-6, 1}, {2e-6, 2}, {5e-3, 15}, {1.5e-3, 13}, {20, 28}, {5000, 28}};
    for (const auto& test : cases) {
        CallTimeTally tally("frame");
        tally.Add(test.seconds);
        const CallTimes times = tally.Summary();
        ASSERT_EQ(times.histogram.size(), 29u);
        std::vector<std::uint64_t> expected(29);
        expected[test.bin] = 1;
        EXPECT_EQ(times.histogram, expected) << test.seconds << " s";
    }
}

TEST(CallTimeTally, CountsHitchesByOwner) {
    CallTimeTally tally("GaugeUpdate");
    for (HitchOwner owner : {HitchOwner::None, HitchOwner::Module, HitchOwner::Machine, HitchOwner::Module}) tally.AddHitch(owner);
    const CallTimes times = tally.Summary();
    EXPECT_EQ(times.module_hitches, 2u);
    EXPECT_EQ(times.machine_hitches, 1u);
}

TEST(HitchRule, ASlowCallIsMadeAgainAndIsTheModulesWhereSlowAgain) {
    const struct {
        const char* name;
        double seconds, repeat;
        HitchOwner owner;
        int calls_again;
    } cases[] = {
        {"within the budget", 0.5e-3, 5e-3, HitchOwner::None, 0},
        {"just the budget", 1e-3, 5e-3, HitchOwner::None, 0},
        {"slow once", 2e-3, 0.5e-3, HitchOwner::Machine, 1},
        {"slow, then just the budget", 2e-3, 1e-3, HitchOwner::Machine, 1},
        {"slow twice", 2e-3, 1.5e-3, HitchOwner::Module, 1},
        {"slow, then slower", 2e-3, 30e-3, HitchOwner::Module, 1},
    };
    for (const auto& test : cases) {
        int calls_again = 0;
        double repeat = -1;
        EXPECT_EQ(JudgeCallTime(test.seconds, 1e-3, [&] { return ++calls_again, test.repeat; }, &repeat), test.owner) << test.name;
        EXPECT_EQ(calls_again, test.calls_again) << test.name;
        EXPECT_EQ(repeat, test.calls_again ? test.repeat : -1) << test.name;
    }
}

TEST(HitchRule, AHitchAtTheNinetyNinthPercentileIsMoreThanOnePercentOfCalls) {
    const struct {
        std::uint64_t calls, module_hitches;
        bool at_p99;
    } cases[] = {{0, 0, false}, {100, 1, false}, {100, 2, true}, {1000, 10, false}, {1000, 11, true}, {12000, 187, true}, {1, 1, false}, {99, 99, false}};
    for (const auto& test : cases) {
        CallTimes times;
        times.calls = test.calls;
        times.module_hitches = test.module_hitches;
        EXPECT_EQ(HitchAtP99(times), test.at_p99) << test.module_hitches << " of " << test.calls;
    }
}

}  // namespace
}  // namespace gauge_host
