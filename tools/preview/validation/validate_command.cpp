#include "tools/preview/validation/validate_command.h"

#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>

#include "host/trace/call_trace.h"
#include "host/checks/check_log.h"
#include "host/checks/check_run.h"
#include "host/loading/module_library.h"
#include "host/core/module_activity.h"
#include "host/guard/process_guard.h"
#include "host/session/recording_host.h"
#include "tools/preview/validation/sha256.h"

namespace gauge_preview {

namespace {

using gauge_host::Check;
using gauge_host::CheckInProgress;
using gauge_host::CheckLog;
using gauge_host::CheckResult;

// In the worker: each check's start and result go to the log the parent reads.
class LogWriter : public gauge_host::CheckRunObserver {
public:
    LogWriter(CheckLog& log, std::uint32_t module_index) : log_(log), module_index_(module_index) {}

    void Starting(Check check) override {
        log_.SetInProgress(CheckInProgress{module_index_, check});
        gauge_host::ReportProgress();
    }

    // The check retried in the other convention gets the crash that made it retry among its
    // reasons; the checks after it are taken in the host's convention again.
    void Finished(const CheckResult& result) override {
        const auto retried = log_.Retried();
        if (retried && retried->module_index == module_index_ && retried->check == result.check) {
            CheckResult retried_result = result;
            retried_result.outcome = gauge_host::Outcome::Fail;
            retried_result.reasons.push_back(log_.RetriedCrash());
            log_.Append(module_index_, retried_result);
            log_.SetRetried(std::nullopt);
            gauge_host::TakeServiceCallsIn(gauge_host::ServiceConvention::Host);
        } else {
            log_.Append(module_index_, result);
        }
        log_.SetInProgress(std::nullopt);
    }

private:
    CheckLog& log_;
    std::uint32_t module_index_;
};

std::function<bool(const gauge_host::CheckInfo&)> Selection(const ValidateOptions& options) {
    std::vector<std::regex> includes, excludes;
    for (const std::string& pattern : options.includes) includes.emplace_back(pattern);
    for (const std::string& pattern : options.excludes) excludes.emplace_back(pattern);
    return [includes, excludes](const gauge_host::CheckInfo& info) {
        const auto matches = [&](const std::regex& pattern) { return std::regex_search(info.id, pattern); };
        if (!includes.empty() && std::none_of(includes.begin(), includes.end(), matches)) return false;
        return std::none_of(excludes.begin(), excludes.end(), matches);
    };
}

// A verdict names the module; the report already does.
std::string WithoutPath(const std::string& verdict, const std::string& path) {
    const std::string prefix = path + ": ";
    return verdict.rfind(prefix, 0) == 0 ? verdict.substr(prefix.size()) : verdict;
}

void WriteReport(const ValidateOptions& options, const std::vector<ModuleReport>& reports, std::ostream& out) {
    switch (options.format) {
        case ReportFormat::Text: WriteTextReport(out, reports); break;
        case ReportFormat::Json: WriteJsonReport(out, reports, options.strict); break;
        case ReportFormat::Junit: WriteJunitReport(out, reports, options.strict); break;
    }
}

}  // namespace

int Validate(const ValidateOptions& options) {
    if (options.list) {
        WriteCheckList(std::cout);
        return 0;
    }
    const auto selection = Selection(options);
    // The name the crash guard's lines begin with, which the report leaves out: it names the module.
    const std::string guard_name = options.modules.size() == 1 ? options.modules.front() : std::string("validate");
    gauge_host::GuardedCommand command;
    command.run = [&](const gauge_host::WorkerStart& start) {
        // A module stays loaded until the worker ends, as a host keeps its panel's gauges.
        gauge_host::KeepModulesLoadedUntilExit();
        if (!options.trace_path.empty()) gauge_host::TraceTo(options.trace_path);
        CheckLog log(start.share);
        if (start.retrying_in_other_convention) gauge_host::TakeServiceCallsIn(gauge_host::ServiceConvention::Other);
        for (std::uint32_t index = 0; index < options.modules.size(); ++index) {
            try {
                gauge_host::CheckRun run(options.modules[index], {.reported = selection,
                                                                  .last_phase = gauge_host::CheckPhase::Behaviour,
                                                                  .kept_gauge = std::nullopt,
                                                                  .behaviour = {.call_budget_seconds = options.call_budget_ms / 1000}});
                LogWriter writer(log, index);
                run.Run(log.Results(index), &writer);
                log.AppendTimes(index, run.call_times());
            } catch (const std::exception& error) {
                std::cerr << "gauge_preview: " << options.modules[index] << ": " << error.what() << "\n";
                return 1;
            }
        }
        return 0;
    };
    // The check the worker was making when it came down fails with the one line about it; a crash
    // in the module's own code while it installs or drives a gauge is first run once more with the
    // service calls taken in the other calling convention, to tell whether that is the cause.
    std::size_t restarts = 0;
    const std::size_t most_restarts = 2 * gauge_host::Checks().size() * options.modules.size();
    command.on_worker_down = [&](const gauge_host::WorkerDown& down) {
        CheckLog log(down.share);
        const auto at = log.InProgress();
        if (!at || ++restarts > most_restarts) return gauge_host::AfterWorkerDown::Stop;
        const std::string verdict = WithoutPath(down.verdict, guard_name);
        const auto retried = log.Retried();
        const bool retrying_this = down.was_retry && retried && retried->module_index == at->module_index && retried->check == at->check;
        if (down.came_down_in_module && !retrying_this && gauge_host::Info(at->check).phase >= gauge_host::CheckPhase::Install) {
            log.SetRetried(at, verdict);
            return gauge_host::AfterWorkerDown::RunAgainInOtherConvention;
        }
        log.Append(at->module_index, {at->check, gauge_host::Outcome::Fail, {retrying_this ? log.RetriedCrash() : verdict}, 0, true});
        log.SetInProgress(std::nullopt);
        log.SetRetried(std::nullopt);
        return gauge_host::AfterWorkerDown::RunAgain;
    };
    if (!options.trace_path.empty())
        command.prepare = [&](std::span<unsigned char>) { gauge_host::StartTrace(options.trace_path); };
    command.finish = [&](int status, std::span<const unsigned char> share) {
        if (!options.trace_path.empty()) gauge_host::CloseTrace(options.trace_path, "gauge_preview");
        if (status != 0) return status;
        const CheckLog log(std::span<unsigned char>(const_cast<unsigned char*>(share.data()), share.size()));
        std::vector<ModuleReport> reports;
        bool failed = false;
        for (std::uint32_t index = 0; index < options.modules.size(); ++index) {
            ModuleReport report{options.modules[index], FileSha256(options.modules[index]), {}, log.Times(index)};
            for (CheckResult& result : log.Results(index))
                if (selection(gauge_host::Info(result.check))) report.results.push_back(std::move(result));
            failed = failed || Failed(report, options.strict);
            reports.push_back(std::move(report));
        }
        if (!PutReport(options.out_path, [&](std::ostream& out) { WriteReport(options, reports, out); })) return 1;
        return failed ? 1 : 0;
    };
    return gauge_host::RunGuarded("gauge_preview", guard_name, options.time_limit_seconds, command);
}

}  // namespace gauge_preview
