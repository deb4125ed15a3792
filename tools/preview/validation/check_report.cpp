/*
 * Writes a validation run's results, one ModuleReport a module, as text, JSON or JUnit XML, lists
 * the known checks, and sends a report to a file or standard output. CountOf tallies each module's
 * outcomes and seconds, and Failed says whether a module fails; under strict a warning counts as a
 * failure in Failed, in the JSON passed flags and in the JUnit failures alike. PutReport builds
 * the whole text before it opens the file, and RunTellingRefusals turns the exceptions a command
 * throws into messages on standard error and status 1.
 */
#include "tools/preview/validation/check_report.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iomanip>
#include <nlohmann/json.hpp>
#include <sstream>

#include "gauge_version.h"
#include "host/core/text_format.h"

namespace gauge_preview {

namespace {

using gauge_host::CheckResult;
using gauge_host::Outcome;

// Outcome tallies and summed check seconds; the same struct also sums every module for the JUnit
// header.
struct Counts {
    int passed = 0, failed = 0, warned = 0, skipped = 0;
    double seconds = 0;
};

// Each of the four outcomes adds to its own count, and every result's seconds are summed whatever
// its outcome.
Counts CountOf(const ModuleReport& report) {
    Counts counts;
    for (const CheckResult& result : report.results) {
        counts.seconds += result.seconds;
        switch (result.outcome) {
            case Outcome::Pass: ++counts.passed; break;
            case Outcome::Fail: ++counts.failed; break;
            case Outcome::Warn: ++counts.warned; break;
            case Outcome::Skip: ++counts.skipped; break;
        }
    }
    return counts;
}

// The decimal count comes from the argument through %.*f: Fixed(0.0123, 6) is "0.012300".
std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Joined by newlines with none at the end; an empty list gives an empty text.
std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

}  // namespace

// Any failed result fails the module, and under strict any warning too; a module with no results
// does not fail.
bool Failed(const ModuleReport& report, bool strict) {
    return std::any_of(report.results.begin(), report.results.end(), [&](const CheckResult& result) {
        return result.outcome == Outcome::Fail || (strict && result.outcome == Outcome::Warn);
    });
}

void WriteResultLines(std::ostream& out, const std::vector<CheckResult>& results) {
    for (const CheckResult& result : results) {
        // Each check's reasons go indented under its line.
        out << gauge_host::OutcomeMark(result.outcome) << "  " << gauge_host::CheckId(result.check) << "\n";
        for (const std::string& reason : result.reasons) out << "      " << reason << "\n";
    }
}

std::string SummaryLine(const ModuleReport& report) {
    const Counts counts = CountOf(report);
    return report.path + ": " + std::to_string(counts.passed) + " passed, " + std::to_string(counts.failed) + " failed, " +
           std::to_string(counts.warned) + " warned, " + std::to_string(counts.skipped) + " skipped";
}

// For each module: its check lines, a call-time table only when it has call times, then the
// summary line.
void WriteTextReport(std::ostream& out, const std::vector<ModuleReport>& reports) {
    for (const ModuleReport& report : reports) {
        out << "module " << report.path << "\n";
        WriteResultLines(out, report.results);
        if (!report.call_times.empty()) {
            out << "call times      calls     median        max  routine\n";
            for (const gauge_host::RoutineTimes& routine : report.call_times)
                out << "           " << std::right << std::setw(10) << routine.calls << std::setw(8)
                    << Fixed(routine.median_seconds * 1e6, 1) << " us" << std::setw(8) << Fixed(routine.max_seconds * 1e6, 1) << " us  "
                    << routine.routine << "\n";
        }
        out << SummaryLine(report) << "\n";
    }
}

void WriteJsonReport(std::ostream& out, const std::vector<ModuleReport>& reports, bool strict) {
    nlohmann::ordered_json document;
    document["schema"] = "gauge_preview.validate/1";
    document["tool"] = {{"name", "gauge_preview"}, {"version", GAUGE_VERSION_TEXT}};
    document["strict"] = strict;
    // Starts true, so an empty list of modules passes; any module that fails clears it.
    bool passed = true;
    nlohmann::ordered_json modules = nlohmann::ordered_json::array();
    for (const ModuleReport& report : reports) {
        const Counts counts = CountOf(report);
        nlohmann::ordered_json module;
        module["path"] = report.path;
        // A module without a digest gets null rather than a missing key.
        module["sha256"] = report.sha256 ? nlohmann::ordered_json(*report.sha256) : nlohmann::ordered_json(nullptr);
        module["passed"] = !Failed(report, strict);
        module["counts"] = {{"pass", counts.passed}, {"fail", counts.failed}, {"warn", counts.warned}, {"skip", counts.skipped}};
        nlohmann::ordered_json checks = nlohmann::ordered_json::array();
        for (const CheckResult& result : report.results) {
            const gauge_host::CheckInfo& info = gauge_host::Info(result.check);
            checks.push_back({{"id", info.id},
                              {"phase", gauge_host::PhaseName(info.phase)},
                              {"severity", gauge_host::SeverityName(info.severity)},
                              {"outcome", gauge_host::OutcomeName(result.outcome)},
                              {"reasons", result.reasons},
                              {"duration_ms", result.seconds * 1000}});
        }
        module["checks"] = std::move(checks);
        nlohmann::ordered_json times = nlohmann::ordered_json::array();
        for (const gauge_host::RoutineTimes& routine : report.call_times)
            times.push_back({{"routine", routine.routine},
                             {"calls", routine.calls},
                             {"median_ms", routine.median_seconds * 1000},
                             {"max_ms", routine.max_seconds * 1000}});
        module["call_times"] = std::move(times);
        passed = passed && !Failed(report, strict);
        modules.push_back(std::move(module));
    }
    document["passed"] = passed;
    document["modules"] = std::move(modules);
    // Texts read from a module may hold bytes that are not UTF-8; they are replaced, not refused.
    out << document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
}

void WriteJunitReport(std::ostream& out, const std::vector<ModuleReport>& reports, bool strict) {
    Counts all;
    for (const ModuleReport& report : reports) {
        const Counts counts = CountOf(report);
        all.passed += counts.passed;
        // Under strict, warnings join the failures, so the header's count matches the failure
        // elements written below.
        all.failed += counts.failed + (strict ? counts.warned : 0);
        all.skipped += counts.skipped;
        all.seconds += counts.seconds;
    }
    // Every result is a test case, skipped and warned ones included.
    const std::size_t tests = [&] {
        std::size_t count = 0;
        for (const ModuleReport& report : reports) count += report.results.size();
        return count;
    }();
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out << "<testsuites name=\"gauge_preview validate\" tests=\"" << tests << "\" failures=\"" << all.failed << "\" errors=\"0\" skipped=\""
        << all.skipped << "\" time=\"" << Fixed(all.seconds, 6) << "\">\n";
    for (const ModuleReport& report : reports) {
        const Counts counts = CountOf(report);
        const std::string module = gauge_host::MarkupText(report.path);
        // classname is the module's file name without its directories; the suite name keeps the
        // whole path. Both are escaped for XML attributes.
        const std::string class_name = gauge_host::MarkupText(std::filesystem::path(report.path).filename().string());
        out << "  <testsuite name=\"" << module << "\" tests=\"" << report.results.size() << "\" failures=\""
            << counts.failed + (strict ? counts.warned : 0) << "\" errors=\"0\" skipped=\"" << counts.skipped << "\" time=\""
            << Fixed(counts.seconds, 6) << "\">\n";
        for (const CheckResult& result : report.results) {
            const gauge_host::CheckInfo& info = gauge_host::Info(result.check);
            out << "    <testcase classname=\"" << class_name << "\" name=\"" << info.id << "\" time=\"" << Fixed(result.seconds, 6)
                << "\"";
            // A failure's or skip's message attribute holds the first reason; the failure
            // element's body and a warning's output hold all of them.
            const std::string first = result.reasons.empty() ? "" : gauge_host::MarkupText(result.reasons.front());
            const std::string all_reasons = gauge_host::MarkupText(JoinLines(result.reasons));
            const bool fails = result.outcome == Outcome::Fail || (strict && result.outcome == Outcome::Warn);
            // Tried in this order, so a warning under strict becomes a failure and never reaches
            // system-out; a pass is an empty testcase.
            if (fails)
                out << ">\n      <failure message=\"" << first << "\" type=\"" << gauge_host::SeverityName(info.severity) << "\">"
                    << all_reasons << "</failure>\n    </testcase>\n";
            else if (result.outcome == Outcome::Skip)
                out << ">\n      <skipped message=\"" << first << "\"/>\n    </testcase>\n";
            else if (result.outcome == Outcome::Warn)
                out << ">\n      <system-out>warning: " << all_reasons << "</system-out>\n    </testcase>\n";
            else
                out << "/>\n";
        }
        out << "  </testsuite>\n";
    }
    out << "</testsuites>\n";
}

void WriteCheckList(std::ostream& out) {
    std::size_t widest = 0;
    // Ids are padded to the longest plus two so any id lines up; phase and severity take fixed
    // widths of 11 and 10.
    for (const gauge_host::CheckInfo& info : gauge_host::Checks()) widest = std::max(widest, std::string(info.id).size());
    for (const gauge_host::CheckInfo& info : gauge_host::Checks())
        out << std::left << std::setw(static_cast<int>(widest) + 2) << info.id << std::setw(11) << gauge_host::PhaseName(info.phase)
            << std::setw(10) << gauge_host::SeverityName(info.severity) << info.description << "\n";
}

// An empty path means standard output. The report goes to memory first, so a write that throws
// leaves no file opened or truncated; binary mode keeps each "\n" as it is on every platform.
bool PutReport(const std::string& out_path, const std::function<void(std::ostream&)>& write) {
    if (out_path.empty()) {
        write(std::cout);
        return true;
    }
    std::ostringstream text;
    write(text);
    std::ofstream file(out_path, std::ios::binary);
    file << text.str();
    file.close();
    // Checked after close, so a failure while flushing on close is caught as well.
    if (file) return true;
    std::cerr << "gauge_preview: " << out_path << ": cannot be written\n";
    return false;
}

// A load error is told alone, a check failure a line for each of its lines with the module named,
// any other std::exception with the module; all return 1. The two specific catches stand before
// std::exception, which would otherwise take them if they derive from it.
int RunTellingRefusals(const std::string& module, const std::function<int()>& command) {
    try {
        return command();
    } catch (const gauge_host::ModuleLoadError& error) {
        std::cerr << "gauge_preview: " << error.what() << "\n";
    } catch (const gauge_host::ModuleCheckFailure& failure) {
        for (const std::string& line : failure.lines) std::cerr << "gauge_preview: " << module << ": check failed: " << line << "\n";
    } catch (const std::exception& error) {
        std::cerr << "gauge_preview: " << module << ": " << error.what() << "\n";
    }
    return 1;
}

}  // namespace gauge_preview
