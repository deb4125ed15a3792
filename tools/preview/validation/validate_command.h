// `validate`: every check of the registry on each module given, in phase order, each result a
// line (or a JSON document, or JUnit XML) a person or a CI system reads. The checks run in the
// crash guard's worker; a check during which the module crashes or hangs the host fails alone,
// and a new worker goes on with the checks after it.
#pragma once

#include <string>
#include <vector>

#include "tools/preview/validation/check_report.h"

namespace gauge_preview {

struct ValidateOptions {
    std::vector<std::string> modules;
    bool list = false;                  // list the checks instead
    std::vector<std::string> includes;  // regular expressions: only the checks whose id one matches
    std::vector<std::string> excludes;  // and none whose id one of these matches
    ReportFormat format = ReportFormat::Text;
    std::string out_path;               // the report goes here instead of standard output
    bool strict = false;                // a warning fails the module too
    int time_limit_seconds = 120;       // how long one check may take
    double call_budget_ms = 1;          // a call into the module over it is a warning
    std::string trace_path;             // every call between host and module, as a trace
};

// Runs the checks and writes the report; 0 where no module failed, 1 where one did.
int Validate(const ValidateOptions& options);

}  // namespace gauge_preview
