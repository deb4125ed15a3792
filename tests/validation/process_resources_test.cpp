// The process's resources as the soak samples them, around gauges flown frame by frame in this
// process: a module that keeps memory, handles or files, or threads shows in them by as much as it
// keeps, and a sound gauge's flight keeps nothing the soak would judge. cost.memory-growth, which
// reads the same memory figure, sees the memory kept on both targets.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/validation/reloadable_module.h"
#include "host/checks/behaviour_checks.h"
#include "host/checks/check_table.h"
#include "host/checks/process_resources.h"
#include "host/session/recording_host.h"
#include "tests/validation/behaviour_gauge/behaviour_faults.h"
#include "tools/preview/soak/resource_growth.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

using gauge_host::ProcessResources;
using gauge_host::RecordingHost;

constexpr double kKibibyte = 1024;
constexpr double kMebibyte = 1024 * kKibibyte;
constexpr int kFramesPerSecond = 20;
constexpr int kFramesPerMinute = 60 * kFramesPerSecond;

// Frames of a flight as a host draws them: a slow sweep of the needles' inputs, the five frame
// routines, every element callback, and now and then a press at the gauge's middle. `first` is the
// flight's frame number of the first of them.
void FlyFrames(RecordingHost& host, int first, int frames) {
    for (int frame = first; frame < first + frames; ++frame) {
        const gauge_host::ElementWalk walk = host.WalkElements();
        for (const gauge_host::ElementRecord& element : walk.elements)
            if (element.type() == kNeedle) host.SetVariable(element.record.needle.input_var.var_id, frame % 200 * 0.5);
        host.Query();
        host.Initialize();
        host.Update();
        host.Generate(0);
        host.Draw();
        for (const gauge_host::ElementRecord& element : walk.elements) {
            if (element.type() == kNeedle && element.record.needle.callback != nullptr)
                host.CallElementCallback(*reinterpret_cast<NeedleElement*>(element.address));
            if (element.type() == kIcon && element.record.icon.callback != nullptr)
                host.CallElementCallback(*reinterpret_cast<IconElement*>(element.address));
        }
        if (frame % kFramesPerSecond == 0) host.PointAt(host.image_record().width / 2, host.image_record().height / 2);
        if (frame % 100 == 99) host.ClearCallRecords();
    }
}

// Linux counts open files and Windows handles: what a module opens and forgets is one of them.
double OpenObjects(const ProcessResources& resources) {
    return static_cast<double>(resources.open_files ? *resources.open_files : resources.handles.value_or(0));
}
double PrivateBytes(const ProcessResources& resources) { return resources.private_bytes; }
double Threads(const ProcessResources& resources) { return resources.threads; }

// Set once a module's threads run on in this process, which they do till it ends.
bool module_threads_run_on = false;

#if defined(_WIN32)
// Under Wine on qemu-user a process whose threads are ended for it (as it exits, or one by one)
// crashes as it ends them; one ended at once does not. Once the tests are done, a program whose
// module threads run on ends at once, with the tests' status.
class EndAtOnceWhereThreadsRunOn : public testing::Environment {
    void TearDown() override {
        if (!module_threads_run_on) return;
        std::fflush(stdout);
        TerminateProcess(GetCurrentProcess(), testing::UnitTest::GetInstance()->Passed() ? 0 : 1);
    }
};
testing::Environment* const kEndAtOnce = testing::AddGlobalTestEnvironment(new EndAtOnceWhereThreadsRunOn);
#endif

struct KeptCase {
    const char* module;
    int frames;
    double (*resource)(const ProcessResources&);
    double least, most;  // how much it grows over the frames
    bool threads_run_on = false;  // the module's threads run on in its code: it stays loaded till the process ends
};

void PrintTo(const KeptCase& kept, std::ostream* out) { *out << kept.module; }

class WhatADrawKeeps : public testing::TestWithParam<KeptCase> {};

TEST_P(WhatADrawKeeps, ShowsInTheProcessResources) {
    const KeptCase& kept = GetParam();
    ReloadableModule loaded(kept.module);
    RecordingHost host(*loaded.module);
    host.Install();
    FlyFrames(host, 1, 10);  // the host's own first allocations
    const double before = kept.resource(gauge_host::MeasureProcessResources());
    FlyFrames(host, 11, kept.frames);
    const double grown = kept.resource(gauge_host::MeasureProcessResources()) - before;
    EXPECT_GE(grown, kept.least);
    EXPECT_LE(grown, kept.most);
    host.Kill();
    if (kept.threads_run_on) {
        static_cast<void>(loaded.module.release());
        module_threads_run_on = true;
    }
}

// 16 KiB a draw, and the allocator's own few bytes a block and its growth in steps of its own.
constexpr int kMemoryFrames = 2000;
constexpr double kMemoryKept = kMemoryFrames * 16 * kKibibyte;
// The draws begin at the 11th: 3000 draws from there open handles at draws 1000, 2000 and 3000.
constexpr int kHandleFrames = 3 * kHandleLeakPeriod - 10;
constexpr int kThreadFrames = 2 * kThreadLeakPeriod - 10;

INSTANTIATE_TEST_SUITE_P(
    Soak, WhatADrawKeeps,
    testing::Values(KeptCase{"behaviour_gauge_draw_keeps_memory", kMemoryFrames, PrivateBytes, kMemoryKept, kMemoryKept * 1.1 + 2 * kMebibyte},
                    KeptCase{"behaviour_gauge_draw_keeps_handles", kHandleFrames, OpenObjects, 3, 3},
                    KeptCase{"behaviour_gauge_draw_keeps_threads", kThreadFrames, Threads, 2, 2, true},
                    KeptCase{"behaviour_gauge", kHandleFrames, OpenObjects, 0, 0},
                    KeptCase{"behaviour_gauge", kHandleFrames, Threads, 0, 0}),
    [](const auto& info) { return std::string(info.param.module) + "_" + std::to_string(info.index); });

// cost.memory-growth reads the same memory: it finds the draw that keeps 16 KiB, and not the sound gauge.
TEST(CostMemoryGrowth, FindsTheDrawThatKeepsMemory) {
    for (const auto& [module, found] : {std::pair{"behaviour_gauge_draw_keeps_memory", true}, std::pair{"behaviour_gauge", false}}) {
        ReloadableModule loaded(module);
        gauge_host::BehaviourRun run(*loaded.module, [&]() -> gauge_host::ModuleLibrary& { return loaded.Reload(); }, {},
                                     gauge_host::kNeedsNothing);
        bool grew = false;
        for (const gauge_host::Finding& finding : run.MemoryGrowth())
            grew |= gauge_host::CheckId(finding.check) == std::string("cost.memory-growth");
        EXPECT_EQ(grew, found) << module;
    }
}

// Sound gauges flown for half an hour, sampled every simulated minute as the soak samples: nothing
// grows that the soak would warn of. The lines fitted are printed: the figures sound gauges' noise
// is set from, flown longer.
constexpr int kSoundFlightMinutes = 30;

class SoundFlight : public testing::TestWithParam<const char*> {};

TEST_P(SoundFlight, GrowsNothingTheSoakWouldTell) {
    ReloadableModule loaded(GetParam());
    RecordingHost host(*loaded.module);
    host.Install();
    std::vector<gauge_preview::ResourceSample> samples{{0, gauge_host::MeasureProcessResources()}};
    for (int minute = 1; minute <= kSoundFlightMinutes; ++minute) {
        FlyFrames(host, (minute - 1) * kFramesPerMinute, kFramesPerMinute);
        samples.push_back({minute * 60.0, gauge_host::MeasureProcessResources()});
    }
    host.Kill();
    const std::vector<gauge_preview::ResourceGrowth> growth = gauge_preview::FitResourceGrowth(samples);
    for (const gauge_preview::ResourceGrowth& line : growth)
        std::printf("%s: %s %.0f per hour\n", GetParam(), line.resource.c_str(), line.per_hour);
    std::vector<gauge_preview::SoakFinding> findings;
    gauge_preview::JudgeResourceGrowth(growth, findings);
    for (const gauge_preview::SoakFinding& finding : findings) ADD_FAILURE() << finding.text;
}

INSTANTIATE_TEST_SUITE_P(Soak, SoundFlight, testing::Values("quadrant_gauge", "ammeter_gauge", "behaviour_gauge"));

}  // namespace
