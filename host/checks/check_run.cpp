/*
 * Makes the registered checks of one module in registry order. Each is judged by its evaluate
 * function from what a CheckRun works out on first demand and then keeps: the file read, its
 * records and resources, the findings over them, the loaded module and its records, each gauge's
 * install, and the behaviour run. Run decides which checks are made, reuses results handed in,
 * skips those blocked by a failed blocking check or an unpassed prerequisite, and times the rest.
 * The Decide functions turn each kept product, or the error that stopped it, into a pass, warning,
 * failure or skip. InstallCheckedGauge runs the checks up to install for one gauge and hands on
 * its host and module.
 */
#include "host/checks/check_run.h"

#include <algorithm>

#include "host/checks/loaded_gauges.h"
#include "host/records/module_rules.h"
#include "host/session/module_threads.h"
#include "host/session/stray_service_calls.h"

namespace gauge_host {

// The mark a result is shown with: only a failure is in capitals, while OutcomeName gives every
// outcome in lower case. A value outside the enum gives an empty string.
const char* OutcomeMark(Outcome outcome) {
    switch (outcome) {
        case Outcome::Pass: return "pass";
        case Outcome::Fail: return "FAIL";
        case Outcome::Warn: return "warn";
        case Outcome::Skip: return "skip";
    }
    return "";
}

const char* OutcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Pass: return "pass";
        case Outcome::Fail: return "fail";
        case Outcome::Warn: return "warn";
        case Outcome::Skip: return "skip";
    }
    return "";
}

namespace {

// The check a check of this phase needs to have passed before it can be made: loading the module,
// installing the gauge.
std::optional<Check> Prerequisite(const CheckInfo& info) {
    // The prerequisite check itself is left out, or it would wait on its own result.
    if (info.phase == CheckPhase::Loaded && info.check != Check::LoadLoads) return Check::LoadLoads;
    if (info.phase == CheckPhase::Install && info.check != Check::InstallReturns) return Check::InstallReturns;
    return std::nullopt;
}

}  // namespace

CheckRun::CheckRun(std::string module_path, CheckPlan plan) : path_(std::move(module_path)), plan_(std::move(plan)) {}

// The kept host goes before the module it drives; a host of validate's kills its gauge as it goes.
CheckRun::~CheckRun() {
    // Installs left this host's gauge installed rather than killing it, so it is killed here while
    // the module is still loaded.
    if (kept_host_) kept_host_->Kill();
    kept_host_.reset();
}

// A result already in `earlier` for a check that runs is copied in as it stands and not made
// again.
void CheckRun::Run(const std::vector<CheckResult>& earlier, CheckRunObserver* observer) {
    // With no filter in the plan, every check is reported.
    const auto reported = [&](const CheckInfo& info) { return !plan_.reported || plan_.reported(info); };
    // A check left out of the report runs where it blocks a reported one of its phase or a later one.
    std::optional<CheckPhase> last_reported;
    // Gives the phase of the last reported check, in registry order, no later than the plan's last
    // phase.
    for (const CheckInfo& info : Checks())
        if (info.phase <= plan_.last_phase && reported(info)) last_reported = info.phase;
    // With no check reported, nothing runs and results_ stays empty.
    if (!last_reported) return;
    // A check runs if its phase is no later than that one and it is either reported or blocking.
    // An unreported blocking load check therefore still runs when an install check is reported, so
    // the later checks have its result to go by.
    const auto runs = [&](const CheckInfo& info) { return info.phase <= *last_reported && (reported(info) || info.severity == CheckSeverity::Blocking); };
    // The behaviour run makes what the checks to be made need, and no more.
    for (const CheckInfo& info : Checks())
        if (runs(info)) behaviour_needs_ |= info.needs;

    // The needs of every check that runs were joined before the first check is made, since the
    // behaviour run is built once with them. The loop stops at the first check past the last
    // reported phase, or once the kept gauge proves unknown.
    for (const CheckInfo& info : Checks()) {
        if (info.phase > *last_reported || unknown_gauge_) break;
        if (!runs(info)) continue;
        const auto made = std::find_if(earlier.begin(), earlier.end(), [&](const CheckResult& result) { return result.check == info.check; });
        if (made != earlier.end()) {
            results_.push_back(*made);
            continue;
        }
        CheckResult result{info.check, Outcome::Pass, {}, 0, false};
        // A skipped check is not timed, and the observer gets only Finished for it, not Starting.
        if (auto why = WhyNotRun(info)) {
            result.outcome = Outcome::Skip;
            result.reasons = {*why};
        } else {
            if (observer != nullptr) observer->Starting(info.check);
            const auto started = std::chrono::steady_clock::now();
            Evaluation evaluation = info.evaluate(*this, info);
            // Only the evaluate call is timed, in wall-clock seconds.
            result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            result.outcome = evaluation.outcome;
            result.reasons = std::move(evaluation.reasons);
        }
        // Decide::Loads sets the unknown gauge during its evaluate; that check's result is then
        // dropped and the run ends, leaving unknown_gauge() to say why.
        if (unknown_gauge_) break;
        results_.push_back(result);
        if (observer != nullptr) observer->Finished(result);
    }
}

// Unreported checks that ran only because they are blocking are left out here, but they stay in
// results_.
std::vector<CheckResult> CheckRun::ReportedResults() const {
    std::vector<CheckResult> reported;
    for (const CheckResult& result : results_)
        if (!plan_.reported || plan_.reported(Info(result.check))) reported.push_back(result);
    return reported;
}

// Blocked as soon as any blocking check has failed, in any phase.
bool CheckRun::blocked() const {
    return std::any_of(results_.begin(), results_.end(), [](const CheckResult& result) {
        return result.outcome == Outcome::Fail && Info(result.check).severity == CheckSeverity::Blocking;
    });
}

std::optional<std::string> CheckRun::WhyNotRun(const CheckInfo& info) const {
    for (const CheckResult& result : results_) {
        const CheckInfo& made = Info(result.check);
        // Only a blocking failure in an earlier phase skips a check; a blocking failure in the
        // same phase leaves the rest of that phase to run.
        if (made.phase < info.phase && made.severity == CheckSeverity::Blocking && result.outcome == Outcome::Fail)
            return std::string("not run: ") + made.id + " failed, and every later phase needs it to pass";
    }
    // The sweep is made by the first check that needs it: where that brought the host down, the
    // sweep would again.
    if (info.evaluate == &Decide::Sweep)
        for (const CheckResult& result : results_)
            if (result.brought_host_down && Info(result.check).evaluate == &Decide::Sweep)
                return std::string("not run: the sweep that makes it brought the host down in ") + CheckId(result.check);
    // The prerequisite must pass: a warning or skip for it, or no result for it at all, skips this
    // check as well.
    if (const auto needed = Prerequisite(info)) {
        const auto made = std::find_if(results_.begin(), results_.end(), [&](const CheckResult& result) { return result.check == *needed; });
        if (made == results_.end() || made->outcome != Outcome::Pass)
            return std::string("not run: it needs ") + CheckId(*needed) + " to pass";
    }
    return std::nullopt;
}

// After Load, the file has moved into the module, so it is reached through the module from then
// on; the result is null when the file was never read or could not be.
const ModuleFile* CheckRun::file() const {
    if (module_) return &module_->file();
    return file_ ? &*file_ : nullptr;
}

// Read once: a failure is kept in file_error_, and also in load_error_ if it is the first error,
// and later calls return null without reading again.
const ModuleFile* CheckRun::ReadFile() {
    if (!file_read_) {
        file_read_ = true;
        try {
            file_.emplace(ModuleFile::Read(path_));
        } catch (const ModuleLoadError& error) {
            file_error_ = error;
            if (!load_error_) load_error_ = error;
        }
    }
    return file();
}

// Records are read once from the file image, at the addresses of its Linkage and ImportTable
// exports. A ModuleLoadError from either step leaves no records, and the error is kept as
// load_error_ if it is the first.
const ModuleRecords* CheckRun::FileRecords() {
    if (!records_read_) {
        records_read_ = true;
        const ModuleFile* file = ReadFile();
        if (file == nullptr) return nullptr;
        try {
            RequireGaugeExports(*file);
            file_records_.emplace(ReadModuleRecords(file->image(), file->ExportAddress("Linkage"), file->ExportAddress("ImportTable")));
        } catch (const ModuleLoadError& error) {
            // No gauge module at all: the one line a command gives for it.
            if (!load_error_) load_error_ = error;
        }
    }
    return file_records();
}

// Read once, and only where the file could be read; a failure is kept in resources_error_, where
// ResourcesReadable finds it.
const ModuleResources* CheckRun::Resources() {
    if (!resources_read_) {
        resources_read_ = true;
        if (const ModuleFile* file = ReadFile()) {
            try {
                resources_.emplace(*file);
            } catch (const ModuleLoadError& error) {
                resources_error_ = error;
                if (!load_error_) load_error_ = error;
            }
        }
    }
    return resources();
}

// Made once and kept: export findings first, then relocations, then the records' own problems,
// then bitmap and version findings, the last two only where records and resources are both read.
// With no records, exports are judged against empty ones. With no file it returns null and keeps
// nothing, so a later call tries again.
const Findings* CheckRun::FileFindings() {
    if (!file_findings_) {
        const ModuleFile* file = ReadFile();
        if (file == nullptr) return nullptr;
        const ModuleRecords* records = FileRecords();
        Findings findings = ExportFindings(*file, records != nullptr ? *records : ModuleRecords{});
        for (Finding& finding : RelocationFindings(*file)) findings.push_back(std::move(finding));
        if (records != nullptr) {
            findings.insert(findings.end(), records->problems.begin(), records->problems.end());
            if (const ModuleResources* resources = Resources()) {
                for (Finding& finding : BitmapFindings(*records, *resources)) findings.push_back(std::move(finding));
                for (Finding& finding : VersionFindings(*resources)) findings.push_back(std::move(finding));
            }
        }
        file_findings_ = std::move(findings);
    }
    return &*file_findings_;
}

// Tried once. A kept gauge that the records do not name sets unknown_gauge_ and loads nothing.
// Otherwise the file read earlier is moved into the new ModuleLibrary and file_ is emptied.
ModuleLibrary* CheckRun::Load() {
    if (!load_tried_) {
        load_tried_ = true;
        const ModuleRecords* records = FileRecords();
        if (plan_.kept_gauge && records != nullptr && records->Find(*plan_.kept_gauge) == nullptr) {
            unknown_gauge_ = records->UnknownGaugeLine(*plan_.kept_gauge);
            return nullptr;
        }
        if (!file_) return nullptr;
        // The service calls the module makes outside the host's calls are told of this module alone.
        ForgetStrayServiceCalls();
        try {
            module_ = std::make_unique<ModuleLibrary>(std::move(*file_));
            file_.reset();
        } catch (const ModuleLoadError& error) {
            module_error_ = error;
            if (!load_error_) load_error_ = error;
        }
    }
    return module_.get();
}

const ModuleRecords* CheckRun::LoadedRecords() {
    // Read from the loaded image once per load: Reload empties it, so the next call reads the new
    // image.
    if (!loaded_records_ && Load() != nullptr)
        loaded_records_.emplace(ReadLoadedRecords(*module_));
    return loaded_records_ ? &*loaded_records_ : nullptr;
}

// Installs each gauge in turn as a host does, and notes what the install routine handed over;
// validate kills each gauge again, a command keeps its own installed.
const std::vector<InstallObservation>& CheckRun::Installs() {
    if (installed_) return installs_;
    installed_ = true;
    const ModuleRecords* records = LoadedRecords();
    if (records == nullptr) return installs_;
    for (const GaugeRecords& gauge : records->gauges) {
        if (plan_.kept_gauge && &gauge != records->Find(*plan_.kept_gauge)) continue;
        // Each gauge gets its own recording host, over the gauge header that lies at
        // header_address in the loaded image.
        auto host = std::make_unique<RecordingHost>(*module_, *reinterpret_cast<GaugeHeader*>(gauge.header_address));
        host->WatchModuleThreads();
        host->Install();
        InstallObservation observation{gauge.name, gauge.header_address, host->contract_breaks(), std::nullopt};
        // The mouse list is walked, and its tiling judged, only where the install registered mouse
        // areas.
        if (host->registered_mouse_areas() != nullptr) {
            observation.mouse_list = host->WalkRegisteredMouseList();
            for (Finding& finding : TilingFindings(*observation.mouse_list)) observation.findings.push_back(std::move(finding));
        }
        installs_.push_back(std::move(observation));
        // The kept gauge's host stays installed for the caller and the loop ends there; every
        // other host is killed before the next gauge is installed.
        if (plan_.kept_gauge) {
            kept_host_ = std::move(host);
            break;
        }
        host->Kill();
    }
    return installs_;
}

// Only findings of this check count; any one of them gives a warning for a warning-severity check
// and a failure for any other.
Evaluation Decide::FromFindings(const CheckInfo& info, const Findings& findings) {
    std::vector<std::string> reasons = FindingsOf(findings, info.check);
    if (reasons.empty()) return {Outcome::Pass, {}};
    return {info.severity == CheckSeverity::Warning ? Outcome::Warn : Outcome::Fail, std::move(reasons)};
}

// File reading stops at one check, which fails with the error's text; checks that run before it
// pass, and later ones skip. If reading stopped at the third structure check, the first two pass.
Evaluation Decide::FileStructure(CheckRun& run, const CheckInfo& info) {
    if (run.ReadFile() != nullptr) return {Outcome::Pass, {}};
    const Check stopped_at = run.file_error_->check;
    if (info.check == stopped_at) return {Outcome::Fail, {run.file_error_->what()}};
    if (RunsBefore(info.check, stopped_at)) return {Outcome::Pass, {}};
    return {Outcome::Skip, {std::string("not run: reading the file stopped at ") + CheckId(stopped_at)}};
}

namespace {

// Why a rule over the file cannot be judged: the file cannot be read.
std::optional<Evaluation> FileUnread(const ModuleFile* file, const std::optional<ModuleLoadError>& error) {
    if (file != nullptr) return std::nullopt;
    return Evaluation{Outcome::Skip, {std::string("not run: the file cannot be read: ") + error->what()}};
}

// Given where the file reads but yields no records.
const Evaluation kNoRecords{Outcome::Skip, {"not run: the module does not export both Linkage and ImportTable"}};

}  // namespace

// Each library the loader does not find is its own reason, and any one of them fails the check.
Evaluation Decide::LibrariesFound(CheckRun& run, const CheckInfo&) {
    const ModuleFile* file = run.ReadFile();
    if (auto unread = FileUnread(file, run.file_error_)) return *unread;
    std::vector<std::string> reasons;
    for (const std::string& library : LibrariesNotFound(*file))
        reasons.push_back("it needs the library " + library + ", which the loader does not find beside the module or "
                          "among the system's libraries");
    return {reasons.empty() ? Outcome::Pass : Outcome::Fail, reasons};
}

// A file rule needs only the file. A record rule also needs the records, and a resource rule needs
// the resources too; each skips with its own line where something is missing.
Evaluation Decide::FileRule(CheckRun& run, const CheckInfo& info) {
    if (auto unread = FileUnread(run.ReadFile(), run.file_error_)) return *unread;
    return FromFindings(info, *run.FileFindings());
}

Evaluation Decide::RecordRule(CheckRun& run, const CheckInfo& info) {
    if (auto unread = FileUnread(run.ReadFile(), run.file_error_)) return *unread;
    if (run.FileRecords() == nullptr) return kNoRecords;
    return FromFindings(info, *run.FileFindings());
}

Evaluation Decide::ResourcesReadable(CheckRun& run, const CheckInfo&) {
    if (auto unread = FileUnread(run.ReadFile(), run.file_error_)) return *unread;
    run.Resources();
    // Resources() keeps its error rather than throwing, so the error is read from
    // resources_error_.
    if (run.resources_error_) return {Outcome::Fail, {run.resources_error_->what()}};
    return {Outcome::Pass, {}};
}

Evaluation Decide::ResourceRule(CheckRun& run, const CheckInfo& info) {
    if (auto unread = FileUnread(run.ReadFile(), run.file_error_)) return *unread;
    if (run.FileRecords() == nullptr) return kNoRecords;
    if (run.Resources() == nullptr) return {Outcome::Skip, {"not run: its resources cannot be read"}};
    return FromFindings(info, *run.FileFindings());
}

Evaluation Decide::Loads(CheckRun& run, const CheckInfo& info) {
    const ModuleRecords* records = run.FileRecords();
    // For an unknown kept gauge, Load is still called for the line it leaves in unknown_gauge_,
    // and Run drops the skip returned here.
    if (records != nullptr && run.plan_.kept_gauge && records->Find(*run.plan_.kept_gauge) == nullptr) {
        run.Load();  // names the gauges there are, and loads nothing
        return {Outcome::Skip, {}};
    }
    return Loading(run, info);
}

// Shared by the load checks. The error names the check loading stopped at, which fails; earlier
// checks pass and later ones skip. With no module and no error, loading was never made, as where
// the file did not read or the kept gauge is unknown.
Evaluation Decide::Loading(CheckRun& run, const CheckInfo& info) {
    if (run.Load() != nullptr) return {Outcome::Pass, {}};
    if (!run.module_error_) return {Outcome::Skip, {"not run: the module was not loaded"}};
    if (run.module_error_->check == info.check) return {Outcome::Fail, {run.module_error_->what()}};
    return {RunsBefore(info.check, run.module_error_->check) ? Outcome::Pass : Outcome::Skip, {}};
}

Evaluation Decide::RecordsInPlace(CheckRun& run, const CheckInfo&) {
    const ModuleRecords* records = run.LoadedRecords();
    if (records == nullptr) return {Outcome::Skip, {"not run: the module was not loaded"}};
    std::vector<std::string> reasons;
    // Every problem in the loaded records fails this one check, each line led by the id of the
    // check it belongs to.
    for (const Finding& problem : records->problems) reasons.push_back(std::string(CheckId(problem.check)) + ": " + problem.text);
    return {reasons.empty() ? Outcome::Pass : Outcome::Fail, reasons};
}

Evaluation Decide::LoadProcessState(CheckRun& run, const CheckInfo& info) {
    if (run.Load() == nullptr) return {Outcome::Skip, {"not run: the module was not loaded"}};
    // Judged on the process changes the loaded module kept from loading.
    return FromFindings(info, run.module_->process_changes());
}

Evaluation Decide::UnloadProcessState(CheckRun& run, const CheckInfo& info) {
    // Not judged while a thread of the module runs. unload_changes_ is filled by CheckRun::Reload
    // and read here after the behaviour run's Reloaded().
    if (auto skipped = SkippedWhileModuleThreadsRun(run)) return *skipped;
    run.Behaviour().Reloaded();
    return FromFindings(info, run.unload_changes_);
}

Evaluation Decide::Install(CheckRun& run, const CheckInfo& info) {
    Findings findings;
    const std::vector<InstallObservation>& installs = run.Installs();
    for (const InstallObservation& observation : installs) {
        // Gauge names lead each finding only where there is more than one gauge to tell apart.
        const std::string prefix = installs.size() > 1 ? "gauge \"" + PrintableText(observation.gauge_name) + "\": " : "";
        for (const Finding& finding : observation.findings) findings.push_back({finding.check, prefix + finding.text});
    }
    return FromFindings(info, findings);
}

// The sweep's findings come from the behaviour run, which is built on first use.
Evaluation Decide::Sweep(CheckRun& run, const CheckInfo& info) { return FromFindings(info, run.Behaviour().SweepFindings()); }

// Unloads the module, keeps what unloading changed in the process, then loads a fresh copy read
// from the path. Assigning module_ destroys the old library, so references to it held elsewhere
// must not be used afterwards; loaded_records_ is emptied so the records are read again.
ModuleLibrary& CheckRun::Reload() {
    module_->Unload();
    unload_changes_ = module_->process_changes();
    module_ = std::make_unique<ModuleLibrary>(ModuleFile::Read(path_));
    loaded_records_.reset();
    return *module_;
}

// Gives a skip while any thread the module started still runs in its image, since unloading would
// take that code away; otherwise gives nothing.
std::optional<Evaluation> Decide::SkippedWhileModuleThreadsRun(CheckRun& run) {
    run.Behaviour();  // its first installs, where a module may start a thread
    if (ModuleThreadsRunning(run.module_->image(), true).empty()) return std::nullopt;
    return Evaluation{Outcome::Skip, {std::string("not run: a thread the module started is still running (") +
                                      CheckId(Check::LifecycleThreadsEnd) + "), in the code unloading would remove"}};
}

Evaluation Decide::Reload(CheckRun& run, const CheckInfo& info) {
    if (auto skipped = SkippedWhileModuleThreadsRun(run)) return *skipped;
    // Made like the other sequences once no module thread runs.
    return Sequence<&BehaviourRun::Reload>(run, info);
}

// Built once, and needs a loaded module, as it dereferences Load(). The reload callback goes
// through CheckRun::Reload, so module_, unload_changes_ and loaded_records_ follow each reload.
BehaviourRun& CheckRun::Behaviour() {
    if (behaviour_) return *behaviour_;
    // The install phase's hosts drove the module first: what they found is the behaviour run's too.
    Findings install_findings;
    // Only installs already made count; Installs is not called here.
    for (const InstallObservation& observation : installs_)
        install_findings.insert(install_findings.end(), observation.findings.begin(), observation.findings.end());
    behaviour_ = std::make_unique<BehaviourRun>(
        *Load(),
        [this]() -> ModuleLibrary& { return Reload(); },
        plan_.behaviour, behaviour_needs_, install_findings);
    return *behaviour_;
}

// Empty until a behaviour run has been built.
std::vector<RoutineTimes> CheckRun::call_times() const { return behaviour_ ? behaviour_->Times() : std::vector<RoutineTimes>{}; }

// Runs every check up to the install phase for the named gauge. It throws where the gauge is
// unknown or any blocking check failed: the loader's error where the run has one, else every
// blocking failure as "id: reason" lines. Otherwise the kept host and module are taken out of the
// run, so they outlive it.
InstalledGauge InstallCheckedGauge(const std::string& module_path, const std::string& gauge_name) {
    CheckRun run(module_path, {.reported = nullptr, .last_phase = CheckPhase::Install, .kept_gauge = gauge_name, .behaviour = {}});
    run.Run();
    if (run.unknown_gauge()) throw std::runtime_error(*run.unknown_gauge());
    std::vector<std::string> failures;
    for (const CheckResult& result : run.results())
        if (result.outcome == Outcome::Fail && Info(result.check).severity == CheckSeverity::Blocking)
            for (const std::string& reason : result.reasons) failures.push_back(std::string(CheckId(result.check)) + ": " + reason);
    // A file that is no gauge module the loader can take gets the loader's one line.
    if (run.load_error() && !failures.empty()) throw *run.load_error();
    if (!failures.empty()) throw ModuleCheckFailure(failures);
    InstalledGauge installed;
    installed.gauge_name = run.installs().front().gauge_name;
    installed.host = run.TakeHost();
    installed.module = run.TakeModule();
    return installed;
}

}  // namespace gauge_host
