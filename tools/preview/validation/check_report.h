// What `validate` prints: one line per check with its outcome and its reasons under it, and a
// summary line per module; or the same results as one JSON document, or as JUnit XML, the two
// forms CI systems read. All three are written from the same results.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/checks/check_run.h"

namespace gauge_preview {

enum class ReportFormat { Text, Json, Junit };

struct ModuleReport {
    std::string path;
    std::optional<std::string> sha256;  // nothing where the file cannot be read
    std::vector<gauge_host::CheckResult> results;
    std::vector<gauge_host::RoutineTimes> call_times;  // what each routine's calls took in the behaviour checks
};

// Whether a module's results fail it: a failed check, or with `strict` a warning too.
bool Failed(const ModuleReport& report, bool strict);

// Each result as `validate` and `inspect` print it: "pass  file.readable", reasons indented below.
void WriteResultLines(std::ostream& out, const std::vector<gauge_host::CheckResult>& results);
// "PATH: 47 passed, 1 failed, 0 warned, 2 skipped"
std::string SummaryLine(const ModuleReport& report);

void WriteTextReport(std::ostream& out, const std::vector<ModuleReport>& reports);
// The document's form is described in the README ("validate"); `schema` names its version.
void WriteJsonReport(std::ostream& out, const std::vector<ModuleReport>& reports, bool strict);
void WriteJunitReport(std::ostream& out, const std::vector<ModuleReport>& reports, bool strict);

// Every check: its id, phase, severity and description, one line each.
void WriteCheckList(std::ostream& out);

// A report, written whole once made: to standard output where `out_path` is empty, else to that
// file. False, with a line on standard error, where the file cannot be written.
bool PutReport(const std::string& out_path, const std::function<void(std::ostream&)>& write);

// Runs a command on `module`; a module the loader or the install gate refuses, or any other error,
// is told in one line each on standard error, and the status is then 1.
int RunTellingRefusals(const std::string& module, const std::function<int()>& command);

}  // namespace gauge_preview
