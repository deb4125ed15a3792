/*
 * Runs the fuzz command: sessions of actions generated from seeds are played against a freshly
 * loaded module, rule failures and crashes become findings, and the findings are shrunk and
 * reported as text or JSON. Fuzz picks one of three paths: RunAlone for a reproduced seed or step
 * files, FuzzInProcesses for several jobs, or a guarded worker otherwise. In the guarded path the
 * worker runs RunSessions and writes progress and findings into a FuzzShare in memory shared with
 * the parent. When a worker comes down mid-session, the parent records the crash, skips that
 * session and starts another worker. Once the workers are done, the parent shrinks each crash by
 * replays and writes the report.
 */
#include "tools/preview/validation/fuzz_command.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "gauge_version.h"
#include "host/trace/call_trace.h"
#include "host/checks/check_run.h"
#include "host/guard/child_process.h"
#include "host/checks/fuzz_session.h"
#include "host/loading/module_library.h"
#include "host/core/module_activity.h"
#include "host/guard/process_guard.h"
#include "host/core/text_format.h"

namespace gauge_preview {

namespace {

using gauge_host::Action;
using gauge_host::FuzzHost;
using gauge_host::SessionFailure;

// Caps the distinct findings kept. Once it is reached, AddFinding and the crash loop in finish
// drop new kinds of finding but still count repeats of known ones.
constexpr std::size_t kMostFindings = 32;
// Caps the steps stored per finding and per replay, and the steps read from one step file. It fits
// the uint16_t step counts.
constexpr std::size_t kMostSteps = 256;
// A line that is not a step is shown up to this many bytes.
constexpr std::size_t kMostStepLineShown = 80;
// Only this many of the target's variables are copied into the share, so TargetOf gives the parent
// at most this many.
constexpr std::size_t kMostVariables = 64;
// A crash is shrunk by replaying candidates each in a worker of its own: a few dozen at most.
constexpr int kMostCrashReplays = 40;

// A finding as the workers hand it to the parent: plain data in the memory they share.
struct SharedFinding {
    // The session seed, which --reproduce takes to generate the whole session again.
    std::uint64_t seed;
    std::uint64_t sessions;  // how many sessions failed this way
    // A gauge_host::Check value stored as a byte. It has no meaning where `crashed` is set.
    std::uint8_t check;
    std::uint8_t crashed;  // the module brought the worker down: `reason` is the guard's line
    // How many entries of `steps` are valid, never more than kMostSteps.
    std::uint16_t step_count;
    // Filled by CopyText, so a longer reason is cut to 1023 bytes plus its terminator.
    char reason[1024];
    Action steps[kMostSteps];
};

// What the workers of one run share with the parent, and what a replay is asked to run.
struct FuzzShare {
    // Set only by the prepare step of CrashesTheSameWay. RunSessions then runs `replay` once and
    // returns.
    std::uint32_t replaying;  // this run replays `replay` alone
    std::uint64_t run_seed;
    double started, deadline;  // on the trace's clock; no deadline where 0
    // next_index lives here, not in the worker, so that a worker started after a crash goes on
    // from the session after the crashed one.
    std::uint64_t next_index, sessions_done, actions_done;
    // Set only while FuzzHost::Run is in progress. on_worker_down uses it to tell a crash inside a
    // session from a failure outside one.
    std::uint32_t running;    // a session is running: its seed, and the action it is at
    std::uint64_t running_seed;
    std::uint32_t running_action;
    // Copied from the worker's target before any session, so the parent can generate a crashed
    // session again from its seed.
    std::int32_t width, height;  // what the gauge offers a session
    std::uint32_t variable_count;
    std::uint32_t variables[kMostVariables];
    std::uint32_t finding_count;
    SharedFinding findings[kMostFindings];
    std::uint16_t replay_count;
    Action replay[kMostSteps];
    std::uint8_t replay_failed;  // the replay broke a rule...
    std::uint8_t replay_check;   // ...this one
};
// The whole struct must fit in the worker's shared memory, so any new field or a raised cap must
// keep it within kWorkerShareSize.
static_assert(sizeof(FuzzShare) <= gauge_host::kWorkerShareSize);

// Reinterprets the shared bytes in place and runs no constructor. Only plain fixed-size fields are
// used, because the memory is read by more than one process.
FuzzShare& ShareOf(std::span<unsigned char> memory) { return *reinterpret_cast<FuzzShare*>(memory.data()); }

// Copies at most size - 1 bytes and always writes a terminator, so size must be at least 1. For
// example, with size 4, "hello" becomes "hel".
void CopyText(char* target, std::size_t size, const std::string& text) {
    const std::size_t length = std::min(text.size(), size - 1);
    std::memcpy(target, text.data(), length);
    target[length] = '\0';
}

// Rebuilds the target from the shared copy, so the parent can run GenerateSession for a crash seed
// without a FuzzHost of its own.
gauge_host::FuzzTarget TargetOf(const FuzzShare& share) {
    gauge_host::FuzzTarget target{share.width, share.height, {}};
    target.variables.assign(share.variables, share.variables + share.variable_count);
    return target;
}

// The routine a verdict names, "its install routine", without the inputs: a replay fails the same
// way where it comes down in the same routine.
std::string RoutineOf(const std::string& verdict) {
    // Takes the text after the last " in ". For example, "fault in draw (w=3)" gives "draw (w=3)",
    // and the cut at " (" then leaves "draw". A verdict without " in " is compared whole.
    const std::size_t in = verdict.rfind(" in ");
    if (in == std::string::npos) return verdict;
    std::string routine = verdict.substr(in + 4);
    if (const std::size_t inputs = routine.find(" ("); inputs != std::string::npos) routine.resize(inputs);
    return routine;
}

// The module checked, loaded and installed as every command gets it, then loaded afresh: the
// sessions start from the state the module is in just loaded, and install it as they please.
struct LoadedModule {
    std::unique_ptr<gauge_host::ModuleLibrary> module;
    std::string path;
    // Unloads the current library before reading the file afresh. A reference returned earlier is
    // invalid once the unique_ptr is replaced.
    gauge_host::ModuleLibrary& Reload() {
        module->Unload();
        module = std::make_unique<gauge_host::ModuleLibrary>(gauge_host::ModuleFile::Read(path));
        return *module;
    }
};

// Goes through InstallCheckedGauge so the module meets the same checks as for other commands. The
// installed host is then killed and dropped, and only the library is kept and reloaded.
LoadedModule Load(const FuzzOptions& options) {
    gauge_host::InstalledGauge installed = gauge_host::InstallCheckedGauge(options.module, options.gauge_name);
    installed.host->Kill();
    installed.host.reset();
    LoadedModule loaded{std::move(installed.module), options.module};
    loaded.Reload();
    return loaded;
}

// Uses the same text that ParseStep reads back, both when shard reports are joined and when step
// files are read.
std::vector<std::string> StepLines(const std::vector<Action>& steps) {
    std::vector<std::string> lines;
    for (const Action& action : steps) lines.push_back(gauge_host::StepText(action));
    return lines;
}

// The findings and figures of a run, as the report prints them.
struct FuzzReport {
    std::uint64_t seed = 0;
    std::uint64_t sessions = 0, actions = 0;
    double seconds = 0;
    std::vector<SharedFinding> findings;
};

// JSON where asked; any other format, Junit included, falls through to the text form. Seeds are
// written as hex text, which FuzzInProcesses parses back with base 16.
void WriteReport(const FuzzOptions& options, const FuzzReport& report, std::ostream& out) {
    if (options.format == ReportFormat::Json) {
        nlohmann::ordered_json document;
        document["schema"] = "gauge_preview.fuzz/1";
        document["tool"] = {{"name", "gauge_preview"}, {"version", GAUGE_VERSION_TEXT}};
        document["module"] = options.module;
        document["seed"] = gauge_host::Hex64Text(report.seed);
        document["sessions"] = report.sessions;
        document["actions"] = report.actions;
        document["seconds"] = report.seconds;
        nlohmann::ordered_json findings = nlohmann::ordered_json::array();
        for (const SharedFinding& finding : report.findings)
            findings.push_back({{"check", finding.crashed ? nullptr : nlohmann::ordered_json(gauge_host::CheckId(static_cast<gauge_host::Check>(finding.check)))},
                                {"crashed", finding.crashed != 0},
                                {"reason", finding.reason},
                                {"session_seed", gauge_host::Hex64Text(finding.seed)},
                                {"sessions", finding.sessions},
                                {"steps", StepLines(std::vector<Action>(finding.steps, finding.steps + finding.step_count))}});
        document["findings"] = std::move(findings);
        // The replace handler turns invalid UTF-8 in module-supplied reasons into replacement
        // characters, so dump does not throw.
        out << document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
        return;
    }
    char rate[64];
    // Guards against dividing by zero seconds. For example, 1200 actions in 2.0 s gives "2.0 s
    // (600 actions/s)".
    std::snprintf(rate, sizeof rate, "%.1f s (%.0f actions/s)", report.seconds, report.seconds > 0 ? report.actions / report.seconds : 0.0);
    out << "fuzz " << options.module << ": seed " << gauge_host::Hex64Text(report.seed) << ", " << report.sessions << " sessions, " << report.actions
        << " actions in " << rate << ", " << report.findings.size() << (report.findings.size() == 1 ? " finding\n" : " findings\n");
    int number = 0;
    for (const SharedFinding& finding : report.findings) {
        out << "finding " << ++number << ": "
            << (finding.crashed ? std::string("the module brought the host down") : gauge_host::CheckId(static_cast<gauge_host::Check>(finding.check)))
            << " (session seed " << gauge_host::Hex64Text(finding.seed) << "; " << finding.sessions
            << (finding.sessions == 1 ? " session failed so)\n" : " sessions failed so)\n");
        out << "  " << finding.reason << "\n";
        out << "  the shortest steps that still fail so (gauge_preview fuzz MODULE --reproduce " << gauge_host::Hex64Text(finding.seed)
            << " runs the whole session):\n";
        for (std::size_t step = 0; step < finding.step_count; ++step)
            out << "    " << step + 1 << ". " << gauge_host::StepText(finding.steps[step]) << "\n";
    }
}

// Status 1 where the report cannot be written or anything was found, else 0. FuzzInProcesses
// treats a shard status above 1 as a shard that failed.
int Report(const FuzzOptions& options, const FuzzReport& report) {
    if (!PutReport(options.out_path, [&](std::ostream& out) { WriteReport(options, report, out); })) return 1;
    return report.findings.empty() ? 0 : 1;
}

// Two findings are the same kind where both are crashes in the same routine, or both are rule
// failures of the same check. A repeat only adds to `sessions`, keeping the first seed and its
// shrunk steps.
void AddFinding(FuzzShare& share, std::uint64_t seed, const SessionFailure& failure, const std::vector<Action>& steps, bool crashed) {
    for (std::uint32_t i = 0; i < share.finding_count; ++i) {
        SharedFinding& known = share.findings[i];
        const bool same = crashed ? known.crashed && RoutineOf(known.reason) == RoutineOf(failure.reason)
                                  : !known.crashed && known.check == static_cast<std::uint8_t>(failure.check);
        if (same) {
            ++known.sessions;
            return;
        }
    }
    // The list is full, so a new kind of finding is dropped without a word.
    if (share.finding_count == kMostFindings) return;
    SharedFinding& finding = share.findings[share.finding_count];
    finding.seed = seed;
    finding.sessions = 1;
    finding.check = static_cast<std::uint8_t>(failure.check);
    finding.crashed = crashed ? 1 : 0;
    CopyText(finding.reason, sizeof finding.reason, failure.reason);
    // Steps past kMostSteps are cut off.
    finding.step_count = static_cast<std::uint16_t>(std::min(steps.size(), kMostSteps));
    std::copy(steps.begin(), steps.begin() + finding.step_count, finding.steps);
    ++share.finding_count;
}

// In the worker: sessions one after another until the run is done, or the one replay asked for.
int RunSessions(const FuzzOptions& options, FuzzShare& share) {
    gauge_host::KeepModulesLoadedUntilExit();
    LoadedModule loaded = Load(options);
    // The reload callback lets FuzzHost reload the module afresh between sessions.
    FuzzHost fuzz(*loaded.module, [&]() -> gauge_host::ModuleLibrary& { return loaded.Reload(); }, options.gauge_name);
    // Stores the action index in shared memory so the parent knows where a session was when the
    // worker came down.
    const auto progress = [&](std::size_t action) {
        share.running_action = static_cast<std::uint32_t>(action);
        gauge_host::ReportProgress();
    };
    // Hands the replay's outcome back through the shared memory. The exit status is 0 either way.
    if (share.replaying) {
        const std::optional<SessionFailure> failure = fuzz.Run(std::vector<Action>(share.replay, share.replay + share.replay_count), progress);
        share.replay_failed = failure ? 1 : 0;
        share.replay_check = failure ? static_cast<std::uint8_t>(failure->check) : 0;
        return 0;
    }
    // The target must reach the share before the first session, since a crash in that session is
    // regenerated from it.
    const gauge_host::FuzzTarget& target = fuzz.target();
    share.width = target.width;
    share.height = target.height;
    share.variable_count = static_cast<std::uint32_t>(std::min(target.variables.size(), kMostVariables));
    std::copy(target.variables.begin(), target.variables.begin() + share.variable_count, share.variables);
    // A shard is passed as (index, count). Session indexes interleave: with 3 shards, shard 1 runs
    // sessions 1, 4, 7…, so shards with the same run seed never repeat a session.
    const int shards = options.shard ? options.shard->second : 1, shard = options.shard ? options.shard->first : 0;
    // Progress goes to standard error only in an unsharded run whose standard error is a terminal.
    const bool tell = !options.shard && isatty(2);
    double told = gauge_host::TraceClock();
    // A `runs` of 0 means no session limit, and a deadline of 0 means no time limit. A shard's
    // `runs` is already its own share of the total.
    while ((options.runs == 0 || share.next_index < options.runs) && (share.deadline == 0 || gauge_host::TraceClock() < share.deadline)) {
        const std::uint64_t seed = gauge_host::SessionSeed(share.run_seed, share.next_index * shards + shard);
        const std::vector<Action> actions = gauge_host::GenerateSession(seed, target);
        share.running_seed = seed;
        share.running = 1;
        const std::optional<SessionFailure> failure = fuzz.Run(actions, progress);
        share.running = 0;
        // Rule failures are shrunk here by the FuzzHost. Crashes are shrunk in the parent, since
        // each replay of a crash needs a fresh worker.
        if (failure) AddFinding(share, seed, *failure, fuzz.Shrink(actions, *failure), false);
        ++share.next_index;
        ++share.sessions_done;
        share.actions_done += actions.size();
        // Redraws the same line, through "\r", at most every half second.
        if (tell && gauge_host::TraceClock() - told > 0.5) {
            told = gauge_host::TraceClock();
            std::fprintf(stderr, "\rfuzz: %llu sessions, %.0f actions/s, %u findings   ", static_cast<unsigned long long>(share.sessions_done),
                         static_cast<double>(share.actions_done) / (told - share.started), share.finding_count);
        }
    }
    if (tell) std::fprintf(stderr, "\n");
    return 0;
}

// Replays `steps` in a worker of its own: whether it comes down in the same routine as `verdict`.
bool CrashesTheSameWay(const FuzzOptions& options, const gauge_host::GuardedCommand& sessions, const std::vector<Action>& steps,
                       const std::string& verdict) {
    // The copy keeps `run`, so the replay worker enters RunSessions and takes its replay branch.
    // Only prepare and on_worker_down are replaced.
    bool same = false;
    gauge_host::GuardedCommand replay = sessions;
    replay.prepare = [&](std::span<unsigned char> memory) {
        FuzzShare& share = ShareOf(memory);
        share.replaying = 1;
        share.replay_count = static_cast<std::uint16_t>(std::min(steps.size(), kMostSteps));
        std::copy(steps.begin(), steps.begin() + share.replay_count, share.replay);
    };
    replay.on_worker_down = [&](const gauge_host::WorkerDown& down) {
        // `same` stays false where the replay finishes without coming down. StopSilently keeps the
        // guard from starting another worker.
        same = down.came_down_in_module && RoutineOf(down.verdict) == RoutineOf(verdict);
        return gauge_host::AfterWorkerDown::StopSilently;
    };
    // With no finish, a replay never writes a report of its own.
    replay.finish = nullptr;
    gauge_host::RunGuarded("gauge_preview", options.module, options.time_limit_seconds, replay);
    return same;
}

// Sessions split over `jobs` copies of the program, their reports read back and joined.
int FuzzInProcesses(const FuzzOptions& options, std::uint64_t seed) {
    std::vector<std::unique_ptr<gauge_host::ChildProcess>> children;
    std::vector<std::string> reports;
    // Every child gets the same seed and its own shard "i/n", and writes JSON to its own file.
    for (int shard = 0; shard < options.jobs; ++shard) {
        std::vector<std::string> arguments{"fuzz", options.module, "--seed", std::to_string(seed), "--format", "json",
                                           "--shard", std::to_string(shard) + "/" + std::to_string(options.jobs),
                                           "--time-limit", std::to_string(options.time_limit_seconds)};
        if (!options.gauge_name.empty()) arguments.insert(arguments.end(), {"--gauge", options.gauge_name});
        // Splits the runs so their sum is exact. For example, with runs 10 and jobs 3, the shards
        // get 12/3 = 4, 11/3 = 3 and 10/3 = 3.
        if (options.runs > 0)
            arguments.insert(arguments.end(), {"--runs", std::to_string((options.runs + options.jobs - 1 - shard) / options.jobs)});
        if (options.duration_seconds > 0) arguments.insert(arguments.end(), {"--duration", std::to_string(options.duration_seconds) + "s"});
        reports.push_back(options.out_path.empty() ? "gauge_preview_fuzz_shard_" + std::to_string(shard) + ".json"
                                                   : options.out_path + ".shard" + std::to_string(shard));
        arguments.insert(arguments.end(), {"--out", reports.back()});
        children.push_back(std::make_unique<gauge_host::ChildProcess>(arguments));
    }
    FuzzReport joined;
    joined.seed = seed;
    // Waits for the children in order. Each report file is removed as soon as it has been read.
    for (std::size_t shard = 0; shard < children.size(); ++shard) {
        const int status = children[shard]->Wait();
        std::ifstream file(reports[shard]);
        const nlohmann::json report = nlohmann::json::parse(file, nullptr, false);
        file.close();
        std::remove(reports[shard].c_str());
        // Statuses 0 and 1 mean no findings and findings. A higher status, or a report that does
        // not parse, ends the whole run with 1.
        if (status > 1 || report.is_discarded()) {
            std::cerr << "gauge_preview: " << options.module << ": fuzz process " << shard << " of " << options.jobs << " ended with status "
                      << status << " and no report\n";
            return 1;
        }
        joined.sessions += report["sessions"].get<std::uint64_t>();
        joined.actions += report["actions"].get<std::uint64_t>();
        // Shards run at once, so the run took as long as the slowest shard.
        joined.seconds = std::max(joined.seconds, report["seconds"].get<double>());
        for (const nlohmann::json& found : report["findings"]) {
            SharedFinding finding{};
            finding.seed = std::stoull(found["session_seed"].get<std::string>(), nullptr, 16);
            finding.sessions = found["sessions"].get<std::uint64_t>();
            finding.crashed = found["crashed"].get<bool>() ? 1 : 0;
            if (!finding.crashed) finding.check = static_cast<std::uint8_t>(gauge_host::FindCheck(found["check"].get<std::string>())->check);
            CopyText(finding.reason, sizeof finding.reason, found["reason"].get<std::string>());
            // A step line that does not parse is left out, and steps beyond kMostSteps are
            // dropped.
            for (const nlohmann::json& step : found["steps"])
                if (const auto action = gauge_host::ParseStep(step.get<std::string>()); action && finding.step_count < kMostSteps)
                    finding.steps[finding.step_count++] = *action;
            // Uses the same rule as AddFinding to join kinds of finding across shards, adding
            // their session counts. Unlike AddFinding, this list has no cap.
            const auto same = std::find_if(joined.findings.begin(), joined.findings.end(), [&](const SharedFinding& known) {
                return known.crashed == finding.crashed && (finding.crashed ? RoutineOf(known.reason) == RoutineOf(finding.reason)
                                                                            : known.check == finding.check);
            });
            if (same == joined.findings.end()) joined.findings.push_back(finding);
            else same->sessions += finding.sessions;
        }
    }
    return Report(options, joined);
}

// One session or one file of steps, alone, in this process: a debugger attached to it sees the
// module's fault where it happens.
int RunAlone(const FuzzOptions& options) {
    // No guard and no worker here, so a fault in the module stops this very process.
    LoadedModule loaded = Load(options);
    FuzzHost fuzz(*loaded.module, [&]() -> gauge_host::ModuleLibrary& { return loaded.Reload(); }, options.gauge_name);
    std::vector<std::pair<std::string, std::vector<Action>>> runs;
    // Generates the session from its seed and this host's target, as the fuzz run did.
    if (options.reproduce) runs.push_back({"session " + gauge_host::Hex64Text(*options.reproduce), gauge_host::GenerateSession(*options.reproduce, fuzz.target())});
    for (const std::string& path : options.replay_files) {
        std::ifstream file(path);
        if (!file || !std::filesystem::is_regular_file(path)) throw std::runtime_error(path + ": cannot be read as a file of steps");
        std::vector<Action> steps;
        int number = 0;
        for (std::string line; std::getline(file, line);) {
            ++number;
            // "3. press at 1, 2" or "press at 1, 2"; blank lines are nothing.
            const std::size_t text = line.find_first_not_of("0123456789. ");
            if (text == std::string::npos) continue;
            const std::optional<Action> action = gauge_host::ParseStep(line.substr(text));
            if (!action)
                throw std::runtime_error(path + ":" + std::to_string(number) + ": not a step: " +
                                         gauge_host::PrintableText(line.substr(0, kMostStepLineShown)));
            if (steps.size() == kMostSteps) throw std::runtime_error(path + ": more than " + std::to_string(kMostSteps) + " steps");
            steps.push_back(*action);
        }
        if (steps.empty()) throw std::runtime_error(path + ": holds no steps");
        runs.push_back({path, steps});
    }
    // Traces only these runs, after the steps have been read.
    if (!options.trace_path.empty()) {
        gauge_host::StartTrace(options.trace_path);
        gauge_host::TraceTo(options.trace_path);
    }
    int status = 0;
    nlohmann::ordered_json results = nlohmann::ordered_json::array();
    for (const auto& [name, steps] : runs) {
        const std::optional<SessionFailure> failure = fuzz.Run(steps);
        // Once any run fails, the status stays 1.
        status = failure ? 1 : status;
        // In JSON form the results are gathered and printed as one array after all runs. at_step
        // counts from 1.
        if (options.format == ReportFormat::Json) {
            results.push_back({{"run", name},
                               {"steps", StepLines(steps)},
                               {"check", failure ? nlohmann::ordered_json(gauge_host::CheckId(failure->check)) : nlohmann::ordered_json(nullptr)},
                               {"reason", failure ? nlohmann::ordered_json(failure->reason) : nlohmann::ordered_json(nullptr)},
                               {"at_step", failure ? nlohmann::ordered_json(failure->action + 1) : nlohmann::ordered_json(nullptr)}});
            continue;
        }
        std::cout << name << ":\n";
        for (std::size_t step = 0; step < steps.size(); ++step) std::cout << "  " << step + 1 << ". " << gauge_host::StepText(steps[step]) << "\n";
        if (failure)
            std::cout << "fails " << gauge_host::CheckId(failure->check) << " at step " << failure->action + 1 << ": " << failure->reason << "\n";
        else
            std::cout << "keeps every rule\n";
    }
    if (options.format == ReportFormat::Json) std::cout << results.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    if (!options.trace_path.empty()) gauge_host::CloseTrace(options.trace_path, "gauge_preview");
    return status;
}

}  // namespace

// A reproduced seed or step files take precedence over jobs and seed.
int Fuzz(const FuzzOptions& options) {
    if (options.reproduce || !options.replay_files.empty()) return RunAlone(options);
    // Without --seed, the clock in microseconds is the seed. The report prints it so the run can
    // be repeated.
    const std::uint64_t seed = options.seed ? *options.seed : static_cast<std::uint64_t>(gauge_host::TraceClock() * 1e6);
    if (options.jobs > 1) return FuzzInProcesses(options, seed);

    const double started = gauge_host::TraceClock();
    gauge_host::GuardedCommand sessions;
    // Sets the run-wide fields in shared memory before the first worker starts.
    sessions.prepare = [&](std::span<unsigned char> memory) {
        FuzzShare& share = ShareOf(memory);
        share.run_seed = seed;
        share.started = started;
        share.deadline = options.duration_seconds > 0 ? started + options.duration_seconds : 0;
    };
    sessions.run = [&](const gauge_host::WorkerStart& start) {
        return RunTellingRefusals(options.module, [&] { return RunSessions(options, ShareOf(start.share)); });
    };
    // A session during which the module brought the worker down is a finding; the next worker
    // goes on with the sessions after it.
    std::vector<std::pair<std::uint64_t, std::string>> crashes;  // session seed, the guard's line
    std::vector<std::size_t> crash_actions;
    gauge_host::FuzzTarget target;
    sessions.on_worker_down = [&](const gauge_host::WorkerDown& down) {
        FuzzShare& share = ShareOf(down.share);
        // A worker that comes down outside a session, such as while loading the module, stops the
        // run instead of starting another worker.
        if (!share.running) return gauge_host::AfterWorkerDown::Stop;
        share.running = 0;
        // Captured at each crash for regenerating crashed sessions in finish.
        target = TargetOf(share);
        const std::string prefix = options.module + ": ";
        // Strips a leading "MODULE: " from the guard's line, so the report does not repeat the
        // path.
        crashes.push_back({share.running_seed, down.verdict.rfind(prefix, 0) == 0 ? down.verdict.substr(prefix.size()) : down.verdict});
        crash_actions.push_back(share.running_action);
        // Counts the crashed session as done and moves past it, so the next worker does not run it
        // again.
        ++share.next_index;
        ++share.sessions_done;
        return gauge_host::AfterWorkerDown::RunAgain;
    };
    // In the parent, once the workers are done: each crash is shrunk by replaying shorter
    // sequences, each in a worker of its own, and the findings are reported.
    sessions.finish = [&](int status, std::span<const unsigned char> memory) {
        // A failed run returns its status without a report.
        if (status != 0) return status;
        const FuzzShare& share = *reinterpret_cast<const FuzzShare*>(memory.data());
        FuzzReport report;
        report.seed = seed;
        report.sessions = share.sessions_done;
        report.actions = share.actions_done;
        report.findings.assign(share.findings, share.findings + share.finding_count);
        // A crash joins a known crash in the same routine, whether the worker found it or an
        // earlier crash did. Only new routines are shrunk.
        for (std::size_t i = 0; i < crashes.size(); ++i) {
            const auto& [crash_seed, verdict] = crashes[i];
            const auto known = std::find_if(report.findings.begin(), report.findings.end(), [&](const SharedFinding& finding) {
                return finding.crashed && RoutineOf(finding.reason) == RoutineOf(verdict);
            });
            if (known != report.findings.end()) {
                ++known->sessions;
                continue;
            }
            // When the findings are full, a new crash is dropped, though later repeats of known
            // ones are still counted.
            if (report.findings.size() == kMostFindings) continue;
            int replays = 0;
            const std::vector<Action> shrunk =
                gauge_host::ShrinkSession(gauge_host::GenerateSession(crash_seed, target), crash_actions[i], [&](const std::vector<Action>& candidate) {
                    // Past kMostCrashReplays, the check returns false without running a worker, so
                    // ShrinkSession keeps the shortest steps it has by then.
                    return ++replays <= kMostCrashReplays && CrashesTheSameWay(options, sessions, candidate, verdict);
                });
            SharedFinding finding{};
            finding.seed = crash_seed;
            finding.sessions = 1;
            finding.crashed = 1;
            CopyText(finding.reason, sizeof finding.reason, verdict);
            finding.step_count = static_cast<std::uint16_t>(std::min(shrunk.size(), kMostSteps));
            std::copy(shrunk.begin(), shrunk.begin() + finding.step_count, finding.steps);
            report.findings.push_back(finding);
        }
        // Measured in the parent, so the time spent shrinking crashes is counted too.
        report.seconds = gauge_host::TraceClock() - started;
        return Report(options, report);
    };
    return gauge_host::RunGuarded("gauge_preview", options.module, options.time_limit_seconds, sessions);
}

}  // namespace gauge_preview
