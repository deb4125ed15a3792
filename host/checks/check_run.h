// Running the registry's checks on one module, in phase order: the file before the system loader
// sees it, the module once loaded, what each gauge's install routine hands over, and the gauge
// driven through its life. Each phase builds on what the ones before it found: a blocking check
// that fails keeps every later phase from running, and those checks are reported as skipped with
// the reason. `validate` reports every result; `inspect` adds what the host saw; every other
// command runs the checks up to the install of its gauge, and installs it only where none of the
// blocking ones failed.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/checks/behaviour_checks.h"
#include "host/checks/check_result.h"
#include "host/checks/check_table.h"
#include "host/core/check_registry.h"
#include "host/file/module_file.h"
#include "host/loading/module_library.h"
#include "host/records/module_records.h"
#include "host/file/module_resources.h"
#include "host/records/mouse_list.h"
#include "host/session/recording_host.h"

namespace gauge_host {

// "pass", "FAIL", "warn", "skip": how the text report marks each result.
const char* OutcomeMark(Outcome outcome);
// "pass", "fail", "warn", "skip": how the JSON report names it.
const char* OutcomeName(Outcome outcome);

// How a row decided its check.
struct Evaluation {
    Outcome outcome;
    std::vector<std::string> reasons;
};

// Which checks a run makes, and on which gauges.
struct CheckPlan {
    // The checks to report (null: all). A check left out still runs where a reported one of a
    // later phase needs it: no phase runs past a blocking check that failed, reported or not.
    std::function<bool(const CheckInfo&)> reported;
    CheckPhase last_phase = CheckPhase::Behaviour;
    // The gauge a command works on, installed and left installed for it (empty: the first).
    // Without one, each gauge of the module is installed and killed in turn.
    std::optional<std::string> kept_gauge;
    BehaviourOptions behaviour;
};

// Told as the run goes. The crash guard's worker keeps both where its parent reads them, so that
// a check that brings the host down fails alone and the run goes on after it.
class CheckRunObserver {
public:
    virtual ~CheckRunObserver() = default;
    virtual void Starting(Check check) = 0;
    virtual void Finished(const CheckResult& result) = 0;
};

// What installing one gauge showed the host.
struct InstallObservation {
    std::string gauge_name;
    std::uintptr_t header = 0;
    Findings findings;                          // every contract the install broke
    std::optional<MouseListWalk> mouse_list;    // the list it registered, where it registered one
};

class CheckRun {
public:
    CheckRun(std::string module_path, CheckPlan plan);
    ~CheckRun();
    CheckRun(const CheckRun&) = delete;
    CheckRun& operator=(const CheckRun&) = delete;

    // Runs the checks in order. The results in `earlier` were made by a worker before this one
    // (which came down after them) and count as made here.
    void Run(const std::vector<CheckResult>& earlier = {}, CheckRunObserver* observer = nullptr);

    // Every result made or taken, in registry order, and those the plan reports.
    const std::vector<CheckResult>& results() const { return results_; }
    std::vector<CheckResult> ReportedResults() const;
    // Whether a blocking check failed; where the file is no gauge module the loader can take, the
    // one line that says so (as the host's loader and file checks word it).
    bool blocked() const;
    const std::optional<ModuleLoadError>& load_error() const { return load_error_; }
    // Set where the plan keeps a gauge that the module does not have: the line that names the ones
    // it has. Nothing is loaded then.
    const std::optional<std::string>& unknown_gauge() const { return unknown_gauge_; }

    // What the checks saw, for a report; null where that stage was not reached.
    const std::string& path() const { return path_; }
    const ModuleFile* file() const;
    const ModuleResources* resources() const { return resources_ ? &*resources_ : nullptr; }
    const ModuleRecords* file_records() const { return file_records_ ? &*file_records_ : nullptr; }
    const std::vector<InstallObservation>& installs() const { return installs_; }
    // What the calls into the module took, per routine, over the behaviour checks made here.
    std::vector<RoutineTimes> call_times() const;

    // The loaded module and the host that installed the kept gauge, handed over to the command.
    std::unique_ptr<ModuleLibrary> TakeModule() { return std::move(module_); }
    std::unique_ptr<RecordingHost> TakeHost() { return std::move(kept_host_); }

private:
    friend struct Decide;
    std::optional<std::string> WhyNotRun(const CheckInfo& info) const;

    // The stages the checks look at, each made once, when a check first needs it.
    const ModuleFile* ReadFile();
    const ModuleRecords* FileRecords();
    const ModuleResources* Resources();
    const Findings* FileFindings();
    ModuleLibrary* Load();
    const ModuleRecords* LoadedRecords();
    const std::vector<InstallObservation>& Installs();
    BehaviourRun& Behaviour();
    // Unloads the module and loads it again from its file, as a host that closes and opens a panel;
    // what the unload changed of the process is kept.
    ModuleLibrary& Reload();

    std::string path_;
    CheckPlan plan_;
    std::vector<CheckResult> results_;
    std::optional<ModuleLoadError> load_error_;
    std::optional<std::string> unknown_gauge_;

    bool file_read_ = false;
    std::optional<ModuleFile> file_;
    std::optional<ModuleLoadError> file_error_;
    bool records_read_ = false;
    std::optional<ModuleRecords> file_records_;
    bool resources_read_ = false;
    std::optional<ModuleResources> resources_;
    std::optional<ModuleLoadError> resources_error_;
    std::optional<Findings> file_findings_;
    bool load_tried_ = false;
    std::unique_ptr<ModuleLibrary> module_;
    std::optional<ModuleLoadError> module_error_;
    std::optional<ModuleRecords> loaded_records_;
    bool installed_ = false;
    std::vector<InstallObservation> installs_;
    std::unique_ptr<RecordingHost> kept_host_;
    std::uint8_t behaviour_needs_ = kNeedsNothing;  // of every check this run makes (RunNeeds)
    std::unique_ptr<BehaviourRun> behaviour_;
    Findings unload_changes_;  // of the latest Reload's unload
};

// How the rows decide their checks (check_table.cpp names them), each from the stage of the run
// it needs, made when a check first needs it.
struct Decide {
    // The file's structure, read in one pass that stops at the first fault: the check of that fault
    // fails, and what the pass had not reached yet is not known.
    static Evaluation FileStructure(CheckRun& run, const CheckInfo& info);
    static Evaluation LibrariesFound(CheckRun& run, const CheckInfo& info);
    // A rule over the file: its exports and relocations.
    static Evaluation FileRule(CheckRun& run, const CheckInfo& info);
    // A rule over the records the file's image holds.
    static Evaluation RecordRule(CheckRun& run, const CheckInfo& info);
    static Evaluation ResourcesReadable(CheckRun& run, const CheckInfo& info);
    // A rule over the resources the records name.
    static Evaluation ResourceRule(CheckRun& run, const CheckInfo& info);
    // The loader loads the module; a kept gauge the module does not have is named first.
    static Evaluation Loads(CheckRun& run, const CheckInfo& info);
    static Evaluation Loading(CheckRun& run, const CheckInfo& info);
    static Evaluation RecordsInPlace(CheckRun& run, const CheckInfo& info);
    // What the module's start-up code changed of the process as the loader loaded it.
    static Evaluation LoadProcessState(CheckRun& run, const CheckInfo& info);
    // What each gauge's install routine handed over.
    static Evaluation Install(CheckRun& run, const CheckInfo& info);
    // The findings of that check in the behaviour sweep.
    static Evaluation Sweep(CheckRun& run, const CheckInfo& info);
    // A sequence of the host's own: every finding of it is a finding of the check, naming the rule broken.
    template <Findings (BehaviourRun::*sequence)()>
    static Evaluation Sequence(CheckRun& run, const CheckInfo& info) {
        return FromFindings(info, AsFindingsOf(info.check, (run.Behaviour().*sequence)()));
    }
    // What the module's clean-up code changed of the process as the behaviour run's reload (the one
    // lifecycle.reload judges) unloaded it.
    static Evaluation UnloadProcessState(CheckRun& run, const CheckInfo& info);
    // The reload, which unloads the module: not while a thread of the module's still runs in it.
    static Evaluation Reload(CheckRun& run, const CheckInfo& info);
    static Evaluation FromFindings(const CheckInfo& info, const Findings& findings);
    // Unloading a module while a thread of its own still runs would remove the code under that
    // thread: the checks that unload it are skipped then, lifecycle.threads-end telling why.
    static std::optional<Evaluation> SkippedWhileModuleThreadsRun(CheckRun& run);
};

// The checks that keep the host from installing the gauge failed: one line per failure, "id: why".
struct ModuleCheckFailure : std::runtime_error {
    explicit ModuleCheckFailure(std::vector<std::string> failures)
        : std::runtime_error(failures.front()), lines(std::move(failures)) {}
    std::vector<std::string> lines;
};

// A gauge checked, loaded and installed, as every command but `inspect` and `validate` gets it.
struct InstalledGauge {
    std::unique_ptr<ModuleLibrary> module;
    std::unique_ptr<RecordingHost> host;
    std::string gauge_name;  // as the checked records read it
};

// Runs every check up to the install of the gauge named `gauge_name` (the first where empty) and
// hands the installed gauge over. Throws ModuleLoadError where the file is no gauge module the
// loader can take, ModuleCheckFailure where a blocking check fails, and std::runtime_error naming
// the gauges there are where none has that name.
InstalledGauge InstallCheckedGauge(const std::string& module_path, const std::string& gauge_name);

}  // namespace gauge_host
